// What every parcellon-cli sub-command shares: its argument list, its output streams and the
// exit codes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TGIFImage;

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

/// Thrown for bad command lines; main prints the message and the usage and exits with 2.
class EUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// A failure that belongs to one file the command works on (exit 1); printed as
/// "parcellon-cli: FILE: message." like a write that failed.
class EFileFailure : public std::runtime_error {
  public:
    EFileFailure(std::string fileName, const std::string& message)
        : std::runtime_error(message), FFileName(std::move(fileName)) {}
    [[nodiscard]] const std::string& FileName() const noexcept { return FFileName; }

  private:
    std::string FFileName;
};

/// The streams a command writes to (standard output and error in the program).
struct TConsole {
    std::ostream& Out;
    std::ostream& Err;
    /// True when Err is a terminal, where a progress line may be drawn.
    bool ErrIsTerminal = false;
};

/// text as one line: each control character (below 0x20, and 0x7F) becomes an escape in the
/// manner of C, "\n", "\r", "\t" or "\xNN" (two hex digits), so a file name with a newline
/// can neither split a printed path nor an error line. Every other byte (UTF-8, backslashes
/// of Windows paths) stays as it is.
[[nodiscard]] std::string OneLine(std::string_view text);

/// The whole of text as a decimal 32-bit number (a leading "-" allowed); nothing when text is
/// empty, holds anything else or does not fit.
[[nodiscard]] std::optional<std::int32_t> ParseInt32(std::string_view text);

/// Walks a command's arguments. An option takes its value as the next argument or after "="
/// ("--frame 3" or "--frame=3"). "--" ends the options: every argument after it is taken as
/// it stands ("-photo.bmp" is then a file).
class TArgumentReader {
  public:
    explicit TArgumentReader(std::span<const std::string> args) : FArgs(args) {}

    /// Moves to the next argument (passing over the "--" that ends the options); false when
    /// none is left. Throws EUsageError "NAME takes no value" when the option before came with
    /// "=value" and nobody took it: every flag refuses a value.
    bool Next();
    /// The current argument, without the "=value" of an option.
    [[nodiscard]] std::string_view Name() const noexcept { return FName; }
    /// True when the current argument looks like an option ("-x", "--name"; "-" alone is not)
    /// and comes before "--".
    [[nodiscard]] bool IsOption() const noexcept {
        return !FOptionsEnded && FName.size() > 1 && FName[0] == '-';
    }
    /// True when the current option came with "=value" that Value has not taken yet.
    [[nodiscard]] bool HasInlineValue() const noexcept { return FHasInlineValue; }
    /// Throws EUsageError "NAME takes no value" when the current option came with "=value"; for
    /// a flag that ends the walk early (--help).
    void RefuseValue() const;
    /// The current option's value; throws EUsageError when there is none.
    [[nodiscard]] std::string_view Value();

  private:
    std::span<const std::string> FArgs;
    std::size_t FNext = 0;
    std::string_view FName;
    std::string_view FInlineValue;
    bool FHasInlineValue = false;
    bool FOptionsEnded = false;
};

/// The value of --max-pixels (cut, info, convert and frames): a pixel count from 1 to 2147483647
/// (no frame can hold more), which caps one frame and all frames of the GIF document together.
/// Throws EUsageError otherwise.
[[nodiscard]] std::int32_t ParseMaxPixels(std::string_view text);

/// --dpi's value: the resolution a metafile is drawn at, 1 to 2400 pixels an inch.
[[nodiscard]] std::int32_t ParseDpi(std::string_view text);

/// Registers the pictures read besides Windows bitmaps and GIF files (the codec registers
/// those at its start-up): icons, metafiles, JPEG and PNG.
void RegisterPictureFormats();

/// Runs body and returns its exit status. An error it raises that does not name a file of its
/// own (a damaged picture, a picture over the budget, a lack of memory) becomes a EFileFailure
/// of fileName, so that it is reported as "parcellon-cli: FILE: message" like every failure
/// that belongs to a file. Usage errors, aborts, failures that name their file, and the
/// platform's open and create errors (whose text names the file) go on as they are.
int AboutFile(const std::string& fileName, const std::function<int()>& body);

/// Sets both of the document's pixel limits to --max-pixels' value.
void SetPixelBudget(TGIFImage& image, std::int32_t maxPixels);

/// The usage of the whole program: every form of every command, then --help and --version
/// (made from the help table, tools/cli/CommandHelp.cpp).
[[nodiscard]] std::string UsageText();

/// The names --grid takes, as cut's parser knows them.
[[nodiscard]] std::vector<std::string> GridNames();

/// Sub-commands: the arguments after the command's name. They return the exit status and throw
/// EUsageError for a bad command line; any other exception is a failure (exit 1).
int RunCut(std::span<const std::string> args, TConsole& console);
int RunConvert(std::span<const std::string> args, TConsole& console);
int RunInfo(std::span<const std::string> args, TConsole& console);
int RunFrames(std::span<const std::string> args, TConsole& console);

/// The whole program: starts the GIF codec, dispatches argv (without the program name),
/// handles --help, usage errors and failures, and returns the exit status.
int RunCli(std::span<const std::string> args, TConsole& console);

}  // namespace cli
