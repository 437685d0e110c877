// The application's default error box; the guard and the text it shows live in
// platform/ErrorGuard.h.
#pragma once

#include <string>

#include "platform/core/ErrorGuard.h"

class QWidget;

/// The application title shown on the error box.
inline constexpr const char* kApplicationTitle = "Parcellon";

/// Shows the default error box: title "Parcellon", stop icon, OK button, ErrorBoxText(message).
void ShowErrorBox(QWidget* parent, const std::string& message);
