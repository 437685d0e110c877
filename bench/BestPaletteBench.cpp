// The best adaptive palette on the 6000 x 4000 benchmark photograph beside the adaptive octree,
// in one run: time of the whole reduction (palette and mapping) and the mean squared error per
// channel of the result against the photograph (8-bit units).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchPhoto.h"
#include "gif/conversion/ColorReduction.h"

namespace {

TBitmap& Photo() {
    static const std::unique_ptr<TBitmap> photo = bench::MakePhoto();
    return *photo;
}

double MeanSquaredError(const TBitmap& source, const TBitmap& result) {
    double sum = 0;
    const std::vector<TPaletteEntry>& table = result.ColorTable();
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        const std::uint8_t* px = source.ScanLine(y);
        const std::uint8_t* index = result.ScanLine(y);
        for (std::int32_t x = 0; x < source.Width(); ++x, px += 3) {
            const TPaletteEntry& e = table[index[x]];
            const int db = px[0] - e.peBlue;
            const int dg = px[1] - e.peGreen;
            const int dr = px[2] - e.peRed;
            sum += db * db + dg * dg + dr * dr;
        }
    }
    return sum / (3.0 * source.Width() * source.Height());
}

void Report(benchmark::State& state, const TBitmap& result) {
    state.counters["MPixel/s"] =
        benchmark::Counter(static_cast<double>(bench::kPhotoWidth) * bench::kPhotoHeight / 1e6,
                           benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MSE"] = MeanSquaredError(Photo(), result);
}

/// ReduceBitmapColorsBest with 256 colours, undithered, on range(0) threads (0: every core).
void BM_BestPalette(benchmark::State& state) {
    TBitmap& photo = Photo();
    std::size_t threads = static_cast<std::size_t>(state.range(0));
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    std::unique_ptr<TBitmap> result;
    for (auto _ : state) {
        result = ReduceBitmapColorsBest(photo, TDitherKind::NearestColor, 8, threads);
        benchmark::DoNotOptimize(result->ScanLine(0));
    }
    Report(state, *result);
}
BENCHMARK(BM_BestPalette)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// The adaptive octree of 256 colours with its lookup, undithered: the speed to match.
void BM_OctreeAdaptive(benchmark::State& state) {
    TBitmap& photo = Photo();
    std::unique_ptr<TBitmap> result;
    for (auto _ : state) {
        result = ReduceBitmapColors(photo, TReductionMethod::OctreeAdaptive,
                                    TDitherKind::NearestColor, 8, nullptr);
        benchmark::DoNotOptimize(result->ScanLine(0));
    }
    Report(state, *result);
}
BENCHMARK(BM_OctreeAdaptive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
