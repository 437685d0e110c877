// parcellon-cli convert: picks the form from the input and output extensions.
#include "tools/cli/ConvertCommand.h"

#include <filesystem>

#include "platform/core/TextCase.h"
#include "platform/graphics/Picture.h"
#include "platform/io/FileNames.h"
#include "tools/cli/CliCommon.h"

namespace cli {

namespace {

// The dot stays and case is folded, so "PHOTO.GIF" gives ".gif"; a name without an extension gives
// an empty string.
std::string LowerExtension(const std::string& fileName) {
    return LowerCase(Utf8FromPath(PathFromUtf8(fileName).extension()));
}

}  // namespace

int RunConvert(std::span<const std::string> args, TConsole& console) {
    // The forms index args[0] and args[1] and take subspan(2) unchecked, so they rely on this
    // test.
    if (args.size() < 2) throw EUsageError("convert needs an input and an output file");
    const std::string in = LowerExtension(args[0]);
    const std::string out = LowerExtension(args[1]);
    const auto run = [&](int (*convert)(std::span<const std::string>, TConsole&)) {
        return AboutFile(args[0], [&] { return convert(args, console); });
    };
    if (in == ".bmp" && out == ".gif") return run(ConvertBmpToGif);
    if (in == ".gif" && out == ".bmp") return run(ConvertGifToBmp);
    if (in == ".gif" && out == ".gif") return run(ConvertGifToGif);
    // Must precede the FindFileFormat lookup below. The BMP and GIF pairs have already returned,
    // so a .bmp or .gif input never reaches the general picture import.
    RegisterPictureFormats();
    if (out == ".gif" && TPicture::FindFileFormat(in) != nullptr) return run(ConvertPictureToGif);
    throw EUsageError(
        "convert turns a .bmp into a .gif, a .gif into a .bmp or a .gif into a .gif, or a picture "
        "(.ico, .emf, .wmf, .jpg, .png) into a .gif");
}

}  // namespace cli
