// Tests of the best adaptive palette (TClusterQuantizer through ReduceBitmapColorsBest): exact
// colours of small pictures, error bounds worked out by hand on gradients, the same bytes on
// every run and thread count, palette sizes and every dither kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gif/conversion/ClusterQuantizer.h"
#include "gif/conversion/ColorReduction.h"
#include "platform/graphics/Bitmap.h"

namespace {

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.Name;
}

using Rgb = std::array<std::uint8_t, 3>;

std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

/// A 24-bit picture of width x height whose pixel (x, y) is color(x, y).
template <typename ColorOf>
std::unique_ptr<TBitmap> Picture(std::int32_t width, std::int32_t height, ColorOf color) {
    auto bitmap = std::make_unique<TBitmap>(width, height, TPixelFormat::pf24bit);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const Rgb c = color(x, y);
            row[3 * x] = c[2];  // blue, green, red
            row[3 * x + 1] = c[1];
            row[3 * x + 2] = c[0];
        }
    }
    return bitmap;
}

/// A photo-like picture: smooth shapes, a few hard edges and noise from a fixed generator.
std::unique_ptr<TBitmap> NoisyPhoto(std::int32_t width, std::int32_t height) {
    std::uint32_t seed = 12345;
    return Picture(width, height, [&](std::int32_t x, std::int32_t y) {
        seed = seed * 1664525U + 1013904223U;
        const int noise = static_cast<int>(seed >> 28) - 8;
        const int edge = (x * x + y * y < width * height / 2) ? 60 : 0;
        return Rgb{
            Byte(std::clamp(x * 200 / width + edge + noise, 0, 255)),
            Byte(std::clamp(y * 180 / height + noise / 2, 0, 255)),
            Byte(std::clamp(((x + y) * 120 / (width + height)) + 100 - edge + noise, 0, 255))};
    });
}

Rgb SourceColor(const TBitmap& source, std::int32_t x, std::int32_t y) {
    const std::uint8_t* px = source.ScanLine(y) + 3 * x;
    return {px[2], px[1], px[0]};
}

Rgb ResultColor(const TBitmap& result, std::int32_t x, std::int32_t y) {
    const TPaletteEntry& e = result.ColorTable().at(result.ScanLine(y)[x]);
    return {e.peRed, e.peGreen, e.peBlue};
}

/// The mean squared error per channel of result against source, in 8-bit units.
double MeanSquaredError(const TBitmap& source, const TBitmap& result) {
    double sum = 0;
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        for (std::int32_t x = 0; x < source.Width(); ++x) {
            const Rgb a = SourceColor(source, x, y);
            const Rgb b = ResultColor(result, x, y);
            for (std::size_t c = 0; c < 3; ++c) sum += (a[c] - b[c]) * (a[c] - b[c]);
        }
    }
    return sum / (3.0 * source.Width() * source.Height());
}

/// The 8-bit result of the best reduction of a copy of source.
std::unique_ptr<TBitmap> Best(const TBitmap& source, std::int32_t paletteBits,
                              TDitherKind dither = TDitherKind::NearestColor,
                              std::size_t threads = 4) {
    TBitmap work;
    work.Assign(&source);
    return ReduceBitmapColorsBest(work, dither, paletteBits, threads);
}

struct TKnownColorsCase {
    std::string Name;
    int Colors;
    std::int32_t PaletteBits;
};

class KnownColorsTest : public testing::TestWithParam<TKnownColorsCase> {};

// A picture of k distinct colours with room for k in the palette gets exactly those colours,
// in colour order, and every pixel its own.
TEST_P(KnownColorsTest, KeepsEveryColourExactly) {
    const TKnownColorsCase& param = GetParam();
    const int k = param.Colors;
    // Colours spread over the cube, several in one histogram bin (the low bits differ), each
    // used by runs of different lengths.
    const auto colorOf = [k](int i) {
        return Rgb{Byte(i * 37 % 256), Byte(i * 11 / 3), Byte(255 - (i % 4) - 4 * (i % 7))};
    };
    std::set<Rgb> distinct;
    for (int i = 0; i < k; ++i) distinct.insert(colorOf(i));
    ASSERT_EQ(distinct.size(), static_cast<std::size_t>(k));
    const auto source = Picture(97, 61, [&](std::int32_t x, std::int32_t y) {
        return colorOf((x / (1 + y % 3) + 7 * y) % k);
    });
    const auto result = Best(*source, param.PaletteBits);
    ASSERT_EQ(result->PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(result->ColorTable().size(), 256u);
    std::vector<Rgb> table;
    for (const TPaletteEntry& e : result->ColorTable())
        table.push_back({e.peRed, e.peGreen, e.peBlue});
    EXPECT_EQ(std::vector<Rgb>(table.begin(), table.begin() + k),
              std::vector<Rgb>(distinct.begin(), distinct.end()));
    for (std::size_t i = static_cast<std::size_t>(k); i < table.size(); ++i)
        EXPECT_EQ(table[i], (Rgb{0, 0, 0})) << i;
    for (std::int32_t y = 0; y < source->Height(); ++y)
        for (std::int32_t x = 0; x < source->Width(); ++x)
            ASSERT_EQ(ResultColor(*result, x, y), SourceColor(*source, x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Pictures, KnownColorsTest,
                         testing::Values(TKnownColorsCase{"OneColour", 1, 1},
                                         TKnownColorsCase{"TwoColoursInOneBit", 2, 1},
                                         TKnownColorsCase{"SixteenInFourBits", 16, 4},
                                         TKnownColorsCase{"SeventeenOfTheFull", 17, 8},
                                         TKnownColorsCase{"AllButOne", 255, 8},
                                         TKnownColorsCase{"TheFullPalette", 256, 8}),
                         CaseName<TKnownColorsCase>);

struct TGradientCase {
    std::string Name;
    std::int32_t Width;
    std::int32_t Height;
    Rgb (*ColorOf)(std::int32_t x, std::int32_t y);
    std::int32_t PaletteBits;
    double Bound;
};

class GradientTest : public testing::TestWithParam<TGradientCase> {};

// The bounds, worked out by hand: a channel uniform over n consecutive values has, about their
// mean, a squared error of (n^2 - 1) / 12 a pixel; the mean of n consecutive integers with n
// even lies half-way between two, so the entry, an integer, adds at most 0.5^2 = 0.25. Cutting
// every ramp into equal runs is a palette within reach of the cut alone, and k-means passes
// never increase the error, so each bound holds with that palette:
// - grey ramp 0..255 in 16 colours: runs of 16 values on all three channels alike:
//   (16^2 - 1) / 12 + 0.25 = 21.5;
// - the same in 64 colours: runs of 4, (4^2 - 1) / 12 + 0.25 = 1.5;
// - red 0..255 across and green 0..255 down in 256 colours: a 16 x 16 grid of 16-value runs on
//   red and green, blue exact: (21.5 + 21.5 + 0) / 3 = 14.33;
// - red 0..255 across in 2 colours: two runs of 128 on red only:
//   ((128^2 - 1) / 12 + 0.25) / 3 = 455.17.
TEST_P(GradientTest, ErrorStaysWithinTheEqualRunsBound) {
    const TGradientCase& param = GetParam();
    const auto source = Picture(param.Width, param.Height, param.ColorOf);
    const auto result = Best(*source, param.PaletteBits);
    std::set<std::uint8_t> used;
    for (std::int32_t y = 0; y < result->Height(); ++y)
        for (std::int32_t x = 0; x < result->Width(); ++x) used.insert(result->ScanLine(y)[x]);
    // Every entry is used: the cut's grid holds only 32 greys, the farthest points fill up.
    EXPECT_EQ(used.size(), std::size_t{1} << param.PaletteBits);
    EXPECT_LE(MeanSquaredError(*source, *result), param.Bound);
}

INSTANTIATE_TEST_SUITE_P(Ramps, GradientTest,
                         testing::Values(TGradientCase{"GreyRampInSixteen", 256, 8,
                                                       [](std::int32_t x, std::int32_t) {
                                                           return Rgb{Byte(x), Byte(x), Byte(x)};
                                                       },
                                                       4, 21.5},
                                         TGradientCase{"GreyRampInSixtyFour", 256, 8,
                                                       [](std::int32_t x, std::int32_t) {
                                                           return Rgb{Byte(x), Byte(x), Byte(x)};
                                                       },
                                                       6, 1.5},
                                         TGradientCase{"RedGreenSquareIn256", 256, 256,
                                                       [](std::int32_t x, std::int32_t y) {
                                                           return Rgb{Byte(x), Byte(y), 40};
                                                       },
                                                       8, 14.34},
                                         TGradientCase{"RedRampInTwo", 256, 4,
                                                       [](std::int32_t x, std::int32_t) {
                                                           return Rgb{Byte(x), 0, 0};
                                                       },
                                                       1, 455.17}),
                         CaseName<TGradientCase>);

bool SameBitmap(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.ColorTable() != b.ColorTable())
        return false;
    for (std::int32_t y = 0; y < a.Height(); ++y)
        if (!std::equal(a.ScanLine(y), a.ScanLine(y) + a.Width(), b.ScanLine(y))) return false;
    return true;
}

// The threads share rows, bins and histogram parts in whatever order they come free; only
// integer sums combine their work, so every count gives the bytes of one thread, run after run.
TEST(ClusterQuantizerTest, SameBytesOnEveryRunAndThreadCount) {
    // 640 x 410 pixels: several row bands and bin tasks to share out.
    const auto source = NoisyPhoto(640, 410);
    for (const TDitherKind dither : {TDitherKind::NearestColor, TDitherKind::FloydSteinberg}) {
        SCOPED_TRACE(static_cast<int>(dither));
        const auto reference = Best(*source, 8, dither, 1);
        for (const std::size_t threads :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}, std::size_t{16}}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(SameBitmap(*reference, *Best(*source, 8, dither, threads)));
        }
    }
}

// Without dithering the entries move to the rounded means of their pixels after the mapping,
// which can only lower the error.
TEST(ClusterQuantizerTest, EntriesSitAtTheMeansOfTheirPixels) {
    const auto source = NoisyPhoto(200, 150);
    const auto result = Best(*source, 6);
    std::array<std::array<std::int64_t, 4>, 256> sums{};
    for (std::int32_t y = 0; y < source->Height(); ++y) {
        for (std::int32_t x = 0; x < source->Width(); ++x) {
            const Rgb c = SourceColor(*source, x, y);
            auto& s = sums[result->ScanLine(y)[x]];
            for (std::size_t ch = 0; ch < 3; ++ch) s[ch] += c[ch];
            s[3] += 1;
        }
    }
    int used = 0;
    for (std::size_t k = 0; k < sums.size(); ++k) {
        if (sums[k][3] == 0) continue;
        ++used;
        const TPaletteEntry& e = result->ColorTable()[k];
        const Rgb entry = {e.peRed, e.peGreen, e.peBlue};
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const double mean = static_cast<double>(sums[k][ch]) / static_cast<double>(sums[k][3]);
            EXPECT_LE(std::abs(entry[ch] - mean), 0.5) << k << " " << ch;
        }
    }
    EXPECT_GT(used, 32);
    EXPECT_LE(used, 64);
}

// Each dither kind maps through the fitted entries: no index past the palette, and the error
// of a dithered picture stays in the range of the undithered one.
TEST(ClusterQuantizerTest, EveryDitherKindUsesTheFittedPalette) {
    const auto source = NoisyPhoto(120, 90);
    const double plain = MeanSquaredError(*source, *Best(*source, 4));
    for (int kind = 1; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        const auto result = Best(*source, 4, static_cast<TDitherKind>(kind));
        ASSERT_EQ(result->PixelFormat(), TPixelFormat::pf8bit);
        for (std::int32_t y = 0; y < result->Height(); ++y)
            for (std::int32_t x = 0; x < result->Width(); ++x)
                ASSERT_LT(result->ScanLine(y)[x], 16) << x << "," << y;
        EXPECT_LT(MeanSquaredError(*source, *result), 4 * plain);
    }
}

// As ReduceBitmapColors refuses them: a dither kind past Burkes gives an empty bitmap.
TEST(ClusterQuantizerTest, UnknownDitherKindGivesAnEmptyBitmap) {
    const auto source = NoisyPhoto(8, 8);
    EXPECT_TRUE(Best(*source, 8, static_cast<TDitherKind>(7))->Empty());
}

// The error against the octree's on a photo-like picture: the fitted palette is the better one.
TEST(ClusterQuantizerTest, FitsBetterThanTheOctree) {
    const auto source = NoisyPhoto(300, 200);
    TBitmap work;
    work.Assign(source.get());
    const auto octree = ReduceBitmapColors(work, TReductionMethod::OctreeAdaptive,
                                           TDitherKind::NearestColor, 8, nullptr);
    EXPECT_LT(MeanSquaredError(*source, *Best(*source, 8)), MeanSquaredError(*source, *octree));
}

}  // namespace
