// Colour reduction of a 6000 x 4000 photograph: every dither kind to the web cube, and the
// octree palettes, side by side in one run (megapixels per second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/BenchPhoto.h"
#include "gif/conversion/ColorQuantizer.h"
#include "gif/conversion/ColorReduction.h"
#include "gif/conversion/DIB.h"

namespace {

TBitmap& Photo() {
    static const std::unique_ptr<TBitmap> photo = bench::MakePhoto();
    return *photo;
}

void ReportPixels(benchmark::State& state) {
    state.counters["MPixel/s"] =
        benchmark::Counter(static_cast<double>(bench::kPhotoWidth) * bench::kPhotoHeight / 1e6,
                           benchmark::Counter::kIsIterationInvariantRate);
}

/// The reduction to the web cube with one dither kind (the picture is 24 bits already, so
/// the reduction leaves it as it is).
void BM_WebCube(benchmark::State& state) {
    TBitmap& photo = Photo();
    const auto kind = static_cast<TDitherKind>(state.range(0));
    for (auto _ : state) {
        const auto result =
            ReduceBitmapColors(photo, TReductionMethod::WebCube216, kind, 8, nullptr);
        benchmark::DoNotOptimize(result->ScanLine(0));
    }
    ReportPixels(state);
}
BENCHMARK(BM_WebCube)
    ->ArgName("dither")
    ->DenseRange(0, 6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// The adaptive octree palette of 256 colours alone.
void BM_OctreePalette(benchmark::State& state) {
    TBitmap& photo = Photo();
    for (auto _ : state) {
        const TDIBReader reader(photo, TPixelFormat::pf24bit);
        benchmark::DoNotOptimize(BuildOctreePalette(reader, 256, 8, false));
    }
    ReportPixels(state);
}
BENCHMARK(BM_OctreePalette)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The whole octree reductions: palette, lookup and pixel loop, without dithering.
void BM_Octree(benchmark::State& state) {
    TBitmap& photo = Photo();
    const auto method = static_cast<TReductionMethod>(state.range(0));
    for (auto _ : state) {
        const auto result =
            ReduceBitmapColors(photo, method, TDitherKind::NearestColor, 8, nullptr);
        benchmark::DoNotOptimize(result->ScanLine(0));
    }
    ReportPixels(state);
}
BENCHMARK(BM_Octree)
    ->ArgName("method")
    ->Arg(static_cast<int>(TReductionMethod::OctreeAdaptive))
    ->Arg(static_cast<int>(TReductionMethod::OctreeWithStock))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
