// What the ditherer tests share: small pictures, a lookup that records what it is asked, and
// the pixel walk of colour reduction.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/DitherEngine.h"

namespace dither_test {

using Rgb = std::array<std::uint8_t, 3>;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row by row from the top
    [[nodiscard]] const Rgb& At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
};

inline Image GreyImage(const std::vector<std::vector<int>>& rows) {
    Image image;
    image.height = static_cast<int>(rows.size());
    image.width = static_cast<int>(rows.at(0).size());
    for (const auto& row : rows)
        for (const int v : row) {
            const auto b = static_cast<std::uint8_t>(v);
            image.pixels.push_back({b, b, b});
        }
    return image;
}

inline Image NoiseImage(int width, int height, std::uint32_t seed) {
    Image image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        Rgb p{};
        for (std::uint8_t& c : p) {
            seed = seed * 1664525U + 1013904223U;
            c = static_cast<std::uint8_t>(seed >> 24);
        }
        image.pixels.push_back(p);
    }
    return image;
}

/// Forwards to another lookup and keeps every colour it is asked for.
class RecordingLookup final : public TColorLookup {
  public:
    explicit RecordingLookup(TColorLookup& inner) : TColorLookup(nullptr), FInner(inner) {
        FColorCount = inner.ColorCount();
    }
    std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t& outRed, std::uint8_t& outGreen,
                              std::uint8_t& outBlue) override {
        Asked.push_back({red, green, blue});
        return FInner.NearestIndex(red, green, blue, outRed, outGreen, outBlue);
    }
    /// The red value of every colour asked, in order.
    [[nodiscard]] std::vector<int> AskedRed() const {
        std::vector<int> reds;
        for (const Rgb& c : Asked) reds.push_back(c[0]);
        return reds;
    }
    std::vector<Rgb> Asked;

  private:
    TColorLookup& FInner;
};

/// Drives a ditherer the way colour reduction does: each row from ScanColumn in ScanStep
/// direction, then AdvanceRow. Returns the indices in picture order.
inline std::vector<int> Dither(TDitherEngine& ditherer, const Image& image) {
    std::vector<int> indices(image.pixels.size(), -1);
    for (int y = 0; y < image.height; ++y) {
        for (int x = ditherer.ScanColumn(); x >= 0 && x < image.width; x = ditherer.ScanColumn()) {
            const Rgb& p = image.At(x, y);
            std::uint8_t r = 0, g = 0, b = 0;
            indices[static_cast<std::size_t>(y * image.width + x)] =
                ditherer.MapPixel(p[0], p[1], p[2], r, g, b);
        }
        ditherer.AdvanceRow();
    }
    return indices;
}

}  // namespace dither_test
