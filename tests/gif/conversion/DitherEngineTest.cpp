// Tests of the ditherers: the plain engine, the serpentine walk, the kernels of the five
// error-diffusion engines against hand-worked cases and a plain two-dimensional model, the
// clamp, the margins and the untouched buffers of an exact picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/conversion/5by3Ditherer.h"
#include "gif/conversion/BurkesDitherer.h"
#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/DitherEngine.h"
#include "gif/conversion/FloydSteinbergDitherer.h"
#include "gif/conversion/Palettes.h"
#include "gif/conversion/SteveArcheDitherer.h"
#include "tests/gif/conversion/DitherTestSupport.h"

namespace {

using namespace dither_test;

/// One share of a kernel: rows below the current one, columns ahead in the walking direction.
struct Share {
    int dy;
    int dx;
    int weight;
};
struct Kernel {
    int divisor;
    std::vector<Share> shares;
};

// The kernels as weight tables, independent of the engines' buffer rings.
const Kernel kStucki{42,
                     {{0, 1, 8},
                      {0, 2, 4},
                      {1, -2, 2},
                      {1, -1, 4},
                      {1, 0, 8},
                      {1, 1, 4},
                      {1, 2, 2},
                      {2, -2, 1},
                      {2, -1, 2},
                      {2, 0, 4},
                      {2, 1, 2},
                      {2, 2, 1}}};
const Kernel kSierra{32,
                     {{0, 1, 5},
                      {0, 2, 3},
                      {1, -2, 2},
                      {1, -1, 4},
                      {1, 0, 5},
                      {1, 1, 4},
                      {1, 2, 2},
                      {2, -1, 2},
                      {2, 0, 3},
                      {2, 1, 2}}};
const Kernel kJaJuNi{48,
                     {{0, 1, 7},
                      {0, 2, 5},
                      {1, -2, 3},
                      {1, -1, 5},
                      {1, 0, 7},
                      {1, 1, 5},
                      {1, 2, 3},
                      {2, -2, 1},
                      {2, -1, 3},
                      {2, 0, 5},
                      {2, 1, 3},
                      {2, 2, 1}}};
const Kernel kSteveArche{200,
                         {{0, 2, 32},
                          {1, -3, 12},
                          {1, -1, 26},
                          {1, 1, 30},
                          {1, 3, 16},
                          {2, -2, 12},
                          {2, 0, 26},
                          {2, 2, 12},
                          {3, -3, 5},
                          {3, -1, 12},
                          {3, 1, 12},
                          {3, 3, 5}}};
const Kernel kBurkes{
    32, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}};

int TruncatedQuotient(int a, int d) { return a >= 0 ? a / d : -(-a / d); }

/// Error diffusion written plainly over a whole-picture error array: shares outside the
/// picture are dropped, rows run in serpentine order.
std::vector<int> ModelIndices(const Image& image, const Kernel& kernel, TColorLookup& lookup) {
    const int w = image.width;
    const int h = image.height;
    std::vector<std::array<int, 3>> error(static_cast<std::size_t>(w * (h + 3)), {0, 0, 0});
    std::vector<int> indices(image.pixels.size(), -1);
    for (int y = 0; y < h; ++y) {
        const int step = y % 2 == 0 ? 1 : -1;
        for (int i = 0; i < w; ++i) {
            const int x = step > 0 ? i : w - 1 - i;
            const std::size_t at = static_cast<std::size_t>(y * w + x);
            std::array<std::uint8_t, 3> adjusted{};
            for (std::size_t c = 0; c < 3; ++c) {
                const int v = image.At(x, y)[c] +
                              TruncatedQuotient(error[at][c] + kernel.divisor / 2, kernel.divisor);
                adjusted[c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
            std::array<std::uint8_t, 3> chosen{};
            indices[at] = lookup.NearestIndex(adjusted[0], adjusted[1], adjusted[2], chosen[0],
                                              chosen[1], chosen[2]);
            for (const Share& s : kernel.shares) {
                const int tx = x + s.dx * step;
                if (tx < 0 || tx >= w) continue;
                auto& cell = error[static_cast<std::size_t>((y + s.dy) * w + tx)];
                for (std::size_t c = 0; c < 3; ++c)
                    cell[c] += s.weight * (int{adjusted[c]} - int{chosen[c]});
            }
        }
    }
    return indices;
}

using Factory = std::function<std::unique_ptr<TDitherEngine>(std::int32_t, TColorLookup&)>;

/// True when every error cell of the ditherer is 0.
using ClearCheck = std::function<bool(const TDitherEngine&)>;

template <typename Ditherer, int Rows>
bool AllRowsClear(const TDitherEngine& engine) {
    const auto& d = dynamic_cast<const Ditherer&>(engine);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < Rows; ++r)
            for (const std::int32_t cell : d.ErrorRow(c, r))
                if (cell != 0) return false;
    return true;
}

bool FloydSteinbergClear(const TDitherEngine& engine) {
    const auto& d = dynamic_cast<const TFloydSteinbergDitherer&>(engine);
    for (int c = 0; c < 3; ++c)
        for (const std::int32_t cell : d.ErrorRow(c))
            if (cell != 0) return false;
    return true;
}

template <typename Ditherer>
Factory Make() {
    return [](std::int32_t width, TColorLookup& lookup) {
        return std::make_unique<Ditherer>(width, lookup);
    };
}

struct EngineCase {
    const char* name;
    Factory make;
    ClearCheck clear;
    const Kernel* kernel;  // nullptr for Floyd-Steinberg, whose bookkeeping is its own
};

const std::vector<EngineCase>& Engines() {
    static const std::vector<EngineCase> engines = {
        {"FloydSteinberg", Make<TFloydSteinbergDitherer>(), FloydSteinbergClear, nullptr},
        {"Stucki", Make<TStuckiDitherer>(), AllRowsClear<TStuckiDitherer, 3>, &kStucki},
        {"Sierra", Make<TSierraDitherer>(), AllRowsClear<TSierraDitherer, 3>, &kSierra},
        {"JaJuNi", Make<TJaJuNiDitherer>(), AllRowsClear<TJaJuNiDitherer, 3>, &kJaJuNi},
        {"SteveArche", Make<TSteveArcheDitherer>(), AllRowsClear<TSteveArcheDitherer, 4>,
         &kSteveArche},
        {"Burkes", Make<TBurkesDitherer>(), AllRowsClear<TBurkesDitherer, 2>, &kBurkes},
    };
    return engines;
}

const EngineCase& Engine(const std::string& name) {
    for (const EngineCase& e : Engines())
        if (name == e.name) return e;
    throw std::invalid_argument(name);
}

TEST(DitherEngineTest, PlainEngineEqualsTheLookupOnEveryPixel) {
    const Image image = NoiseImage(7, 5, 3);
    const TPaletteHandle palette = MakeHalftonePalette();
    TFastColorLookup lookup(palette);
    RecordingLookup recording(lookup);
    TDitherEngine ditherer(image.width, recording);
    const std::vector<int> indices = Dither(ditherer, image);
    // Every pixel asked once, unchanged, in serpentine order; the index is the lookup's.
    TFastColorLookup fresh(palette);
    ASSERT_EQ(recording.Asked.size(), image.pixels.size());
    std::size_t n = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int i = 0; i < image.width; ++i) {
            const int x = y % 2 == 0 ? i : image.width - 1 - i;
            const Rgb& p = image.At(x, y);
            EXPECT_EQ(recording.Asked[n++], p);
            std::uint8_t r = 0, g = 0, b = 0;
            EXPECT_EQ(indices[static_cast<std::size_t>(y * image.width + x)],
                      fresh.NearestIndex(p[0], p[1], p[2], r, g, b));
        }
    }
}

TEST(DitherEngineTest, WalksRowsInAlternatingDirections) {
    TNetscapeColorLookup lookup(nullptr);
    for (const EngineCase& e : Engines()) {
        SCOPED_TRACE(e.name);
        const auto ditherer = e.make(3, lookup);
        EXPECT_EQ(ditherer->ScanColumn(), 0);
        EXPECT_EQ(ditherer->ScanStep(), 1);
        std::uint8_t r = 0, g = 0, b = 0;
        (void)ditherer->MapPixel(10, 20, 30, r, g, b);
        EXPECT_EQ(ditherer->ScanColumn(), 1);
        ditherer->AdvanceRow();
        EXPECT_EQ(ditherer->ScanColumn(), 2);
        EXPECT_EQ(ditherer->ScanStep(), -1);
        (void)ditherer->MapPixel(10, 20, 30, r, g, b);
        EXPECT_EQ(ditherer->ScanColumn(), 1);
        ditherer->AdvanceRow();
        EXPECT_EQ(ditherer->ScanColumn(), 0);
        EXPECT_EQ(ditherer->ScanStep(), 1);
    }
}

TEST(DitherEngineTest, MapPixelGivesTheChosenEntrysColour) {
    TNetscapeColorLookup lookup(nullptr);
    for (const EngineCase& e : Engines()) {
        SCOPED_TRACE(e.name);
        const auto ditherer = e.make(4, lookup);
        std::uint8_t r = 0, g = 0, b = 0;
        EXPECT_EQ(ditherer->MapPixel(128, 64, 200, r, g, b), 81);
        EXPECT_EQ((Rgb{r, g, b}), (Rgb{102, 51, 153}));
    }
}

// A colour that is exactly an entry has no error, so nothing is ever spread or written.
TEST(DitherEngineTest, PictureExactlyOnAnEntryNeverTouchesTheBuffers) {
    Image image{5, 4, std::vector<Rgb>(20, Rgb{51, 102, 153})};
    for (const EngineCase& e : Engines()) {
        SCOPED_TRACE(e.name);
        TNetscapeColorLookup lookup(nullptr);
        const auto ditherer = e.make(image.width, lookup);
        EXPECT_EQ(Dither(*ditherer, image), std::vector<int>(20, 36 * 1 + 6 * 2 + 3));
        EXPECT_TRUE(e.clear(*ditherer));
    }
}

// The ring engines agree with the plain whole-picture model on noise, over several widths
// (one pixel wide: all sideways shares fall into the margins) and two lookups.
TEST(DitherEngineTest, KernelsMatchTheWholePictureModel) {
    const TPaletteHandle palette = MakeStockColorPalette();
    for (const EngineCase& e : Engines()) {
        if (e.kernel == nullptr) continue;
        for (const int width : {1, 2, 3, 4, 7, 16}) {
            SCOPED_TRACE(std::string(e.name) + " width " + std::to_string(width));
            const Image image = NoiseImage(width, 9, static_cast<std::uint32_t>(width));
            TNetscapeColorLookup cube(nullptr);
            TNetscapeColorLookup cubeModel(nullptr);
            EXPECT_EQ(Dither(*e.make(width, cube), image),
                      ModelIndices(image, *e.kernel, cubeModel));
            TFastColorLookup stock(palette);
            TFastColorLookup stockModel(palette);
            EXPECT_EQ(Dither(*e.make(width, stock), image),
                      ModelIndices(image, *e.kernel, stockModel));
        }
    }
}

// An adjusted value above 255 is looked up as 255, and its error counts from 255. One row on
// one black entry: every error is the looked-up value itself.
TEST(DitherEngineTest, AdjustedValuesAreClampedBeforeTheLookup) {
    struct Case {
        const char* engine;
        std::vector<int> row;
        std::vector<int> asked;  // red looked up per pixel, left to right
    };
    const Case cases[] = {
        // 188 + (7 * 255 + 8) / 16 = 300 -> 255; then (7 * 255 + 8) / 16 = 112, not 137.
        {"FloydSteinberg", {255, 188, 0}, {255, 255, 112}},
        // 251 + (8 * 255 + 21) / 42 = 300 -> 255; then (4 * 255 + 8 * 255 + 21) / 42 = 73.
        {"Stucki", {255, 251, 0}, {255, 255, 73}},
        {"Sierra", {255, 255, 0}, {255, 255, 64}},  // 295 -> 255; (3 + 5) * 255 / 32
        {"JaJuNi", {255, 255, 0}, {255, 255, 64}},  // 292 -> 255; (5 + 7) * 255 / 48
        {"Burkes", {255, 255, 0}, {255, 255, 96}},  // 319 -> 255; (4 + 8) * 255 / 32
        // Only the share two ahead: 255 + 41 = 296 -> 255, then 32 * 255 / 200 = 41 again.
        {"SteveArche", {255, 255, 255, 0, 0}, {255, 255, 255, 41, 41}},
    };
    const TPaletteHandle black = CreatePalette({{0, 0, 0, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        TFastColorLookup lookup(black);
        RecordingLookup recording(lookup);
        const auto ditherer =
            Engine(c.engine).make(static_cast<std::int32_t>(c.row.size()), recording);
        (void)Dither(*ditherer, GreyImage({c.row}));
        EXPECT_EQ(recording.AskedRed(), c.asked);
    }
}

// Negative sums are divided truncating toward zero: the first pixel's error on green and blue
// is negative, and the second pixel shows which way the quotient went.
TEST(DitherEngineTest, NegativeErrorSumsTruncateTowardZero) {
    struct Case {
        const char* engine;
        Rgb second;  // the colour looked up for the second pixel
    };
    // First pixel (255, 0, 0) on the grey ramp: grey 76, errors (179, -76, -76).
    const Case cases[] = {
        {"FloydSteinberg", {178, 68, 68}},  // (7 * -76 + 8) / 16 = -32.75 -> -32
        {"Stucki", {134, 87, 87}},          // (8 * -76 + 21) / 42 = -13.98 -> -13
        {"Sierra", {128, 89, 89}},          // (5 * -76 + 16) / 32 = -11.4 -> -11
        {"JaJuNi", {126, 90, 90}},          // (7 * -76 + 24) / 48 = -10.6 -> -10
        {"Burkes", {145, 82, 82}},          // (8 * -76 + 16) / 32 = -18.5 -> -18
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        TGrayScaleLookup lookup(nullptr);
        RecordingLookup recording(lookup);
        const auto ditherer = Engine(c.engine).make(2, recording);
        Image image{2, 1, {{255, 0, 0}, {100, 100, 100}}};
        (void)Dither(*ditherer, image);
        ASSERT_EQ(recording.Asked.size(), 2U);
        EXPECT_EQ(recording.Asked[1], c.second);
    }
}

// Small grey pictures on black and white, worked through the kernel tables pixel by pixel: a
// pixel is white above 127, its error is the adjusted value minus 0 or 255, and rows alternate
// direction. The comments give, in walking order, (column,row) gathered error: value + share
// = adjusted value. For example Stucki's (1,1), walked second in row 1 from the right,
// gathers 4 * -119 from (0,0), 8 * 118 from (1,0), 4 * -120 from (2,0) and 8 * 116 from (2,1).
TEST(DitherEngineTest, HandWorkedKernelCases) {
    struct Case {
        const char* engine;
        std::vector<std::vector<int>> picture;
        std::vector<int> indices;  // picture order
        std::vector<int> asked;    // adjusted value per pixel, in walking order
    };
    const Case cases[] = {
        // (0,0) 0: 136 | (1,0) -952: 140-22=118 | (2,0) 468: 124+11=135 | (2,1) -726:
        // 132-16=116 | (1,1) 916: 110+22=132 | (0,1) -1240: 144-29=115 | (0,2) 300:
        // 124+7=131 | (1,2) -1058: 128-24=104 | (2,2) 639: 146+15=161
        {"Stucki",
         {{136, 140, 124}, {144, 110, 132}, {124, 128, 146}},
         {1, 0, 1, 0, 1, 0, 1, 0, 1},
         {136, 118, 135, 116, 132, 115, 131, 104, 161}},
        // (0,0) 0: 112 | (1,0) 560: 124+18=142 | (2,0) -229: 108-6=102 | (2,1) 282: 122+9=131
        // | (1,1) -329: 132-9=123 | (0,1) 555: 120+17=137 | (0,2) -236: 132-6=126 | (1,2)
        // 366: 150+11=161 | (2,2) -376: 128-11=117
        {"Sierra",
         {{112, 124, 108}, {120, 132, 122}, {132, 150, 128}},
         {0, 1, 0, 1, 0, 1, 0, 1, 0},
         {112, 142, 102, 131, 123, 137, 126, 161, 117}},
        // (0,0) 0: 112 | (1,0) 784: 124+16=140 | (2,0) -245: 108-4=104 | (2,1) 489:
        // 122+10=132 | (1,1) -586: 132-11=121 | (0,1) 753: 120+16=136 | (0,2) -278:
        // 132-5=127 | (1,2) 599: 150+12=162 | (2,2) -342: 128-6=122
        {"JaJuNi",
         {{112, 124, 108}, {120, 132, 122}, {132, 150, 128}},
         {0, 1, 0, 1, 0, 1, 0, 1, 0},
         {112, 140, 104, 132, 121, 136, 127, 162, 122}},
        // (0,0) 0: 134 | (1,0) -968: 136-29=107 | (2,0) 372: 126+12=138 | (2,1) -750:
        // 142-22=120 | (1,1) 864: 102+27=129 | (0,1) -1302: 130-40=90
        {"Burkes",
         {{134, 136, 126}, {130, 102, 142}},
         {1, 0, 1, 0, 1, 0},
         {134, 107, 138, 120, 129, 90}},
        // (0,0) 0: 154 | (1,0) 0: 122 | (2,0) -3232: 128-15=113 | (3,0) 3904: 120+20=140 |
        // (3,1) 1774: 134+9=143 | (2,1) 670: 114+3=117 | (1,1) -3676: 134-17=117 | (0,1)
        // 5536: 122+28=150 | (0,2) 448: 118+2=120 | (1,2) 2572: 104+13=117 | (2,2) 5248:
        // 126+26=152 | (3,2) 4000: 134+20=154 | (3,3) -1827: 134-8=126 | (2,3) 2750:
        // 124+14=138 | (1,3) 6796: 122+34=156 | (0,3) -2351: 136-11=125
        {"SteveArche",
         {{154, 122, 128, 120}, {122, 134, 114, 134}, {118, 104, 126, 134}, {136, 122, 124, 134}},
         {1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0},
         {154, 122, 113, 140, 143, 117, 117, 150, 120, 117, 152, 154, 126, 138, 156, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        const Image image = GreyImage(c.picture);
        TMonochromeLookup lookup(nullptr);
        RecordingLookup recording(lookup);
        const auto ditherer = Engine(c.engine).make(image.width, recording);
        EXPECT_EQ(Dither(*ditherer, image), c.indices);
        EXPECT_EQ(recording.AskedRed(), c.asked);
    }
}

// AdvanceColumn moves the column and nothing else: the next pixel reads the cell the cursor
// still points at and the carry of the pixel before.
TEST(DitherEngineTest, AdvanceColumnMovesOnlyTheColumn) {
    const TPaletteHandle black = CreatePalette({{0, 0, 0, 0}});
    for (const EngineCase& e : Engines()) {
        SCOPED_TRACE(e.name);
        TFastColorLookup lookup(black);
        RecordingLookup recording(lookup);
        const auto skipping = e.make(3, recording);
        std::uint8_t r = 0, g = 0, b = 0;
        (void)skipping->MapPixel(100, 100, 100, r, g, b);
        skipping->AdvanceColumn();
        EXPECT_EQ(skipping->ScanColumn(), 2);
        EXPECT_EQ(skipping->ScanStep(), 1);
        (void)skipping->MapPixel(0, 0, 0, r, g, b);
        EXPECT_EQ(skipping->ScanColumn(), 3);

        // The same as mapping the third pixel where the second would have been.
        TFastColorLookup lookup2(black);
        RecordingLookup recording2(lookup2);
        const auto plain = e.make(3, recording2);
        (void)plain->MapPixel(100, 100, 100, r, g, b);
        (void)plain->MapPixel(0, 0, 0, r, g, b);
        EXPECT_EQ(recording.Asked, recording2.Asked);
    }
}

// On the web cube a kernel ditherer walks the rest of a row at once, gathering the shares
// rather than spreading them pixel by pixel. From any column (the first pixels of a row
// taken one by one, as a caller may), the indices and, once the row is ended, every cell of
// the ring, margins included, are those of the pixel step.
template <typename Ditherer, int Rows>
void ExpectRowWalkEqualsPixelSteps(const char* name) {
    constexpr int kWidth = 23;
    constexpr int kHeight = 12;
    // Noise with saturated channels, so that clamps and exact matches occur.
    Image image = NoiseImage(kWidth, kHeight, 5);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i][i % 2] = 255;
    for (std::size_t i = 1; i < image.pixels.size(); i += 7) image.pixels[i] = {0, 51, 204};
    TNetscapeColorLookup lookup(nullptr);
    TNetscapeColorLookup lookupSteps(nullptr);
    Ditherer walked(kWidth, lookup);
    Ditherer stepped(kWidth, lookupSteps);
    std::uint8_t r = 0, g = 0, b = 0;
    for (int y = 0; y < kHeight; ++y) {
        SCOPED_TRACE(std::string(name) + " row " + std::to_string(y));
        const int taken =
            std::array{0, 1, 2, 5, kWidth - 1, kWidth}[static_cast<std::size_t>(y % 6)];
        std::vector<std::uint8_t> source(3 * kWidth);
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)  // blue, green, red
                source[static_cast<std::size_t>(3 * x + c)] =
                    image.At(x, y)[static_cast<std::size_t>(2 - c)];
        std::vector<std::uint8_t> indices(kWidth, 0);
        for (int n = 0; n < taken; ++n) {
            const int x = walked.ScanColumn();
            const Rgb& p = image.At(x, y);
            indices[static_cast<std::size_t>(x)] = walked.MapPixel(p[0], p[1], p[2], r, g, b);
        }
        walked.MapRowAs(lookup, source.data(), indices.data());
        EXPECT_TRUE(walked.ScanColumn() < 0 || walked.ScanColumn() >= kWidth);
        for (int n = 0; n < kWidth; ++n) {
            const int x = stepped.ScanColumn();
            const Rgb& p = image.At(x, y);
            ASSERT_EQ(indices[static_cast<std::size_t>(x)],
                      stepped.MapPixel(p[0], p[1], p[2], r, g, b))
                << x;
        }
        walked.AdvanceRow();
        stepped.AdvanceRow();
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < Rows; ++row) {
                const auto a = walked.ErrorRow(c, row);
                const auto e = stepped.ErrorRow(c, row);
                ASSERT_EQ(std::vector<std::int32_t>(a.begin(), a.end()),
                          std::vector<std::int32_t>(e.begin(), e.end()))
                    << "channel " << c << " ring row " << row;
            }
    }
}

TEST(DitherEngineTest, WebCubeRowWalkEqualsThePixelSteps) {
    ExpectRowWalkEqualsPixelSteps<TStuckiDitherer, 3>("Stucki");
    ExpectRowWalkEqualsPixelSteps<TSierraDitherer, 3>("Sierra");
    ExpectRowWalkEqualsPixelSteps<TJaJuNiDitherer, 3>("JaJuNi");
    ExpectRowWalkEqualsPixelSteps<TSteveArcheDitherer, 4>("SteveArche");
    ExpectRowWalkEqualsPixelSteps<TBurkesDitherer, 2>("Burkes");
}

}  // namespace
