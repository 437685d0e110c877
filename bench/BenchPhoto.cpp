// The benchmark photograph: harvesters.gif through the codec's reader, enlarged and noised.
#include "bench/BenchPhoto.h"

#include <algorithm>
#include <array>
#include <vector>

#include "gif/GIFImage.h"

namespace bench {

// Decodes the first frame of harvesters.gif into a flat table of RGB triples, then fills the new
// bitmap by blending the four nearest source pixels and adding a small pseudo-random offset to
// each channel. Positions and weights are integers in 1/256 steps, so the fixed seed and the loop
// order alone settle the noise. TestDataDir gives the folder the photograph is read from.
std::string TestDataDir() { return PARCELLON_TESTDATA_DIR; }

std::unique_ptr<TBitmap> MakePhoto(std::int32_t width, std::int32_t height) {
    TGIFImage gif;
    gif.LoadFromFile(TestDataDir() + "/gif/harvesters.gif");
    TGIFSubImage& frame = *gif.Frames().FrameAt(0);
    const std::int32_t sw = frame.FrameWidth();
    const std::int32_t sh = frame.FrameHeight();
    TGIFColorMap& colors = frame.ActiveColors();
    // Resolving the palette once here keeps lookups out of the scaling loop. Source pixel (x, y)
    // sits at y * sw + x.
    std::vector<std::array<int, 3>> source(static_cast<std::size_t>(sw) *
                                           static_cast<std::size_t>(sh));
    const std::uint8_t* indices = frame.PixelIndices();
    for (std::size_t i = 0; i < source.size(); ++i) {
        const TColor c = colors.ColorAt(indices[i]);
        source[i] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    }
    auto photo = std::make_unique<TBitmap>(width, height, TPixelFormat::pf24bit);
    std::uint32_t seed = 20240601;
    // Source positions of pixel centres in 1/256 of a source pixel.
    auto position = [](std::int32_t i, std::int32_t to, std::int32_t from) {
        // The 128 taken off is half a source pixel, which lines up centres rather than edges.
        // Enlarging 100 to 400, i = 2 gives 5 * 100 * 256 / 800 - 128 = 32, an eighth of a pixel
        // past centre 0; i = 0 gives -96, which the clamp raises to 0.
        const std::int64_t p =
            ((2 * std::int64_t{i} + 1) * from * 256) / (2 * std::int64_t{to}) - 128;
        return std::clamp<std::int64_t>(p, 0, (std::int64_t{from} - 1) * 256);
    };
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int64_t py = position(y, height, sh);
        const auto y0 = static_cast<std::size_t>(py >> 8);
        // On the last source row there is no row below, so the row is blended with itself instead
        // of reading past the table.
        const std::size_t y1 = std::min<std::size_t>(y0 + 1, static_cast<std::size_t>(sh) - 1);
        const int fy = static_cast<int>(py & 255);
        std::uint8_t* row = photo->ScanLine(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int64_t px = position(x, width, sw);
            const auto x0 = static_cast<std::size_t>(px >> 8);
            const std::size_t x1 = std::min<std::size_t>(x0 + 1, static_cast<std::size_t>(sw) - 1);
            const int fx = static_cast<int>(px & 255);
            const std::size_t stride = static_cast<std::size_t>(sw);
            const auto& a = source[y0 * stride + x0];
            const auto& b = source[y0 * stride + x1];
            const auto& c = source[y1 * stride + x0];
            const auto& d = source[y1 * stride + x1];
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const int top = a[ch] * (256 - fx) + b[ch] * fx;
                const int bottom = c[ch] * (256 - fx) + d[ch] * fx;
                // The generator steps once per channel, so the three channels get different noise.
                // Changing the loop order or skipping a step changes every later pixel.
                seed = seed * 1664525U + 1013904223U;
                const int noise = static_cast<int>(seed >> 29) - 4;  // -4..3
                // Two blends by 256 scale the value by 65536; adding 32768 before the shift rounds
                // to nearest. The noise can then leave the byte range, for example 254 + 3 = 257,
                // hence the clamp when storing.
                const int v = ((top * (256 - fy) + bottom * fy + 32768) >> 16) + noise;
                // Device-independent rows are blue, green, red.
                row[3 * x + 2 - static_cast<std::int32_t>(ch)] =
                    static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return photo;
}

}  // namespace bench
