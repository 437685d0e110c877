// parcellon-cli convert INPUT.gif OUTPUT.bmp [--frame N] [--max-pixels N]: one frame of a GIF as an
// 8-bit BMP whose colour table is the frame's active colour table and whose pixels are its indices.
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"
#include "platform/io/TemporaryFile.h"
#include "tools/cli/CliCommon.h"
#include "tools/cli/ConvertCommand.h"

namespace cli {
namespace {

std::int32_t ParseFrameNumber(std::string_view text) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (!value || *value < 1)
        throw EUsageError("--frame must be a frame number from 1 on: " + std::string(text));
    return *value;
}

struct TGifToBmpOptions {
    std::int32_t Frame = 1;
    std::optional<std::int32_t> MaxPixels;
};

TGifToBmpOptions ParseOptions(std::span<const std::string> args) {
    TGifToBmpOptions options;
    TArgumentReader reader(args);
    while (reader.Next()) {
        const std::string_view arg = reader.Name();
        if (arg == "--frame") {
            options.Frame = ParseFrameNumber(reader.Value());
        } else if (arg == "--max-pixels") {
            options.MaxPixels = ParseMaxPixels(reader.Value());
        } else if (reader.IsOption()) {
            throw EUsageError("unknown option for convert: " + std::string(arg));
        } else {
            throw EUsageError("convert takes one input and one output: " + std::string(arg));
        }
    }
    return options;
}

// The frame's indices in an 8-bit bitmap with the active colour table. Indices beyond the
// table are left to the bitmap writer, which lengthens the table with black entries.
std::unique_ptr<TBitmap> FrameAsBitmap(TGIFSubImage& frame) {
    auto bitmap =
        std::make_unique<TBitmap>(frame.FrameWidth(), frame.FrameHeight(), TPixelFormat::pf8bit);
    const TGIFColorMap& colors = frame.ActiveColors();
    std::vector<TPaletteEntry> table;
    for (std::int32_t i = 0; i < colors.EntryCount(); ++i) {
        const TGIFColor& c = colors.Entries()[i];
        table.push_back(TPaletteEntry{c.Red, c.Green, c.Blue, 0});
    }
    bitmap->SetColorTable(std::move(table));
    const auto width = static_cast<std::size_t>(frame.FrameWidth());
    for (std::int32_t y = 0; y < frame.FrameHeight(); ++y)
        std::memcpy(bitmap->ScanLine(y), frame.PixelIndices() + static_cast<std::size_t>(y) * width,
                    width);
    return bitmap;
}

}  // namespace

int ConvertGifToBmp(std::span<const std::string> args, TConsole& console) {
    const std::string& input = args[0];
    const std::string& output = args[1];
    const TGifToBmpOptions options = ParseOptions(args.subspan(2));
    const std::int32_t number = options.Frame;

    TGIFImage image;
    if (options.MaxPixels) SetPixelBudget(image, *options.MaxPixels);
    image.LoadFromFile(input);
    const std::int32_t count = image.Frames().ItemCount();
    if (number > count)
        throw std::runtime_error("there is no frame " + std::to_string(number) + " (the file has " +
                                 std::to_string(count) + ")");
    TGIFSubImage& frame = *image.Frames().FrameAt(number - 1);
    if (frame.IsEmpty())
        throw std::runtime_error("frame " + std::to_string(number) + " has no image");
    const std::unique_ptr<TBitmap> bitmap = FrameAsBitmap(frame);
    // A complete file or none: written under a temporary name, then put in place.
    WriteFileReplacing(output, [&bitmap](TStream& stream) { bitmap->SaveToStream(stream); });
    console.Out << OneLine(output) << '\n';
    return kExitOk;
}

}  // namespace cli
