// Dispatch and error reporting of parcellon-cli.
#include "tools/cli/CliCommon.h"

#include <charconv>
#include <system_error>

#include "gif/GIFImage.h"
#include "gif/display/GIFRegistration.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"

namespace cli {

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

bool ArgumentReader::Next() {
    if (!FOptionsEnded && FNext < FArgs.size() && FArgs[FNext] == "--") {
        FOptionsEnded = true;
        ++FNext;
    }
    if (FNext >= FArgs.size()) return false;
    FName = FArgs[FNext++];
    FHasInlineValue = false;
    if (FOptionsEnded) return true;
    const std::size_t equals = FName.find('=');
    if (FName.starts_with("--") && equals != std::string_view::npos) {
        FInlineValue = FName.substr(equals + 1);
        FName = FName.substr(0, equals);
        FHasInlineValue = true;
    }
    return true;
}

std::string_view ArgumentReader::Value() {
    if (FHasInlineValue) {
        FHasInlineValue = false;
        return FInlineValue;
    }
    if (FNext >= FArgs.size()) throw UsageError(std::string(FName) + " needs a value");
    return FArgs[FNext++];
}

std::int32_t ParseMaxPixels(std::string_view text) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (!value || *value < 1)
        throw UsageError("--max-pixels must be a pixel count from 1 to 2147483647: " +
                         std::string(text));
    return *value;
}

void SetPixelBudget(TGIFImage& image, std::int32_t maxPixels) {
    image.SetMaxFramePixels(maxPixels);
    image.SetMaxDocumentPixels(maxPixels);
}

std::string UsageText() {
    return "usage: parcellon-cli cut PICTURE... [--grid 1x1|1x2|2x2|2x3] [--rect "
           "LEFT,TOP,RIGHT,BOTTOM] [--out DIR] [--jobs N]\n"
           "       parcellon-cli convert INPUT.bmp OUTPUT.gif [--reduction NAME] [--dither NAME]"
           " [--palette-bits N] [--jobs N] [--compression lzw|rle] [--max-pixels N]\n"
           "           (--reduction best: 2^N colours for --palette-bits N, fitted by a "
           "variance cut and k-means passes over the histogram and the pixels, on --jobs "
           "threads with the same bytes for every count)\n"
           "       parcellon-cli convert INPUT.gif OUTPUT.bmp [--frame N] [--max-pixels N]\n"
           "       parcellon-cli convert INPUT.gif OUTPUT.gif [--optimize] [--compression "
           "lzw|rle] [--max-pixels N]\n"
           "       parcellon-cli info FILE.gif [--json] [--max-pixels N]\n"
           "       parcellon-cli frames IN.gif OUTDIR [--backdrop RRGGBB] [--max-pixels N]\n"
           "       parcellon-cli --help\n";
}

namespace {

int RunCommand(const std::string& command, std::span<const std::string> rest, Console& console) {
    if (command == "--help" || command == "-h" || command == "help") {
        console.Out << UsageText();
        return kExitOk;
    }
    if (command == "cut") return RunCut(rest, console);
    if (command == "convert") return RunConvert(rest, console);
    if (command == "info") return RunInfo(rest, console);
    if (command == "frames") return RunFrames(rest, console);
    throw UsageError("unknown command: " + command);
}

}  // namespace

int RunCli(std::span<const std::string> args, Console& console) {
    if (args.empty()) {
        console.Err << UsageText();
        return kExitUsage;
    }
    const std::string& command = args.front();
    const std::span<const std::string> rest = args.subspan(1);
    // The picture formats, as a program's start-up registers them.
    const TGIFCodecScope codec;
    int status = kExitFailure;
    // The window's guard: an abort ends silently, any other error shows its error box text.
    RunGuarded(
        [&] {
            try {
                status = RunCommand(command, rest, console);
            } catch (const UsageError& e) {
                console.Err << "parcellon-cli: " << e.what() << "\n" << UsageText();
                status = kExitUsage;
            } catch (const FileFailure& e) {
                console.Err << "parcellon-cli: " << e.FileName() << ": " << ErrorBoxText(e.what())
                            << "\n";
                status = kExitFailure;
            } catch (const EWriteError& e) {
                // A write that failed part-way names its file; the message stays the
                // platform's.
                if (e.FileName().empty()) throw;
                console.Err << "parcellon-cli: " << e.FileName() << ": " << ErrorBoxText(e.what())
                            << "\n";
                status = kExitFailure;
            }
        },
        [&](const std::string& message) { console.Err << ErrorBoxText(message) << "\n"; });
    return status;
}

}  // namespace cli
