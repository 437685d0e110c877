// parcellon-cli convert to GIF: a bitmap through the codec's import, the colour table optimizer
// and the writer, with the reduction settings of the command line; or a GIF read, optionally
// optimized, and written again; both with the encoder of the command line.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "gif/conversion/ColorReduction.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSettings.h"
#include "platform/Bitmap.h"
#include "platform/TemporaryFile.h"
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

struct TConvertOptions {
    std::optional<TReductionMethod> Reduction;
    bool BestReduction = false;
    std::optional<std::int32_t> Jobs;
    std::optional<TDitherKind> Dither;
    std::optional<std::int32_t> PaletteBits;
    std::optional<std::int32_t> MaxPixels;
    std::optional<TCompressionKind> Compression;
    bool Optimize = false;
};

// Which options an input form takes: a bitmap is reduced, a GIF optimized.
enum class TInputForm { Bitmap, Gif };

template <typename Table>
auto LookUp(const Table& table, std::string_view name, std::string_view option) {
    for (const auto& entry : table)
        if (entry.Name == name) return entry;
    std::string known;
    for (const auto& entry : table) known += (known.empty() ? "" : ", ") + std::string(entry.Name);
    throw UsageError("unknown " + std::string(option) + " name: " + std::string(name) +
                     " (one of " + known + ")");
}

std::int32_t ParsePaletteBits(std::string_view text) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (!value || *value < kMinPaletteBits || *value > kMaxPaletteBits)
        throw UsageError("--palette-bits must be a number from 1 to 8: " + std::string(text));
    return *value;
}

TConvertOptions ParseOptions(std::span<const std::string> args, TInputForm form) {
    TConvertOptions options;
    ArgumentReader reader(args);
    const bool bitmap = form == TInputForm::Bitmap;
    while (reader.Next()) {
        const std::string_view arg = reader.Name();
        if (bitmap && arg == "--reduction") {
            options.Reduction = LookUp(kReductions, reader.Value(), "--reduction").Method;
            options.BestReduction = !options.Reduction.has_value();
        } else if (bitmap && arg == "--jobs") {
            const std::string_view text = reader.Value();
            const std::optional<std::int32_t> jobs = ParseInt32(text);
            if (!jobs || *jobs < 1)
                throw UsageError("--jobs must be a number from 1 on: " + std::string(text));
            options.Jobs = jobs;
        } else if (bitmap && arg == "--dither") {
            options.Dither = LookUp(kDithers, reader.Value(), "--dither").Kind;
        } else if (bitmap && arg == "--palette-bits") {
            options.PaletteBits = ParsePaletteBits(reader.Value());
        } else if (arg == "--max-pixels") {
            options.MaxPixels = ParseMaxPixels(reader.Value());
        } else if (arg == "--compression") {
            options.Compression = LookUp(kCompressions, reader.Value(), "--compression").Kind;
        } else if (!bitmap && arg == "--optimize") {
            options.Optimize = true;
        } else if (reader.IsOption()) {
            throw UsageError("unknown option for convert: " + std::string(arg));
        } else {
            throw UsageError("convert takes one input and one output: " + std::string(arg));
        }
    }
    return options;
}

}  // namespace

int ConvertBmpToGif(std::span<const std::string> args, Console& console) {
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
    if (options.BestReduction) {
        // The best palette is fitted before the import, which then keeps its table and
        // indices; the 24-bit picture goes as soon as it is reduced. The import's pixel
        // budget is asked first, so that a picture over it is not reduced in vain.
        const std::int64_t pixels = std::int64_t{picture->Width()} * picture->Height();
        image.ReservePixels(pixels);
        image.ReleasePixels(pixels);
        const std::size_t jobs = options.Jobs ? static_cast<std::size_t>(*options.Jobs)
                                              : std::max(1u, std::thread::hardware_concurrency());
        const std::unique_ptr<TBitmap> reduced =
            ReduceBitmapColorsBest(*picture, image.DitherKind(), image.PaletteBits(), jobs);
        picture.reset();
        image.Assign(reduced.get());
    } else {
        image.Assign(picture.get());
    }
    image.CompactColorMaps();
    // As the tile export does: a complete file or none, never a truncated one.
    WriteFileReplacing(output, [&image](TStream& stream) { image.SaveToStream(stream); });
    console.Out << output << '\n';
    return kExitOk;
}

int ConvertGifToGif(std::span<const std::string> args, Console& console) {
    const std::string& input = args[0];
    const std::string& output = args[1];
    const TConvertOptions options = ParseOptions(args.subspan(2), TInputForm::Gif);

    TGIFImage image;
    if (options.MaxPixels) SetPixelBudget(image, *options.MaxPixels);
    image.LoadFromFile(input);
    if (options.Compression) image.SetCompressionKind(*options.Compression);
    if (options.Optimize)
        image.OptimizeDocument(kEveryOptimization, TReductionMethod::KeepColors,
                               TDitherKind::NearestColor, 8);
    // Read completely before the write starts, so the output may replace the input.
    WriteFileReplacing(output, [&image](TStream& stream) { image.SaveToStream(stream); });
    console.Out << output << '\n';
    return kExitOk;
}

}  // namespace cli
