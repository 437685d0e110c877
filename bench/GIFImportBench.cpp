// Importing a 6000 x 4000 24-bit picture into a GIF document under the default settings (web
// cube, no dithering), beside the memory floor of reading every pixel and writing one byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/conversion/ColorReduction.h"

namespace {

constexpr std::int32_t kWidth = 6000;
constexpr std::int32_t kHeight = 4000;

/// The shared picture: a smooth gradient with noise, so colours change from pixel to pixel.
const TBitmap& Picture() {
    static const std::unique_ptr<TBitmap> picture = [] {
        auto bitmap = std::make_unique<TBitmap>(kWidth, kHeight, TPixelFormat::pf24bit);
        std::uint32_t seed = 12345;
        for (std::int32_t y = 0; y < kHeight; ++y) {
            std::uint8_t* row = bitmap->ScanLine(y);
            for (std::int32_t x = 0; x < kWidth; ++x) {
                seed = seed * 1664525U + 1013904223U;
                const std::uint32_t noise = seed >> 27;
                row[3 * x] = static_cast<std::uint8_t>(
                    (static_cast<std::uint32_t>(x * 255 / kWidth) + noise) & 0xFF);
                row[3 * x + 1] = static_cast<std::uint8_t>(
                    (static_cast<std::uint32_t>(y * 255 / kHeight) + noise) & 0xFF);
                row[3 * x + 2] =
                    static_cast<std::uint8_t>((static_cast<std::uint32_t>(x + y) & 0xFFU) ^ noise);
            }
        }
        return bitmap;
    }();
    return *picture;
}

void ReportPixels(benchmark::State& state) {
    state.counters["MPixel/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

/// The tile export's path: a new document, Assign of the bitmap.
void BM_AssignWebCube(benchmark::State& state) {
    const TBitmap& picture = Picture();
    for (auto _ : state) {
        TGIFImage image;
        image.Assign(&picture);
        benchmark::DoNotOptimize(image.Frames().FrameAt(0)->PixelIndices());
    }
    ReportPixels(state);
}
BENCHMARK(BM_AssignWebCube)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The same picture held in 32 bits per pixel (converted to 24 bits on the way).
void BM_AssignWebCube32(benchmark::State& state) {
    static const std::unique_ptr<TBitmap> picture = [] {
        auto bitmap = std::make_unique<TBitmap>(kWidth, kHeight, TPixelFormat::pf32bit);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            const std::uint8_t* from = Picture().ScanLine(y);
            std::uint8_t* to = bitmap->ScanLine(y);
            for (std::int32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) to[4 * x + c] = from[3 * x + c];
        }
        return bitmap;
    }();
    for (auto _ : state) {
        TGIFImage image;
        image.Assign(picture.get());
        benchmark::DoNotOptimize(image.Frames().FrameAt(0)->PixelIndices());
    }
    ReportPixels(state);
}
BENCHMARK(BM_AssignWebCube32)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The reduction alone (the 8-bit bitmap it returns).
void BM_ReduceWebCube(benchmark::State& state) {
    TBitmap picture;
    picture.Assign(&Picture());
    for (auto _ : state) {
        auto reduced = ReduceBitmapColors(picture, TReductionMethod::WebCube216,
                                          TDitherKind::NearestColor, 8, nullptr);
        benchmark::DoNotOptimize(reduced->Pixels().data());
    }
    ReportPixels(state);
}
BENCHMARK(BM_ReduceWebCube)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The floor: read the three bytes of every pixel and write one byte, into a fresh buffer.
void BM_Floor(benchmark::State& state) {
    const TBitmap& picture = Picture();
    for (auto _ : state) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            const std::uint8_t* row = picture.ScanLine(y);
            std::uint8_t* target = out.data() + static_cast<std::size_t>(y) * kWidth;
            for (std::int32_t x = 0; x < kWidth; ++x)
                target[x] = static_cast<std::uint8_t>(row[3 * x] ^ row[3 * x + 1] ^ row[3 * x + 2]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    ReportPixels(state);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
