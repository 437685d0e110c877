// Colour reduction: palette, lookup and ditherer per method, and the pixel loop.
#include "gif/conversion/ColorReduction.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <vector>

#include "gif/conversion/5by3Ditherer.h"
#include "gif/conversion/BurkesDitherer.h"
#include "gif/conversion/ClusterQuantizer.h"
#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/ColorQuantizer.h"
#include "gif/conversion/DIB.h"
#include "gif/conversion/DitherEngine.h"
#include "gif/conversion/FloydSteinbergDitherer.h"
#include "gif/conversion/NearestColorLookup.h"
#include "gif/conversion/Palettes.h"
#include "gif/conversion/SteveArcheDitherer.h"
#include "gif/encoding/LZWCodeParse.h"
#include "platform/os/HeapTuning.h"

namespace {

/// The rows a reduction reads (24-bit, blue-green-red) and writes (8-bit indices), top row
/// first, found before any pixel loop or worker starts, so that no thread touches the bitmaps'
/// bookkeeping while another runs.
using TSourceRows = std::span<const std::uint8_t* const>;
using TTargetRows = std::span<std::uint8_t* const>;

/// The entries of a reduced bitmap's colour table, whatever the palette holds.
constexpr std::size_t kReducedTableEntries = 256;

/// Every distinct 24-bit colour gets its own octree leaf until merging starts.
constexpr std::int32_t kOctreeDepthBits = 8;

/// The palette of a method, or nullptr for a method without one. The octree palettes are
/// fitted to the source behind reader.
TPaletteHandle MethodPalette(TReductionMethod method, TBitmap& source, const TDIBReader& reader,
                             std::int32_t paletteBits, const TPaletteHandle& callerPalette) {
    switch (method) {
        case TReductionMethod::StockColors20:
            return MakeStockColorPalette();
        case TReductionMethod::Halftone256:
            return MakeHalftonePalette();
        case TReductionMethod::StockGrays4:
            return MakeStockGrayPalette();
        case TReductionMethod::BlackAndWhite:
            return MakeBlackWhitePalette();
        case TReductionMethod::GrayRamp256:
            return MakeGrayRampPalette();
        case TReductionMethod::WebCube216:
            return MakeWebCubePalette();
        case TReductionMethod::OctreeAdaptive:
            // PaletteBits is meant to be 1..8; outside that the nearest of those is taken.
            return BuildOctreePalette(reader, std::int32_t{1} << std::clamp(paletteBits, 1, 8),
                                      kOctreeDepthBits, false);
        case TReductionMethod::OctreeWithStock:
            return BuildOctreePaletteFromBitmap(source, 256, kOctreeDepthBits, true);
        case TReductionMethod::CallerPalette:
            // A copy, so that the caller may change or drop its palette meanwhile.
            return callerPalette != nullptr ? CreatePalette(callerPalette->Entries) : nullptr;
        case TReductionMethod::KeepColors:
            break;
    }
    return nullptr;
}

std::unique_ptr<TColorLookup> MethodLookup(TReductionMethod method, const TPaletteHandle& palette) {
    switch (method) {
        case TReductionMethod::BlackAndWhite:
            return std::make_unique<TMonochromeLookup>(palette);
        case TReductionMethod::GrayRamp256:
            return std::make_unique<TGrayScaleLookup>(palette);
        case TReductionMethod::WebCube216:
            return std::make_unique<TNetscapeColorLookup>(palette);
        default:
            return std::make_unique<TFastColorLookup>(palette);
    }
}

/// The ditherer of a dither kind, or nullptr for a kind above Burkes.
std::unique_ptr<TDitherEngine> KindDitherer(TDitherKind kind, std::int32_t width,
                                            TColorLookup& lookup) {
    switch (kind) {
        case TDitherKind::NearestColor:
            return std::make_unique<TDitherEngine>(width, lookup);
        case TDitherKind::FloydSteinberg:
            return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
        case TDitherKind::Stucki:
            return std::make_unique<TStuckiDitherer>(width, lookup);
        case TDitherKind::Sierra:
            return std::make_unique<TSierraDitherer>(width, lookup);
        case TDitherKind::JarvisJudiceNinke:
            return std::make_unique<TJaJuNiDitherer>(width, lookup);
        case TDitherKind::StevensonArce:
            return std::make_unique<TSteveArcheDitherer>(width, lookup);
        case TDitherKind::Burkes:
            return std::make_unique<TBurkesDitherer>(width, lookup);
    }
    return nullptr;
}

/// Pixels a worker of the web-cube mapping takes at least: below that a thread costs more
/// than it saves.
constexpr std::size_t kWebCubePixelsPerWorker = std::size_t{1} << 19;
/// At most this many threads share one picture's mapping (the memory bus is the limit beyond).
constexpr std::size_t kWebCubeWorkers = 4;

/// The web cube without dithering: the index is a closed formula of the colour alone, so the
/// rows are independent and three small tables replace the divisions. A large picture's rows
/// are mapped in bands on a few threads; each band writes only its own rows.
void MapWebCubeRows(TSourceRows sources, TTargetRows targets, std::int32_t width) {
    std::array<std::uint8_t, 256> redPart{};
    std::array<std::uint8_t, 256> greenPart{};
    std::array<std::uint8_t, 256> bluePart{};
    for (int v = 0; v < 256; ++v) {
        const int level = TNetscapeColorLookup::Level(v);
        redPart[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(36 * level);
        greenPart[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(6 * level);
        bluePart[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(level);
    }
    const std::size_t rows = sources.size();
    const auto mapBand = [&](std::size_t first, std::size_t last) {
        // Copies of the tables and the width of the band's own: the byte stores below could
        // otherwise alias what the closure refers to, and every pixel would reload them.
        const std::array<std::uint8_t, 256> reds = redPart;
        const std::array<std::uint8_t, 256> greens = greenPart;
        const std::array<std::uint8_t, 256> blues = bluePart;
        const std::int32_t pixelsPerRow = width;
        for (std::size_t r = first; r < last; ++r) {
            const std::uint8_t* source = sources[r];
            std::uint8_t* target = targets[r];
            for (std::int32_t x = 0; x < pixelsPerRow; ++x) {
                const std::uint8_t* px = source + 3 * static_cast<std::ptrdiff_t>(x);  // B, G, R
                target[x] = static_cast<std::uint8_t>(reds[px[2]] + greens[px[1]] + blues[px[0]]);
            }
        }
    };
    const std::size_t pixels = rows * static_cast<std::size_t>(std::max(width, 0));
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t bands = std::clamp<std::size_t>(pixels / kWebCubePixelsPerWorker, 1,
                                                      std::min(cores, kWebCubeWorkers));
    if (bands == 1) {
        mapBand(0, rows);
        return;
    }
    // Plain table lookups cannot fail, so the workers need no error channel; this thread
    // takes the first band itself.
    std::vector<std::jthread> workers;
    workers.reserve(bands - 1);
    const auto bandStart = [&](std::size_t band) { return rows * band / bands; };
    for (std::size_t band = 1; band < bands; ++band)
        workers.emplace_back(mapBand, bandStart(band), bandStart(band + 1));
    mapBand(0, bandStart(1));
}

/// Floyd-Steinberg on the web cube, on two threads when there are just two cores: there each
/// channel's error diffusion is independent of the others (TCubeChannels), so a worker walks
/// blue with a ditherer of its own and writes the blue levels, row by row, while this thread
/// follows a row behind with red and green and adds their parts. The indices are exactly
/// those of one ditherer walking all three channels.
void MapWebCubeRowsFloydSteinberg(TSourceRows sources, TTargetRows targets,
                                  TFloydSteinbergDitherer& ditherer) {
    using TCubeChannels = TFloydSteinbergDitherer::TCubeChannels;
    TFloydSteinbergDitherer blue(ditherer.RowWidth(), ditherer.Lookup());
    std::mutex lock;
    std::condition_variable rowDone;
    std::size_t blueRows = 0;  // rows whose blue levels are written; guarded by lock
    std::exception_ptr failure;
    {
        std::jthread worker([&](const std::stop_token& stop) {
            try {
                for (std::size_t r = 0; r < sources.size() && !stop.stop_requested(); ++r) {
                    blue.MapCubeChannelsRow(TCubeChannels::Blue, sources[r], targets[r]);
                    blue.AdvanceRow();
                    const std::lock_guard<std::mutex> guard(lock);
                    blueRows = r + 1;
                    rowDone.notify_one();
                }
            } catch (...) {
                const std::lock_guard<std::mutex> guard(lock);
                failure = std::current_exception();
                blueRows = sources.size();
                rowDone.notify_one();
            }
        });
        for (std::size_t r = 0; r < sources.size(); ++r) {
            {
                std::unique_lock<std::mutex> guard(lock);
                rowDone.wait(guard, [&] { return blueRows > r; });
                if (failure) break;
            }
            ditherer.MapCubeChannelsRow(TCubeChannels::RedGreen, sources[r], targets[r]);
            ditherer.AdvanceRow();
        }
    }  // the worker is joined here
    if (failure) std::rethrow_exception(failure);
}

/// Runs stages[0] on every row, then stages[1] on every row, and so on, each stage on a
/// thread of its own (the last on this one) and a row behind the stage before it: stage i
/// starts row r once stage i - 1 has finished it. A failure stops every stage and is rethrown.
void RunRowStages(std::size_t rows, std::span<const std::function<void(std::size_t)>> stages) {
    std::mutex lock;
    std::condition_variable rowDone;
    // done[i]: the rows stage i has finished; guarded by lock.
    std::vector<std::size_t> done(stages.size(), 0);
    std::exception_ptr failure;
    const auto runStage = [&](std::size_t stage, const std::stop_token* stop) {
        try {
            for (std::size_t r = 0; r < rows; ++r) {
                if (stage > 0) {
                    std::unique_lock<std::mutex> guard(lock);
                    rowDone.wait(guard, [&] { return failure || done[stage - 1] > r; });
                    if (failure) return;
                }
                if (stop != nullptr && stop->stop_requested()) return;
                stages[stage](r);
                const std::lock_guard<std::mutex> guard(lock);
                done[stage] = r + 1;
                rowDone.notify_all();
            }
        } catch (...) {
            const std::lock_guard<std::mutex> guard(lock);
            if (!failure) failure = std::current_exception();
            rowDone.notify_all();
        }
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(stages.size());
        for (std::size_t stage = 0; stage + 1 < stages.size(); ++stage)
            workers.emplace_back(
                [&runStage, stage](const std::stop_token& stop) { runStage(stage, &stop); });
        if (!stages.empty()) runStage(stages.size() - 1, nullptr);
    }  // the workers are joined here
    if (failure) std::rethrow_exception(failure);
}

/// Floyd-Steinberg on the web cube with one channel per thread, when there are three cores:
/// blue, then green, then red, each walked by a ditherer of its own a row behind the one
/// before. The red and green walks together took longer than the blue one alone, so the pair
/// split in two no longer holds the others up. Blue writes its level, green and red add
/// theirs; the indices are exactly those of one ditherer walking all three channels.
void MapWebCubeRowsFloydSteinbergTrio(TSourceRows sources, TTargetRows targets,
                                      TFloydSteinbergDitherer& ditherer,
                                      TLZWCodeParse* codes = nullptr) {
    using TCubeChannels = TFloydSteinbergDitherer::TCubeChannels;
    TFloydSteinbergDitherer blue(ditherer.RowWidth(), ditherer.Lookup());
    TFloydSteinbergDitherer green(ditherer.RowWidth(), ditherer.Lookup());
    const auto stage = [&](TFloydSteinbergDitherer& walker, TCubeChannels channels) {
        return [&walker, channels, &sources, &targets](std::size_t r) {
            walker.MapCubeChannelsRow(channels, sources[r], targets[r]);
            walker.AdvanceRow();
        };
    };
    if (codes == nullptr) {
        const std::array<std::function<void(std::size_t)>, 3> stages{
            stage(blue, TCubeChannels::Blue), stage(green, TCubeChannels::Green),
            stage(ditherer, TCubeChannels::Red)};
        RunRowStages(sources.size(), stages);
        return;
    }
    // A fourth stage a row behind red parses the finished indices.
    const std::array<std::function<void(std::size_t)>, 4> stages{
        stage(blue, TCubeChannels::Blue), stage(green, TCubeChannels::Green),
        stage(ditherer, TCubeChannels::Red), [codes](std::size_t r) { codes->ParseRow(r); }};
    RunRowStages(sources.size(), stages);
}

/// A kernel ditherer on the web cube, one channel per thread when there are three cores:
/// blue, then green, then red, each walked by a ditherer of its own a row behind the one
/// before (TRingDitherer::MapCubeRow); blue writes its part of each index, green and red add
/// theirs. The indices are exactly those of one ditherer walking all three channels.
template <typename Ditherer>
void MapWebCubeRowsKernel(TSourceRows sources, TTargetRows targets, Ditherer& ditherer) {
    Ditherer blue(ditherer.RowWidth(), ditherer.Lookup());
    Ditherer green(ditherer.RowWidth(), ditherer.Lookup());
    const std::array<std::function<void(std::size_t)>, 3> stages{
        [&](std::size_t r) {
            blue.template MapCubeChannelsRow<Ditherer::kCubeBlue>(sources[r], targets[r]);
            blue.AdvanceRow();
        },
        [&](std::size_t r) {
            green.template MapCubeChannelsRow<Ditherer::kCubeGreen>(sources[r], targets[r]);
            green.AdvanceRow();
        },
        [&](std::size_t r) {
            ditherer.template MapCubeChannelsRow<Ditherer::kCubeRed>(sources[r], targets[r]);
            ditherer.AdvanceRow();
        }};
    RunRowStages(sources.size(), stages);
}

/// Each row from the ditherer's ScanColumn in its ScanStep direction. With the final classes
/// of ditherer and lookup the compiler inlines the whole pixel step here.
template <typename Ditherer, typename LookupType>
void MapRowsAs(TSourceRows sources, TTargetRows targets, Ditherer& ditherer, LookupType& lookup,
               std::int32_t width) {
    for (std::size_t r = 0; r < sources.size(); ++r) {
        const std::uint8_t* source = sources[r];
        std::uint8_t* target = targets[r];
        if constexpr (std::is_same_v<Ditherer, TDitherEngine>) {
            // The plain engine spreads nothing: its step is the lookup and the move to the
            // next column, and AdvanceRow below sets the next row's start from ScanStep alone.
            const std::int32_t step = ditherer.ScanStep();
            for (std::int32_t x = ditherer.ScanColumn(); x >= 0 && x < width; x += step) {
                const std::uint8_t* px = source + 3 * static_cast<std::ptrdiff_t>(x);  // B, G, R
                std::uint8_t outRed = 0;
                std::uint8_t outGreen = 0;
                std::uint8_t outBlue = 0;
                target[x] = lookup.NearestIndex(px[2], px[1], px[0], outRed, outGreen, outBlue);
            }
        } else if constexpr (requires { ditherer.MapRowAs(lookup, source, target); }) {
            ditherer.MapRowAs(lookup, source, target);
        } else {
            std::int32_t x = ditherer.ScanColumn();
            while (x >= 0 && x < width) {
                const std::uint8_t* px = source + 3 * static_cast<std::ptrdiff_t>(x);  // B, G, R
                std::uint8_t outRed = 0;
                std::uint8_t outGreen = 0;
                std::uint8_t outBlue = 0;
                target[x] =
                    ditherer.MapPixelAs(lookup, px[2], px[1], px[0], outRed, outGreen, outBlue);
                x = ditherer.ScanColumn();
            }
        }
        ditherer.AdvanceRow();
    }
}

template <typename Ditherer>
void MapRowsWith(TSourceRows sources, TTargetRows targets, Ditherer& ditherer, std::int32_t width) {
    TColorLookup& lookup = ditherer.Lookup();
    if (auto* cube = dynamic_cast<TNetscapeColorLookup*>(&lookup))
        MapRowsAs(sources, targets, ditherer, *cube, width);
    else if (auto* fast = dynamic_cast<TFastColorLookup*>(&lookup))
        MapRowsAs(sources, targets, ditherer, *fast, width);
    else if (auto* nearest = dynamic_cast<TNearestColorLookup*>(&lookup))
        MapRowsAs(sources, targets, ditherer, *nearest, width);
    else if (auto* grey = dynamic_cast<TGrayScaleLookup*>(&lookup))
        MapRowsAs(sources, targets, ditherer, *grey, width);
    else if (auto* mono = dynamic_cast<TMonochromeLookup*>(&lookup))
        MapRowsAs(sources, targets, ditherer, *mono, width);
    else
        MapRowsAs(sources, targets, ditherer, lookup, width);
}

/// A kernel ditherer's pixel loop: on the web cube with three cores, one channel per thread.
template <typename Ditherer>
void MapKernelRows(TSourceRows sources, TTargetRows targets, Ditherer& ditherer,
                   std::int32_t width) {
    if (dynamic_cast<TNetscapeColorLookup*>(&ditherer.Lookup()) != nullptr &&
        std::thread::hardware_concurrency() >= 3)
        return MapWebCubeRowsKernel(sources, targets, ditherer);
    MapRowsWith(sources, targets, ditherer, width);
}

/// The pixel loop for the ditherer that KindDitherer made for kind.
void MapRows(TSourceRows sources, TTargetRows targets, TDitherEngine& ditherer, TDitherKind kind,
             std::int32_t width) {
    switch (kind) {
        case TDitherKind::NearestColor:
            return MapRowsWith(sources, targets, ditherer, width);
        case TDitherKind::FloydSteinberg: {
            auto& floydSteinberg = static_cast<TFloydSteinbergDitherer&>(ditherer);
            if (dynamic_cast<TNetscapeColorLookup*>(&ditherer.Lookup()) != nullptr) {
                const unsigned cores = std::thread::hardware_concurrency();
                if (cores >= 3)
                    return MapWebCubeRowsFloydSteinbergTrio(sources, targets, floydSteinberg);
                if (cores == 2)
                    return MapWebCubeRowsFloydSteinberg(sources, targets, floydSteinberg);
            }
            return MapRowsWith(sources, targets, floydSteinberg, width);
        }
        case TDitherKind::Stucki:
            return MapKernelRows(sources, targets, static_cast<TStuckiDitherer&>(ditherer), width);
        case TDitherKind::Sierra:
            return MapKernelRows(sources, targets, static_cast<TSierraDitherer&>(ditherer), width);
        case TDitherKind::JarvisJudiceNinke:
            return MapKernelRows(sources, targets, static_cast<TJaJuNiDitherer&>(ditherer), width);
        case TDitherKind::StevensonArce:
            return MapKernelRows(sources, targets, static_cast<TSteveArcheDitherer&>(ditherer),
                                 width);
        case TDitherKind::Burkes:
            return MapKernelRows(sources, targets, static_cast<TBurkesDitherer&>(ditherer), width);
    }
}

/// The memory of all of the writer's rows (allocated here, if not yet), wherever its first
/// and last rows lie.
std::span<std::uint8_t> IndexRowsBlock(TDIBWriter& writer, std::int32_t width,
                                       std::int32_t height) {
    if (width <= 0 || height <= 0) return {};
    std::uint8_t* const top = writer.RowPointer(0);
    std::uint8_t* const bottom = writer.RowPointer(height - 1);
    std::uint8_t* const first = std::min(top, bottom);
    return {first, static_cast<std::size_t>(std::max(top, bottom) - first) +
                       static_cast<std::size_t>(width)};
}

/// ReduceBitmapColors, feeding codes (when given) where the reduction runs in row stages.
std::unique_ptr<TBitmap> ReduceBitmapColorsFeeding(TBitmap& bitmap, TReductionMethod method,
                                                   TDitherKind ditherKind, std::int32_t paletteBits,
                                                   const TPaletteHandle& palette,
                                                   std::unique_ptr<TLZWCodeParse>* codes) {
    auto result = std::make_unique<TBitmap>();
    if (method == TReductionMethod::KeepColors) {
        result->Assign(&bitmap);
        result->SetPixelFormat(TPixelFormat::pf24bit);
        return result;
    }
    const TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    if (static_cast<int>(method) > static_cast<int>(TReductionMethod::CallerPalette)) return result;
    const TPaletteHandle methodPalette =
        MethodPalette(method, bitmap, reader, paletteBits, palette);
    const std::unique_ptr<TColorLookup> lookup = MethodLookup(method, methodPalette);
    if (lookup->ColorCount() == 0) return result;
    const std::int32_t width = bitmap.Width();
    const std::int32_t height = bitmap.Height();
    const std::unique_ptr<TDitherEngine> ditherer = KindDitherer(ditherKind, width, *lookup);
    if (ditherer == nullptr) return result;
    TDIBWriter writer(*result, TPixelFormat::pf8bit, width, height, methodPalette);
    std::vector<const std::uint8_t*> sources(static_cast<std::size_t>(height));
    std::vector<std::uint8_t*> targets(static_cast<std::size_t>(height));
    for (std::int32_t r = 0; r < height; ++r) {
        sources[static_cast<std::size_t>(r)] = reader.ReadRow(r);
        targets[static_cast<std::size_t>(r)] = writer.RowPointer(r);
    }
    {
        // The index rows' fresh pages come meanwhile on other threads, so that the mapping
        // finds most of them ready instead of faulting them in one at a time.
        const TPagePopulation indexPages(IndexRowsBlock(writer, width, height));
        if (method == TReductionMethod::WebCube216 && ditherKind == TDitherKind::NearestColor)
            MapWebCubeRows(sources, targets, width);
        else if (codes != nullptr && method == TReductionMethod::WebCube216 &&
                 ditherKind == TDitherKind::FloydSteinberg &&
                 std::thread::hardware_concurrency() >= 3) {
            *codes = std::make_unique<TLZWCodeParse>(
                std::vector<const std::uint8_t*>(targets.begin(), targets.end()), width);
            MapWebCubeRowsFloydSteinbergTrio(sources, targets,
                                             static_cast<TFloydSteinbergDitherer&>(*ditherer),
                                             (*codes)->Failed() ? nullptr : codes->get());
        } else
            MapRows(sources, targets, *ditherer, ditherKind, width);
    }
    writer.CommitToBitmap();
    return result;
}

}  // namespace

std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& bitmap, TReductionMethod method,
                                            TDitherKind ditherKind, std::int32_t paletteBits,
                                            const TPaletteHandle& palette) {
    return ReduceBitmapColorsFeeding(bitmap, method, ditherKind, paletteBits, palette, nullptr);
}

std::unique_ptr<TBitmap> ReduceBitmapColorsParsing(TBitmap& bitmap, TReductionMethod method,
                                                   TDitherKind ditherKind, std::int32_t paletteBits,
                                                   std::unique_ptr<TLZWCodeParse>& codes) {
    return ReduceBitmapColorsFeeding(bitmap, method, ditherKind, paletteBits, nullptr, &codes);
}

bool ReducesRectInPlace(TReductionMethod method, TDitherKind ditherKind) noexcept {
    // The octree palettes are fitted to a whole bitmap, and KeepColors reduces nothing.
    switch (method) {
        case TReductionMethod::KeepColors:
        case TReductionMethod::OctreeAdaptive:
        case TReductionMethod::OctreeWithStock:
            return false;
        default:
            break;
    }
    return static_cast<int>(method) <= static_cast<int>(TReductionMethod::CallerPalette) &&
           static_cast<int>(ditherKind) <= static_cast<int>(TDitherKind::Burkes);
}

std::optional<std::vector<TPaletteEntry>> ReduceBitmapRectColors(
    const TBitmap& bitmap, const TRect& rect, TReductionMethod method, TDitherKind ditherKind,
    const TPaletteHandle& palette, std::span<std::uint8_t> indices) {
    const std::int32_t width = rect.Width();
    const std::int32_t height = rect.Height();
    if (!ReducesRectInPlace(method, ditherKind) || bitmap.PixelFormat() != TPixelFormat::pf24bit ||
        width <= 0 || height <= 0 || rect.Left < 0 || rect.Top < 0 || rect.Right > bitmap.Width() ||
        rect.Bottom > bitmap.Height() ||
        indices.size() / static_cast<std::size_t>(width) < static_cast<std::size_t>(height))
        return std::nullopt;
    // These methods' palettes are fixed (or the caller's), so the reader of the whole bitmap
    // that the octree palettes would take is never asked for.
    TBitmap unused;
    const TDIBReader noReader(unused, TPixelFormat::pf24bit);
    const TPaletteHandle methodPalette = MethodPalette(method, unused, noReader, 8, palette);
    const std::unique_ptr<TColorLookup> lookup = MethodLookup(method, methodPalette);
    if (lookup->ColorCount() == 0) return std::nullopt;
    const std::unique_ptr<TDitherEngine> ditherer = KindDitherer(ditherKind, width, *lookup);
    if (ditherer == nullptr) return std::nullopt;
    std::vector<const std::uint8_t*> sources(static_cast<std::size_t>(height));
    std::vector<std::uint8_t*> targets(static_cast<std::size_t>(height));
    for (std::int32_t r = 0; r < height; ++r) {
        sources[static_cast<std::size_t>(r)] =
            bitmap.ScanLine(rect.Top + r) + 3 * static_cast<std::ptrdiff_t>(rect.Left);
        targets[static_cast<std::size_t>(r)] =
            indices.data() + static_cast<std::ptrdiff_t>(r) * width;
    }
    if (method == TReductionMethod::WebCube216 && ditherKind == TDitherKind::NearestColor)
        MapWebCubeRows(sources, targets, width);
    else
        MapRows(sources, targets, *ditherer, ditherKind, width);
    // The colour table the reduced bitmap of ReduceBitmapColors holds: the palette's first
    // 256 entries without their flags, padded with black.
    std::vector<TPaletteEntry> table(kReducedTableEntries);
    if (methodPalette != nullptr) {
        const std::size_t copied = std::min(methodPalette->Entries.size(), table.size());
        for (std::size_t i = 0; i < copied; ++i) {
            const TPaletteEntry& e = methodPalette->Entries[i];
            table[i] = TPaletteEntry{e.peRed, e.peGreen, e.peBlue, 0};
        }
    }
    return table;
}

std::unique_ptr<TBitmap> ReduceBitmapColorsBest(TBitmap& bitmap, TDitherKind ditherKind,
                                                std::int32_t paletteBits, std::size_t threads) {
    auto result = std::make_unique<TBitmap>();
    const TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    if (static_cast<int>(ditherKind) > static_cast<int>(TDitherKind::Burkes)) return result;
    const std::int32_t width = bitmap.Width();
    const std::int32_t height = bitmap.Height();
    if (width <= 0 || height <= 0) return result;
    // The rows are found before any thread starts, so that no thread touches the bitmaps'
    // bookkeeping.
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(height));
    for (std::int32_t r = 0; r < height; ++r) rows[static_cast<std::size_t>(r)] = reader.ReadRow(r);
    std::vector<std::uint8_t*> targets(static_cast<std::size_t>(height));
    TClusterQuantizer quantizer(rows, width, std::int32_t{1} << std::clamp(paletteBits, 1, 8),
                                threads);
    std::vector<TPaletteEntry> palette = quantizer.FitPalette();
    if (palette.empty()) return result;
    const TPaletteHandle fitted = CreatePalette(palette);
    TDIBWriter writer(*result, TPixelFormat::pf8bit, width, height, fitted);
    for (std::int32_t r = 0; r < height; ++r)
        targets[static_cast<std::size_t>(r)] = writer.RowPointer(r);
    if (ditherKind == TDitherKind::NearestColor) {
        palette = quantizer.MapRows(palette, targets);
    } else {
        TNearestColorLookup lookup(fitted);
        // The source's own bins are worked out on every thread beforehand; the ditherer then
        // finds most colours ready and works out only those its errors push elsewhere.
        lookup.PrepareBins(quantizer.OccupiedBins(), threads);
        const std::unique_ptr<TDitherEngine> ditherer = KindDitherer(ditherKind, width, lookup);
        MapRows(rows, targets, *ditherer, ditherKind, width);
    }
    writer.CommitToBitmap();
    // Without dithering the entries have moved to their pixels' means after the mapping.
    palette.resize(256);
    result->SetColorTable(std::move(palette));
    return result;
}
