// The application object and a private settings folder for every test executable that uses Qt.
#pragma once

#include <string>

/// The folder QSettings writes user settings to during the tests (never the user's own).
[[nodiscard]] const std::string& TestSettingsFolder();
/// Points QSettings at a fresh folder (for one test), returning it.
void UseSettingsFolder(const std::string& folder);
