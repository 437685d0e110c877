// The guard every event handler and command runs its body through, and the text an error is
// shown with: shared by the window's error box and the command line.
#pragma once

#include <exception>
#include <functional>
#include <string>

/// Shown for an exception that carries no message of ours.
inline constexpr const char* kUnknownErrorText = "Unbekannter Fehler";

/// The error box text: the message, with a full stop appended when its last character sorts
/// after "." (so "Bitmap ist ungültig" gains one and "Fehler !" does not).
[[nodiscard]] std::string ErrorBoxText(const std::string& message);

/// Receives the text of an error that left a handler.
using TErrorReporter = std::function<void(const std::string& message)>;

/// Runs body; an exception leaving it is reported with its message (EAbort silently dropped)
/// and does not propagate. Returns false when body ended with an exception.
bool RunGuarded(const std::function<void()>& body, const TErrorReporter& report);

/// The message of an exception in flight, for the reporters: the platform's out-of-memory
/// text for std::bad_alloc, what() of any other std::exception, and kUnknownErrorText
/// otherwise. Returns false for EAbort (nothing to show).
bool DescribeException(const std::exception_ptr& error, std::string& message);
