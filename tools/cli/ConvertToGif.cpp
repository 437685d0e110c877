// parcellon-cli convert to GIF: a bitmap through the codec's import, the colour table optimizer
// and the writer, with the reduction settings of the command line; or a GIF read, optionally
// optimized, and written again; both with the encoder of the command line.
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "gif/conversion/ColorReduction.h"
#include "gif/conversion/TransparencyMask.h"
#include "gif/encoding/BestOptimizer.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSettings.h"
#include "gif/model/GIFSubImage.h"
#include "platform/formats/Icon.h"
#include "platform/formats/metafile/Metafile.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "platform/io/TemporaryFile.h"
#include "tools/cli/CliCommon.h"
#include "tools/cli/ConvertCommand.h"

namespace cli {
namespace {

struct TReductionName {
    std::string_view Name;
    // None for the best adaptive palette, a reduction outside the document's methods.
    std::optional<TReductionMethod> Method;
};
// CallerPalette needs a palette from the caller and is not offered.
constexpr TReductionName kReductions[] = {
    {"keep-colors", TReductionMethod::KeepColors},
    {"stock-colors-20", TReductionMethod::StockColors20},
    {"halftone-256", TReductionMethod::Halftone256},
    {"stock-grays-4", TReductionMethod::StockGrays4},
    {"black-and-white", TReductionMethod::BlackAndWhite},
    {"gray-ramp-256", TReductionMethod::GrayRamp256},
    {"web-cube-216", TReductionMethod::WebCube216},
    {"octree-adaptive", TReductionMethod::OctreeAdaptive},
    {"octree-with-stock", TReductionMethod::OctreeWithStock},
    {"best", std::nullopt},
};

struct TDitherName {
    std::string_view Name;
    TDitherKind Kind;
};
constexpr TDitherName kDithers[] = {
    {"nearest-color", TDitherKind::NearestColor},
    {"floyd-steinberg", TDitherKind::FloydSteinberg},
    {"stucki", TDitherKind::Stucki},
    {"sierra", TDitherKind::Sierra},
    {"jarvis-judice-ninke", TDitherKind::JarvisJudiceNinke},
    {"stevenson-arce", TDitherKind::StevensonArce},
    {"burkes", TDitherKind::Burkes},
};

struct TCompressionName {
    std::string_view Name;
    TCompressionKind Kind;
};
constexpr TCompressionName kCompressions[] = {
    {"lzw", TCompressionKind::LzwCompression},
    {"rle", TCompressionKind::RleCompression},
};

constexpr std::int32_t kMinPaletteBits = 1;
constexpr std::int32_t kMaxPaletteBits = 8;

// Every option of the document optimization, as the store of a document runs it.
constexpr TOptimizeOptions kEveryOptimization =
    OptimizeOption::OptCrop | OptimizeOption::OptMerge | OptimizeOption::OptCleanup |
    OptimizeOption::OptCompactTables | OptimizeOption::OptReduceColors;

// --optimize: the document optimization as the store runs it; --optimize=best: the size-first
// level.
enum class TOptimizeLevel { None, Described, Best };

struct TConvertOptions {
    std::optional<TReductionMethod> Reduction;
    bool BestReduction = false;
    std::optional<std::int32_t> Jobs;
    std::optional<TDitherKind> Dither;
    std::optional<std::int32_t> PaletteBits;
    std::optional<std::int32_t> MaxPixels;
    std::optional<TCompressionKind> Compression;
    std::optional<std::int32_t> Dpi;
    TOptimizeLevel Optimize = TOptimizeLevel::None;
};

// Which options an input form takes: a bitmap or another picture is reduced, a GIF optimized,
// a metafile drawn at a resolution.
enum class TInputForm { Bitmap, Gif, Picture, Metafile };

template <typename Table>
auto LookUp(const Table& table, std::string_view name, std::string_view option) {
    for (const auto& entry : table)
        if (entry.Name == name) return entry;
    std::string known;
    for (const auto& entry : table) known += (known.empty() ? "" : ", ") + std::string(entry.Name);
    throw EUsageError("unknown " + std::string(option) + " name: " + std::string(name) +
                      " (one of " + known + ")");
}

std::int32_t ParsePaletteBits(std::string_view text) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (!value || *value < kMinPaletteBits || *value > kMaxPaletteBits)
        throw EUsageError("--palette-bits must be a number from 1 to 8: " + std::string(text));
    return *value;
}

TConvertOptions ParseOptions(std::span<const std::string> args, TInputForm form) {
    TConvertOptions options;
    TArgumentReader reader(args);
    const bool bitmap = form != TInputForm::Gif;
    while (reader.Next()) {
        const std::string_view arg = reader.Name();
        if (bitmap && arg == "--reduction") {
            options.Reduction = LookUp(kReductions, reader.Value(), "--reduction").Method;
            options.BestReduction = !options.Reduction.has_value();
        } else if (bitmap && arg == "--jobs") {
            const std::string_view text = reader.Value();
            const std::optional<std::int32_t> jobs = ParseInt32(text);
            if (!jobs || *jobs < 1)
                throw EUsageError("--jobs must be a number from 1 on: " + std::string(text));
            options.Jobs = jobs;
        } else if (bitmap && arg == "--dither") {
            options.Dither = LookUp(kDithers, reader.Value(), "--dither").Kind;
        } else if (bitmap && arg == "--palette-bits") {
            options.PaletteBits = ParsePaletteBits(reader.Value());
        } else if (arg == "--max-pixels") {
            options.MaxPixels = ParseMaxPixels(reader.Value());
        } else if (arg == "--compression") {
            options.Compression = LookUp(kCompressions, reader.Value(), "--compression").Kind;
        } else if (form == TInputForm::Metafile && arg == "--dpi") {
            options.Dpi = ParseDpi(reader.Value());
        } else if (!bitmap && arg == "--optimize") {
            options.Optimize = TOptimizeLevel::Described;
            if (reader.HasInlineValue()) {
                const std::string_view level = reader.Value();
                if (level != "best")
                    throw EUsageError("unknown --optimize level: " + std::string(level) +
                                      " (only best)");
                options.Optimize = TOptimizeLevel::Best;
            }
        } else if (reader.IsOption()) {
            throw EUsageError("unknown option for convert: " + std::string(arg));
        } else {
            throw EUsageError("convert takes one input and one output: " + std::string(arg));
        }
    }
    return options;
}

template <typename Table>
std::vector<std::string> NamesOf(const Table& table) {
    std::vector<std::string> names;
    for (const auto& entry : table) names.emplace_back(entry.Name);
    return names;
}

// --reduction best: the palette is fitted before the import, which then keeps its table and
// indices; the 24-bit picture goes as soon as it is reduced. The import's pixel budget is
// asked first, so that a picture over it is not reduced in vain.
void ImportBest(TGIFImage& image, std::unique_ptr<TBitmap> picture,
                const TConvertOptions& options) {
    const std::int64_t pixels = std::int64_t{picture->Width()} * picture->Height();
    image.ReservePixels(pixels);
    image.ReleasePixels(pixels);
    const std::size_t jobs = options.Jobs ? static_cast<std::size_t>(*options.Jobs)
                                          : std::max(1u, std::thread::hardware_concurrency());
    const std::unique_ptr<TBitmap> reduced =
        ReduceBitmapColorsBest(*picture, image.DitherKind(), image.PaletteBits(), jobs);
    picture.reset();
    image.Assign(reduced.get());
}

/// A thread that drops the picture, or none (the picture then goes here) when no thread is
/// to be had.
std::jthread ReleaseMeanwhile(std::unique_ptr<TBitmap> picture) {
    try {
        return std::jthread([owned = std::move(picture)]() mutable { owned.reset(); });
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace

std::vector<std::string> ReductionNames() { return NamesOf(kReductions); }
std::vector<std::string> DitherNames() { return NamesOf(kDithers); }
std::vector<std::string> CompressionNames() { return NamesOf(kCompressions); }

int ConvertBmpToGif(std::span<const std::string> args, TConsole& console) {
    const std::string& input = args[0];
    const std::string& output = args[1];
    const TConvertOptions options = ParseOptions(args.subspan(2), TInputForm::Bitmap);

    // Like the window: the bitmap reader alone reads the picture.
    auto picture = std::make_unique<TBitmap>();
    picture->LoadFromFile(input);
    // Settings left out keep the document's defaults.
    TGIFImage image;
    if (options.Reduction) image.SetReductionMethod(*options.Reduction);
    if (options.Dither) image.SetDitherKind(*options.Dither);
    if (options.PaletteBits) image.SetPaletteBits(*options.PaletteBits);
    if (options.MaxPixels) SetPixelBudget(image, *options.MaxPixels);
    if (options.Compression) image.SetCompressionKind(*options.Compression);
    // Giving a large picture's memory back costs milliseconds of page releases; a thread of
    // its own does that while the colour tables are compacted and the file is written.
    std::jthread release;
    if (options.BestReduction) {
        ImportBest(image, std::move(picture), options);
    } else {
        image.Assign(picture.get());
        release = ReleaseMeanwhile(std::move(picture));
    }
    image.CompactColorMaps();
    // As the tile export does: a complete file or none, never a truncated one.
    WriteFileReplacing(output, [&image](TStream& stream) { image.SaveToStream(stream); });
    console.Out << OneLine(output) << '\n';
    return kExitOk;
}

int ConvertPictureToGif(std::span<const std::string> args, TConsole& console) {
    const std::string& input = args[0];
    const std::string& output = args[1];
    TPicture picture;
    picture.LoadFromFile(input);
    auto* metafile = dynamic_cast<TMetafile*>(picture.Graphic());
    const auto* icon = dynamic_cast<const TIcon*>(picture.Graphic());
    const TConvertOptions options = ParseOptions(
        args.subspan(2), metafile != nullptr ? TInputForm::Metafile : TInputForm::Picture);
    if (metafile != nullptr && options.Dpi) metafile->SetPixelsPerInch(*options.Dpi);
    if (metafile != nullptr && options.MaxPixels) metafile->SetMaxDrawPixels(*options.MaxPixels);
    TGIFImage image;
    if (options.Reduction) image.SetReductionMethod(*options.Reduction);
    if (options.Dither) image.SetDitherKind(*options.Dither);
    if (options.PaletteBits) image.SetPaletteBits(*options.PaletteBits);
    if (options.MaxPixels) SetPixelBudget(image, *options.MaxPixels);
    if (options.Compression) image.SetCompressionKind(*options.Compression);
    if (options.BestReduction) {
        // Drawn as the import draws a picture, reduced, then given the transparency the
        // import would give it (where the fitted table leaves an entry free for it).
        const TGraphic& graphic = *picture.Graphic();
        auto drawn = std::make_unique<TBitmap>();
        if (icon != nullptr || metafile != nullptr) {
            drawn->SetPixelFormat(TPixelFormat::pf24bit);
            drawn->SetSize(graphic.Width(), graphic.Height());
            drawn->Canvas().Draw(0, 0, *picture.Graphic());
        } else {
            drawn->Assign(&graphic);
            drawn->SetPixelFormat(TPixelFormat::pf24bit);
        }
        ImportBest(image, std::move(drawn), options);
        TGIFSubImage* frame = image.Frames().ItemCount() > 0 ? image.Frames().FrameAt(0) : nullptr;
        if (frame != nullptr && !frame->IsEmpty()) {
            std::unique_ptr<TBitmap> mask;
            if (icon != nullptr) mask = MakeIconMask(*icon);
            if (metafile != nullptr) mask = MakeMetafileMask(*metafile);
            if (mask) frame->ApplyTransparencyMask(*mask);
        }
    } else {
        // The picture's own import: icons and metafiles bring their transparency.
        image.Assign(&picture);
    }
    image.CompactColorMaps();
    WriteFileReplacing(output, [&image](TStream& stream) { image.SaveToStream(stream); });
    console.Out << output << '\n';
    return kExitOk;
}

int ConvertGifToGif(std::span<const std::string> args, TConsole& console) {
    const std::string& input = args[0];
    const std::string& output = args[1];
    const TConvertOptions options = ParseOptions(args.subspan(2), TInputForm::Gif);

    TGIFImage image;
    if (options.MaxPixels) SetPixelBudget(image, *options.MaxPixels);
    image.LoadFromFile(input);
    if (options.Optimize == TOptimizeLevel::Described)
        image.OptimizeDocument(kEveryOptimization, TReductionMethod::KeepColors,
                               TDitherKind::NearestColor, 8);
    // Blocks that hold no image (a damaged file's comments and control extensions alone) make
    // a file that decoders refuse; frames says the same of such a file.
    bool hasImage = false;
    for (std::int32_t i = 0; i < image.Frames().ItemCount() && !hasImage; ++i)
        hasImage = !image.Frames().FrameAt(i)->IsEmpty();
    if (!hasImage) throw std::runtime_error("the file has no frame with an image");
    if (options.Optimize == TOptimizeLevel::Best) {
        // Chooses the size-first LZW coder itself; --compression still has the last word.
        TBestOptimizer optimizer(image);
        optimizer.Run();
    }
    if (options.Compression) image.SetCompressionKind(*options.Compression);
    // Read completely before the write starts, so the output may replace the input.
    WriteFileReplacing(output, [&image](TStream& stream) { image.SaveToStream(stream); });
    console.Out << OneLine(output) << '\n';
    return kExitOk;
}

}  // namespace cli
