// Dispatch and error reporting of parcellon-cli.
#include "tools/cli/CliCommon.h"

#include <charconv>
#include <cstring>
#include <system_error>

#include "gif/GIFImage.h"
#include "gif/display/GIFRegistration.h"
#include "platform/core/ErrorGuard.h"
#include "platform/core/Exceptions.h"
#include "platform/formats/Icon.h"
#include "platform/formats/JPEGImage.h"
#include "platform/formats/PNGImage.h"
#include "platform/formats/metafile/Metafile.h"
#include "tools/cli/CommandHelp.h"

namespace cli {

// Works byte by byte, so the bytes of a UTF-8 sequence, all 0x80 or above, pass through unchanged.
// Backslashes are not doubled, which means the result is meant for reading and cannot be turned
// back into the original text with certainty.
std::string OneLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
        // 0x20; as unsigned values they count as printable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            // The high four bits give the first digit and the low four the second: byte 0x1B
            // becomes "\x1b".
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0xFu];
        }
    }
    return line;
}

// std::from_chars skips no blanks and takes no "+", and it stops at the first character that does
// not fit. "300" gives 300, "12x" stops before the end and gives nothing, and "2147483648" sets an
// error because it is out of range.
std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

bool TArgumentReader::Next() {
    // The option before took no value, so the "=value" it came with has no meaning.
    if (FHasInlineValue) RefuseValue();
    // Only the first "--" is passed over. Once FOptionsEnded is set, a second one is returned as
    // an ordinary argument.
    if (!FOptionsEnded && FNext < FArgs.size() && FArgs[FNext] == "--") {
        FOptionsEnded = true;
        ++FNext;
    }
    if (FNext >= FArgs.size()) return false;
    // FName and FInlineValue are views into the caller's strings, so the argument list must
    // outlive the reader and stay unchanged during the walk.
    FName = FArgs[FNext++];
    FHasInlineValue = false;
    if (FOptionsEnded) return true;
    // The split is at the first "=", so the value may hold others. "--frame=3" gives the name
    // "--frame" and the value "3"; "--frame=" gives an empty value that still counts as given.
    // Options with one dash are not split.
    const std::size_t equals = FName.find('=');
    if (FName.starts_with("--") && equals != std::string_view::npos) {
        FInlineValue = FName.substr(equals + 1);
        FName = FName.substr(0, equals);
        FHasInlineValue = true;
    }
    return true;
}

void TArgumentReader::RefuseValue() const {
    if (FHasInlineValue) throw EUsageError(std::string(FName) + " takes no value");
}

std::string_view TArgumentReader::Value() {
    if (FHasInlineValue) {
        // Clearing the flag marks the value as taken. If it stayed set, the following Next would
        // refuse the option as one that takes no value.
        FHasInlineValue = false;
        return FInlineValue;
    }
    if (FNext >= FArgs.size()) throw EUsageError(std::string(FName) + " needs a value");
    // The next argument is taken whatever it looks like, even one that begins with "-" or is "--"
    // itself. Moving FNext past it keeps Next from returning it again.
    return FArgs[FNext++];
}

std::int32_t ParseMaxPixels(std::string_view text) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    // No check against an upper bound is needed: ParseInt32 already gives nothing for numbers
    // above 2147483647.
    if (!value || *value < 1)
        throw EUsageError("--max-pixels must be a pixel count from 1 to 2147483647: " +
                          std::string(text));
    return *value;
}

std::int32_t ParseDpi(std::string_view text) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    // The bound comes from TMetafile, but the message spells out 2400, so the two must be changed
    // together.
    if (!value || *value < 1 || *value > TMetafile::kMaxPixelsPerInch)
        throw EUsageError("--dpi must be a number from 1 to 2400: " + std::string(text));
    return *value;
}

// The handlers sort errors by whether they already say which file they concern. Those that do are
// rethrown unchanged, so with nested calls the innermost file name wins; the rest are wrapped with
// fileName. The specific handlers must stay before the catch-all, which would otherwise wrap usage
// errors and aborts too.
int AboutFile(const std::string& fileName, const std::function<int()>& body) {
    try {
        return body();
    } catch (const EUsageError&) {
        throw;
    } catch (const EFileFailure&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const EFOpenError&) {
        throw;
    } catch (const EFCreateError&) {
        throw;
    } catch (const EWriteError& e) {
        if (!e.FileName().empty()) throw;
        throw EFileFailure(fileName, e.what());
    } catch (...) {
        std::string message;
        // An exception that DescribeException cannot put into words goes on unchanged instead of
        // being reported with an empty message.
        if (!DescribeException(std::current_exception(), message)) throw;
        throw EFileFailure(fileName, message);
    }
}

void RegisterPictureFormats() {
    RegisterIcon();
    RegisterMetafile();
    RegisterJPEGImage();
    RegisterPNGImage();
}

void SetPixelBudget(TGIFImage& image, std::int32_t maxPixels) {
    // With the same number in both limits one frame may use the whole budget, but several share
    // it: at 15000 pixels one frame of 100 x 100 fits and two, 20000 together, do not.
    image.SetMaxFramePixels(maxPixels);
    image.SetMaxDocumentPixels(maxPixels);
}

namespace {

bool IsHelpOption(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// True when a command's arguments ask for its help: --help or -h before "--".
bool AsksForHelp(std::span<const std::string> args) {
    // The scan goes by the text alone and does not know which options take values, so "-h" in the
    // place of a value asks for help as well. After "--" it is a file name.
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (IsHelpOption(arg)) return true;
        // A flag takes no value, the help flag no more than the others.
        for (const char* flag : {"--help=", "-h="})
            if (arg.starts_with(flag))
                throw EUsageError(arg.substr(0, std::strlen(flag) - 1) + " takes no value");
    }
    return false;
}

int PrintCommandHelp(const std::string& name, TConsole& console) {
    const TCommandHelp* help = FindCommandHelp(name);
    if (help == nullptr) throw EUsageError("unknown command: " + name);
    console.Out << CommandHelpText(*help);
    return kExitOk;
}

int RunCommand(const std::string& command, std::span<const std::string> rest, TConsole& console) {
    if (IsHelpOption(command) || command == "help") {
        if (command == "help" && !rest.empty()) return PrintCommandHelp(rest.front(), console);
        console.Out << ProgramHelpText();
        return kExitOk;
    }
    if (command == "--version") {
        console.Out << VersionText();
        return kExitOk;
    }
    // Only names in the help table are searched for a help option, so an unknown command with
    // --help still ends in the usage error below. A new command needs both a row in that table and
    // a line here.
    if (FindCommandHelp(command) != nullptr && AsksForHelp(rest))
        return PrintCommandHelp(command, console);
    if (command == "cut") return RunCut(rest, console);
    if (command == "convert") return RunConvert(rest, console);
    if (command == "info") return RunInfo(rest, console);
    if (command == "frames") return RunFrames(rest, console);
    throw EUsageError("unknown command: " + command);
}

}  // namespace

int RunCli(std::span<const std::string> args, TConsole& console) {
    if (args.empty()) {
        console.Err << UsageText();
        return kExitUsage;
    }
    const std::string& command = args.front();
    const std::span<const std::string> rest = args.subspan(1);
    // The picture formats, as a program's start-up registers them.
    const TGIFCodecScope codec;
    // Stays at failure unless the command returns or a handler below sets it, so errors that
    // RunGuarded deals with itself exit with 1.
    int status = kExitFailure;
    // The window's guard: an abort ends silently, any other error shows its error box text.
    RunGuarded(
        [&] {
            try {
                status = RunCommand(command, rest, console);
            } catch (const EUsageError& e) {
                // Only the message goes through OneLine; the usage text is meant to span several
                // lines.
                console.Err << "parcellon-cli: " << OneLine(e.what()) << "\n" << UsageText();
                status = kExitUsage;
            } catch (const EFileFailure& e) {
                console.Err << "parcellon-cli: " << OneLine(e.FileName()) << ": "
                            << OneLine(ErrorBoxText(e.what())) << "\n";
                status = kExitFailure;
            } catch (const EWriteError& e) {
                // A write that failed part-way names its file; the message stays the
                // platform's.
                if (e.FileName().empty()) throw;
                // The file name and the message are escaped separately, so neither can break the
                // one-line form of the report.
                console.Err << "parcellon-cli: " << OneLine(e.FileName()) << ": "
                            << OneLine(ErrorBoxText(e.what())) << "\n";
                status = kExitFailure;
            }
        },
        [&](const std::string& message) {
            console.Err << "parcellon-cli: " << OneLine(ErrorBoxText(message)) << "\n";
        });
    // Output lost on the way (a full disk, a closed pipe) is a failure too, never a quiet
    // success: what was printed is only known to be there once it is flushed.
    console.Out.flush();
    // Checked after the command's own result, so even a command that succeeded exits with 1 when
    // its output could not be delivered.
    if (!console.Out) {
        console.Err << "parcellon-cli: standard output: "
                    << ErrorBoxText(PlatformMessages::kWriteError) << "\n";
        status = kExitFailure;
    }
    return status;
}

}  // namespace cli
