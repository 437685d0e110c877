// Texts of the status bar that the window builds from its state.
#pragma once

#include <string>
#include <vector>

/// What Save wrote, for status panel 0: "N files written: " and the first and last file names
/// (without their folders) joined by " … " ("12 files written: photo_a.bmp … photo_f.gif");
/// one file is named alone, none gives "0 files written".
[[nodiscard]] std::string FilesWrittenText(const std::vector<std::string>& paths);
