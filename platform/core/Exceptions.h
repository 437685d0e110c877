// The platform's exception classes and their fixed German messages.
#pragma once

#include <exception>
#include <string>
#include <utility>

/// Base of every error the system raises; what() is the user-facing message.
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    [[nodiscard]] const char* what() const noexcept override { return FMessage.c_str(); }
    [[nodiscard]] const std::string& Message() const noexcept { return FMessage; }

  private:
    std::string FMessage;
};

/// A picture's bytes or state are not a valid graphic.
class EInvalidGraphic : public Exception {
  public:
    using Exception::Exception;
};

/// Assign found no side that accepts the other.
class EConvertError : public Exception {
  public:
    using Exception::Exception;
};

class EOutOfMemory : public Exception {
  public:
    using Exception::Exception;
};

class EOutOfResources : public Exception {
  public:
    using Exception::Exception;
};

/// Base of stream errors.
class EStreamError : public Exception {
  public:
    using Exception::Exception;
};

class EReadError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
  public:
    using EStreamError::EStreamError;
    /// The same error, told which file it befell: the message stays as it is, the file name
    /// rides along for front ends that name it (the command line does).
    EWriteError(std::string message, std::string fileName)
        : EStreamError(std::move(message)), FFileName(std::move(fileName)) {}
    /// The file whose write failed, or empty when the raiser did not know it.
    [[nodiscard]] const std::string& FileName() const noexcept { return FFileName; }

  private:
    std::string FFileName;
};

class EFCreateError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

class EFOpenError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

/// A row or index outside its range (a programming error surfaced as an exception).
class EListError : public Exception {
  public:
    using Exception::Exception;
};

/// The silent abort: unwinds like any error, but the error box shows nothing for it.
class EAbort : public Exception {
  public:
    EAbort() : Exception("Operation aborted") {}
};

/// The platform's fixed messages, defined once.
namespace PlatformMessages {
inline constexpr const char* kInvalidBitmap = "Bitmap ist ungültig";
inline constexpr const char* kReadError = "Stream-Read-Fehler";
inline constexpr const char* kWriteError = "Stream-Write-Fehler";
inline constexpr const char* kFCreateError = "Datei %s kann nicht erstellt werden";
inline constexpr const char* kFOpenError = "Datei %s kann nicht geöffnet werden";
inline constexpr const char* kOutOfMemory = "Zu wenig Arbeitsspeicher";
inline constexpr const char* kOutOfResources = "Zu wenig Systemressourcen";
inline constexpr const char* kAssignError = "%s kann nicht zu %s zugewiesen werden";
inline constexpr const char* kScanLineRange = "Bitmap-Zeilenindex außerhalb des gültigen Bereichs";
/// A picture whose header claims more pixels than its budget allows; the GIF codec's text, so
/// one budget reads alike for every format.
inline constexpr const char* kPictureOverPixelLimit = "Frame exceeds the pixel limit";
inline constexpr const char* kUnknownExtension = "Unbekannte Grafikdatei-Erweiterung (.%s)";
inline constexpr const char* kUnsupportedClipboardFormat =
    "Format der Zwischenablage wird nicht unterstützt";
}  // namespace PlatformMessages

/// Fills the first "%s" of a message pattern with a value, the next "%s" with the second.
[[nodiscard]] std::string FormatMessage(const char* pattern, const std::string& first,
                                        const std::string& second = {});
