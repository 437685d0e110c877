// Frame rendering speed: FrameBitmap of a 6000 x 4000 frame, plain and dithered to the web
// cube, beside Qt converting the same indices from Format_Indexed8 to RGB32, in megapixels
// per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFImage.h"

#ifdef PARCELLON_BENCH_QT
#include <QImage>
#endif

namespace {

// Times how fast palette indices become a displayable bitmap. Indices and Colors generate the same
// input on every call; Document wraps it in a one-frame GIF image for Render, while the optional
// Qt benchmark loads it into a QImage. Input is built before the timed loop in each case, so only
// the conversion is measured. The results share one unit, megapixels per second, and can be
// compared directly.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kMegapixels = kWidth * static_cast<double>(kHeight) / 1e6;

// 256 colours and indices that change like a photograph's: smooth runs with some noise.
std::vector<std::uint8_t> Indices() {
    // The cast comes before the multiplication, so the size is computed in std::size_t.
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(kWidth) * kHeight);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            // The base steps by one every 24 columns and every 16 rows: x = 48, y = 32 gives 2 + 2
            // = 4.
            const auto base = static_cast<std::uint32_t>((x / 24 + y / 16) % 256);
            // Bits 16 and 17 of the generator add 0 to 3. The sum may pass 255 and wraps in the
            // byte, so 254 + 3 is stored as 1, still a valid index into 256 colours.
            indices[static_cast<std::size_t>(y * kWidth + x)] =
                static_cast<std::uint8_t>(base + ((noise >> 16) & 3u));
        }
    return indices;
}

std::vector<TGIFColor> Colors() {
    std::vector<TGIFColor> colors;
    // Red equals the index, so no two entries are alike. Blue jumps about instead of rising
    // evenly: i = 6 gives 222, i = 7 gives 259 % 256 = 3.
    for (int i = 0; i < 256; ++i)
        colors.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>((i * 37) % 256)});
    return colors;
}

std::unique_ptr<TGIFImage> Document(TRenderOptions options) {
    auto image = std::make_unique<TGIFImage>();
    image->SetRenderOptions(options);
    auto frame = std::make_unique<TGIFSubImage>(image.get());
    // The copy below writes 24,000,000 indices through PixelIndices, so the frame needs its full
    // size first.
    frame->SetFrameRect(0, 0, kWidth, kHeight);
    const std::vector<std::uint8_t> indices = Indices();
    std::copy(indices.begin(), indices.end(), frame->PixelIndices());
    const std::vector<TGIFColor> colors = Colors();
    frame->LocalColors().LoadFromTriples(colors.data(), 256);
    // Ownership of the frame passes to the image here; the local pointer is empty afterwards, so
    // the frame must be filled before this step.
    image->AddFrame(std::move(frame));
    return image;
}

void Render(benchmark::State& state, TRenderOptions options) {
    const std::unique_ptr<TGIFImage> image = Document(options);
    TGIFSubImage& frame = *image->Frames().FrameAt(0);
    for (auto _ : state) {
        // Dropping the bitmap left by the previous iteration makes FrameBitmap render again;
        // otherwise the loop could time no more than handing out a finished bitmap.
        frame.FreeCachedBitmap();
        benchmark::DoNotOptimize(frame.FrameBitmap());
    }
    // kIsRate divides by the elapsed time only, so the pixel count must already include the
    // iterations: 10 iterations in 0.5 s give 240 / 0.5 = 480.
    state.counters["Mpx/s"] = benchmark::Counter(
        kMegapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameBitmapPlain(benchmark::State& state) { Render(state, 0); }
// Real time makes the rate follow the wall clock instead of the main thread's CPU time, which
// would leave out work done on other threads.
BENCHMARK(BM_FrameBitmapPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameBitmapDithered(benchmark::State& state) {
    // The web palette without its "only on palette displays" condition.
    Render(state, RenderOption::PaintWebPalette);
}
BENCHMARK(BM_FrameBitmapDithered)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef PARCELLON_BENCH_QT
void BM_QtIndexed8ToRGB32(benchmark::State& state) {
    QImage indexed(kWidth, kHeight, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (const TGIFColor& c : Colors()) table.push_back(qRgb(c.Red, c.Green, c.Blue));
    indexed.setColorTable(table);
    const std::vector<std::uint8_t> indices = Indices();
    // Rows are copied one at a time because QImage aligns its scan lines to 4 bytes; a width that
    // is not a multiple of 4 would leave padding between them.
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(y) * kWidth, kWidth,
                    indexed.scanLine(y));
    for (auto _ : state) {
        const QImage converted = indexed.convertToFormat(QImage::Format_RGB32);
        // constBits reads the pixels without detaching, so no extra copy enters the timing.
        benchmark::DoNotOptimize(converted.constBits());
    }
    state.counters["Mpx/s"] = benchmark::Counter(
        kMegapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QtIndexed8ToRGB32)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
