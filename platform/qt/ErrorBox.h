// The application's default error box and the guard every event handler runs its body through.
#pragma once

#include <exception>
#include <functional>
#include <string>

class QWidget;

/// The application title shown on the error box.
inline constexpr const char* kApplicationTitle = "Parcellon";
/// Shown for an exception that carries no message of ours.
inline constexpr const char* kUnknownErrorText = "Unbekannter Fehler";

/// The error box text: the message, with a full stop appended when its last character sorts
/// after "." (so "Bitmap ist ungültig" gains one and "Fehler !" does not).
[[nodiscard]] std::string ErrorBoxText(const std::string& message);

/// Shows the default error box: title "Parcellon", stop icon, OK button, ErrorBoxText(message).
void ShowErrorBox(QWidget* parent, const std::string& message);

/// Receives the text of an error that left a handler.
using TErrorReporter = std::function<void(const std::string& message)>;

/// Runs body; an exception leaving it is reported with its message (EAbort silently dropped)
/// and does not propagate. Returns false when body ended with an exception.
bool RunGuarded(const std::function<void()>& body, const TErrorReporter& report);

/// The message of an exception in flight, for the reporters: what() of a std::exception, and
/// kUnknownErrorText otherwise. Returns false for EAbort (nothing to show).
bool DescribeException(const std::exception_ptr& error, std::string& message);
