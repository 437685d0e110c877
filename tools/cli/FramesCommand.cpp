// parcellon-cli frames IN.gif OUTDIR [--backdrop RRGGBB] [--max-pixels N]: every frame of a GIF
// as the painter shows it, composed on the logical screen over a backdrop, written as
// OUTDIR/STEM_001.bmp, STEM_002.bmp, ... (24 bits) after each painted frame.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "gif/GIFImage.h"
#include "gif/display/GIFPainter.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/io/FileNames.h"
#include "platform/io/TemporaryFile.h"
#include "platform/os/Thread.h"
#include "tools/cli/CliCommon.h"

namespace cli {
namespace {

constexpr TColor kDefaultBackdrop = clWhite;
// How long the main thread waits for the painter's next call before looking again.
constexpr std::int32_t kPumpSliceMs = 50;

struct TFramesArguments {
    std::string Input;
    std::string Folder;
    TColor Backdrop = kDefaultBackdrop;
    std::optional<std::int32_t> MaxPixels;
};

// "RRGGBB" in hexadecimal, as colours are written on the web.
TColor ParseBackdrop(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::uint8_t channels[3] = {};
    bool valid = text.size() == 6;
    for (std::size_t i = 0; valid && i < 3; ++i) {
        const int high = hex(text[2 * i]);
        const int low = hex(text[2 * i + 1]);
        valid = high >= 0 && low >= 0;
        if (valid) channels[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (!valid)
        throw EUsageError("--backdrop must be a colour RRGGBB in hexadecimal: " +
                          std::string(text));
    return RGBColor(channels[0], channels[1], channels[2]);
}

TFramesArguments ParseArguments(std::span<const std::string> args) {
    TFramesArguments parsed;
    int positional = 0;
    TArgumentReader reader(args);
    while (reader.Next()) {
        const std::string_view arg = reader.Name();
        if (arg == "--backdrop") {
            parsed.Backdrop = ParseBackdrop(reader.Value());
        } else if (arg == "--max-pixels") {
            parsed.MaxPixels = ParseMaxPixels(reader.Value());
        } else if (reader.IsOption()) {
            throw EUsageError("unknown option for frames: " + std::string(arg));
        } else if (positional == 0) {
            parsed.Input = std::string(arg);
            ++positional;
        } else if (positional == 1) {
            parsed.Folder = std::string(arg);
            ++positional;
        } else {
            throw EUsageError("frames takes one input and one folder: " + std::string(arg));
        }
    }
    if (positional < 2) throw EUsageError("frames needs an input GIF and an output folder");
    return parsed;
}

// OUTDIR/STEM_001.bmp for the first frame; more digits only past 999.
std::string FrameFileName(const std::filesystem::path& folder, const std::string& stem,
                          int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return Utf8FromPath(folder / PathFromUtf8(stem + "_" + digits + ".bmp"));
}

// The frames the painter shows in its one pass: it stops at the first frame without an image.
std::int64_t PaintedFrameCount(const TGIFImage& image) {
    std::int64_t count = 0;
    while (count < image.Frames().ItemCount() &&
           !image.Frames().FrameAt(static_cast<std::int32_t>(count))->IsEmpty())
        ++count;
    return count;
}

int WriteFrames(const TFramesArguments& parsed, TConsole& console) {
    TGIFImage image;
    if (parsed.MaxPixels) SetPixelBudget(image, *parsed.MaxPixels);
    image.LoadFromFile(parsed.Input);
    if (image.GetEmpty()) throw std::runtime_error("the file has no frames");
    const std::int32_t width = image.GetWidth();
    const std::int32_t height = image.GetHeight();
    if (width <= 0 || height <= 0) throw std::runtime_error("the file has an empty logical screen");
    // The picture of the logical screen is as big as a frame can be: a few bytes of file can
    // announce a screen of 65535 x 65535, so it keeps to the budget of one frame.
    const std::int64_t screenPixels = std::int64_t{width} * height;
    if (screenPixels > image.MaxFramePixels())
        throw GIFException(GIFMessages::kImageOverPixelLimit);
    // Each painted frame is written as a picture of the whole screen: a file of a few hundred
    // bytes with many tiny frames on a large screen would fill gigabytes. What all the files
    // hold together keeps to the budget of all frames, checked before the first is written.
    if (PaintedFrameCount(image) > image.MaxDocumentPixels() / screenPixels)
        throw GIFException(GIFMessages::kImageOverPixelLimit);

    const std::filesystem::path folder = PathFromUtf8(parsed.Folder);
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (!std::filesystem::is_directory(folder))
        throw EFileFailure(parsed.Folder, "cannot make the folder");
    const std::string stem = Utf8FromPath(PathFromUtf8(parsed.Input).stem());

    TBitmap screen(width, height, TPixelFormat::pf24bit);
    screen.Canvas().Brush.Color = parsed.Backdrop;
    screen.Canvas().FillRect(Rect(0, 0, width, height));

    // One pass, every frame as soon as it is painted; the painter's own thread prepares the
    // frames, and its paint steps and events run here, where the files are written.
    constexpr TRenderOptions kOptions = RenderOption::PaintInBackground |
                                        RenderOption::PaintAnimated |
                                        RenderOption::PaintTransparent;
    image.SetRenderOptions(kOptions);
    image.SetAnimationSpeed(-1);
    std::optional<std::string> paintingError;
    image.SetWarningHandler([&](TObject* sender, int, const std::string& message) {
        // Reading is done; what arrives now from a painter ended it.
        if (dynamic_cast<TGIFPainter*>(sender) != nullptr && !paintingError)
            paintingError = message;
    });
    int written = 0;
    // A write that fails inside the painter's step would reach us only as its message; kept
    // whole, it names its file as every failed write does.
    std::exception_ptr writeError;
    image.SetAfterPaintHandler([&](TObject*) {
        if (writeError) return;
        const std::string fileName = FrameFileName(folder, stem, written + 1);
        try {
            WriteFileReplacing(
                fileName, [&](TStream& stream) { screen.SaveToStream(stream); }, {},
                TTargetKind::Derived);
        } catch (...) {
            writeError = std::current_exception();
            throw;
        }
        ++written;
        console.Out << OneLine(fileName) << '\n';
    });

    const TRect whole = Rect(0, 0, width, height);
    if (image.Frames().ItemCount() == 1) {
        // One frame has no painter thread, and a painter without one waits 12 s at a speed
        // below 1; drawn here, the frame looks as the painter's direct step would draw it.
        TGIFSubImage& frame = *image.Frames().FrameAt(0);
        if (!frame.IsEmpty()) {
            frame.DrawAt(screen.Canvas(), whole, true, false);
            image.AfterPaintHandler()(&image);
        }
    } else {
        TGIFPainter* painter = nullptr;
        TGIFImage::StartPainter(image.StartPainting(&painter, screen.Canvas(), kOptions, whole));
        // The painter clears its slot when its run has ended.
        while (painter != nullptr) CheckSynchronize(kPumpSliceMs);
    }

    if (writeError) std::rethrow_exception(writeError);
    if (paintingError) throw std::runtime_error(*paintingError);
    if (written == 0) throw std::runtime_error("the file has no frame with an image");
    return kExitOk;
}

}  // namespace

int RunFrames(std::span<const std::string> args, TConsole& console) {
    const TFramesArguments parsed = ParseArguments(args);
    return AboutFile(parsed.Input, [&] { return WriteFrames(parsed, console); });
}

}  // namespace cli
