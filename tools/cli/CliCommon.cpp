// Dispatch and error reporting of parcellon-cli.
#include "tools/cli/CliCommon.h"

#include <exception>

#include "platform/Exceptions.h"

namespace cli {

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

bool ArgumentReader::Next() {
    if (FNext >= FArgs.size()) return false;
    FName = FArgs[FNext++];
    FHasInlineValue = false;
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

std::string UsageText() {
    return "usage: parcellon-cli cut PICTURE [--grid 1x1|1x2|2x2|2x3] [--rect "
           "LEFT,TOP,RIGHT,BOTTOM]\n"
           "       parcellon-cli convert INPUT.bmp OUTPUT.gif [--reduction NAME] [--dither NAME]"
           " [--palette-bits N] [--compression lzw|rle]\n"
           "       parcellon-cli convert INPUT.gif OUTPUT.bmp [--frame N]\n"
           "       parcellon-cli convert INPUT.gif OUTPUT.gif [--optimize] [--compression "
           "lzw|rle]\n"
           "       parcellon-cli info FILE.gif [--json]\n"
           "       parcellon-cli --help\n";
}

int RunCli(std::span<const std::string> args, Console& console) {
    if (args.empty()) {
        console.Err << UsageText();
        return kExitUsage;
    }
    const std::string& command = args.front();
    const std::span<const std::string> rest = args.subspan(1);
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            console.Out << UsageText();
            return kExitOk;
        }
        if (command == "cut") return RunCut(rest, console);
        if (command == "convert") return RunConvert(rest, console);
        if (command == "info") return RunInfo(rest, console);
        throw UsageError("unknown command: " + command);
    } catch (const UsageError& e) {
        console.Err << "parcellon-cli: " << e.what() << "\n" << UsageText();
        return kExitUsage;
    } catch (const EAbort&) {
        return kExitFailure;
    } catch (const std::exception& e) {
        console.Err << ErrorBoxText(e.what()) << "\n";
        return kExitFailure;
    }
}

}  // namespace cli
