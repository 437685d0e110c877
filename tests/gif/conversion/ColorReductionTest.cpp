// Tests of colour reduction: the default web-cube path, the other methods, unusable requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif/conversion/5by3Ditherer.h"
#include "gif/conversion/BurkesDitherer.h"
#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/ColorReduction.h"
#include "gif/conversion/FloydSteinbergDitherer.h"
#include "gif/conversion/Palettes.h"
#include "gif/conversion/SteveArcheDitherer.h"
#include "platform/core/Types.h"

namespace {

/// A 24-bit bitmap of one row with the given colours.
std::unique_ptr<TBitmap> RowBitmap(const std::vector<TColor>& colors) {
    auto bitmap = std::make_unique<TBitmap>(static_cast<std::int32_t>(colors.size()), 1,
                                            TPixelFormat::pf24bit);
    for (std::size_t x = 0; x < colors.size(); ++x)
        bitmap->SetPixelColor(static_cast<std::int32_t>(x), 0, colors[x]);
    return bitmap;
}

// Reads one byte per pixel, so the bitmap must be in 8-bit format with at least one row. The range
// stops at Width(), which leaves out any padding bytes at the end of the scan line. Indices are
// widened to int so that a failed comparison prints numbers rather than characters.
std::vector<int> RowIndices(const TBitmap& bitmap) {
    const std::uint8_t* row = bitmap.ScanLine(0);
    return std::vector<int>(row, row + bitmap.Width());
}

// A dither kind and a ditherer of its own to drive directly on a lookup.
struct TDithererCase {
    const char* name;
    TDitherKind kind;
    // The lookup is taken by reference, so whoever calls make must keep that lookup alive for as
    // long as the ditherer is used.
    std::function<std::unique_ptr<TDitherEngine>(std::int32_t, TColorLookup&)> make;
};

// Turns a ditherer type into a plain function with one common signature, so different types can
// sit in the same case table and be constructed later, once width and lookup are known.
template <typename Ditherer>
std::unique_ptr<TDitherEngine> MakeDitherer(std::int32_t width, TColorLookup& lookup) {
    return std::make_unique<Ditherer>(width, lookup);
}

// The five error-diffusion kernels besides Floyd-Steinberg.
const std::vector<TDithererCase>& KernelCases() {
    // The table is built on the first call and then reused; returning a reference is sound because
    // a function-local static lives until the program ends.
    static const std::vector<TDithererCase> cases = {
        {"Stucki", TDitherKind::Stucki, MakeDitherer<TStuckiDitherer>},
        {"Sierra", TDitherKind::Sierra, MakeDitherer<TSierraDitherer>},
        {"JarvisJudiceNinke", TDitherKind::JarvisJudiceNinke, MakeDitherer<TJaJuNiDitherer>},
        {"StevensonArce", TDitherKind::StevensonArce, MakeDitherer<TSteveArcheDitherer>},
        {"Burkes", TDitherKind::Burkes, MakeDitherer<TBurkesDitherer>},
    };
    return cases;
}

// Walks ditherer over source in its own serpentine order and expects result's index at every
// pixel it maps.
void ExpectDitheredAs(const TBitmap& source, const TBitmap& result, TDitherEngine& ditherer) {
    // The ditherer must be freshly made for the source's width, since its direction and any error
    // it carries have to start at row 0. The source must still hold the pixels that were reduced
    // to give result.
    for (int y = 0; y < source.Height(); ++y) {
        // MapPixel itself moves the scan column, so the loop has no step of its own. A row walked
        // rightwards ends when the column reaches the width, one walked leftwards when it falls to
        // -1; both bounds are therefore tested.
        for (int x = ditherer.ScanColumn(); x >= 0 && x < source.Width();
             x = ditherer.ScanColumn()) {
            const TColor color = source.GetPixelColor(x, y);
            // MapPixel also hands back the colour of the chosen entry here; only the index is
            // compared.
            std::uint8_t r = 0, g = 0, b = 0;
            const std::uint8_t index =
                ditherer.MapPixel(GetRValue(color), GetGValue(color), GetBValue(color), r, g, b);
            // A fatal assertion leaves just this helper, not the test that called it, so a
            // caller's loop goes on with its next case. Stopping at the first difference helps
            // with error diffusion, where one wrong pixel can alter many that follow.
            ASSERT_EQ(result.ScanLine(y)[x], index) << x << "," << y;
        }
        // Must follow each finished row: it reverses the walk and puts the column at the near end
        // of the next row. Without it the column would stay outside the picture and the remaining
        // rows would be skipped unchecked.
        ditherer.AdvanceRow();
    }
}

}  // namespace

TEST(ColorReductionTest, DefaultsMapToTheWebCube) {
    // The index is 36 * red level + 6 * green level + blue level. For (128, 64, 200) the levels
    // are 2, 1 and 3, giving 72 + 6 + 3 = 81; white gives 180 + 30 + 5 = 215. The greys 47 and 48
    // lie on either side of the first level boundary, so they give 0 and 36 + 6 + 1 = 43.
    auto source = RowBitmap({RGBColor(255, 255, 255), RGBColor(0, 0, 0), RGBColor(47, 47, 47),
                             RGBColor(48, 48, 48), RGBColor(255, 0, 0), RGBColor(128, 64, 200)});
    const auto result = ReduceBitmapColors(*source, TReductionMethod::WebCube216,
                                           TDitherKind::NearestColor, 8, nullptr);
    ASSERT_EQ(result->PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(result->Width(), 6);
    EXPECT_EQ(RowIndices(*result), (std::vector<int>{215, 0, 0, 43, 180, 81}));
    const auto& table = result->ColorTable();
    // Fatal, because the loop below reads entries up to 255.
    ASSERT_EQ(table.size(), 256U);
    for (std::size_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // Undoes the index formula: red is i / 36, green is (i / 6) % 6 and blue is i % 6, each
        // times 51. Entry 81 gives 2, 1 and 3, so (102, 51, 153). The 216 cube colours leave 40
        // entries at the end, which are expected to be black.
        const TPaletteEntry expected =
            i < 216 ? TPaletteEntry{static_cast<std::uint8_t>(51 * (i / 36)),
                                    static_cast<std::uint8_t>(51 * ((i / 6) % 6)),
                                    static_cast<std::uint8_t>(51 * (i % 6)), 0}
                    : TPaletteEntry{0, 0, 0, 0};
        EXPECT_EQ(table[i].peRed, expected.peRed);
        EXPECT_EQ(table[i].peGreen, expected.peGreen);
        EXPECT_EQ(table[i].peBlue, expected.peBlue);
    }
}

TEST(ColorReductionTest, EveryWebCubeLevelBoundary) {
    // Levels: 0..47, 48..98, 99..149, 150..200, 201..251, 252..255.
    const int bounds[][2] = {{0, 0},   {47, 0},  {48, 1},  {98, 1},  {99, 2},  {149, 2},
                             {150, 3}, {200, 3}, {201, 4}, {251, 4}, {252, 5}, {255, 5}};
    std::vector<TColor> colors;
    // The tested value goes into blue with red and green at 0. Blue has weight 1 in the index, so
    // the index is the level itself and can be compared with the second column of bounds directly.
    for (const auto& b : bounds) colors.push_back(RGBColor(0, 0, static_cast<std::uint8_t>(b[0])));
    auto source = RowBitmap(colors);
    const auto result = ReduceBitmapColors(*source, TReductionMethod::WebCube216,
                                           TDitherKind::NearestColor, 8, nullptr);
    const std::vector<int> indices = RowIndices(*result);
    for (std::size_t i = 0; i < std::size(bounds); ++i) {
        SCOPED_TRACE(bounds[i][0]);
        EXPECT_EQ(indices[i], bounds[i][1]);
    }
}

TEST(ColorReductionTest, LargeWebCubePictureMapsEveryRowByTheFormula) {
    // Large enough to be mapped in bands on several threads, with an odd height so the bands
    // differ in size; every pixel must still get the level formula's index in its own row.
    constexpr std::int32_t kWidth = 1531;
    constexpr std::int32_t kHeight = 2053;
    TBitmap source(kWidth, kHeight, TPixelFormat::pf24bit);
    // A fixed start value makes the picture the same on every run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        std::uint8_t* row = source.ScanLine(y);
        // Fills bytes rather than pixels: 3 * kWidth covers the colour bytes of a row and leaves
        // any padding after them alone.
        for (std::int32_t i = 0; i < 3 * kWidth; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The byte is
            // taken from the top because the low bits of such a generator repeat after short
            // periods.
            state = state * 1664525u + 1013904223u;
            row[i] = static_cast<std::uint8_t>(state >> 24);
        }
    }
    const auto result = ReduceBitmapColors(source, TReductionMethod::WebCube216,
                                           TDitherKind::NearestColor, 8, nullptr);
    ASSERT_EQ(result->Width(), kWidth);
    ASSERT_EQ(result->Height(), kHeight);
    // Differences are counted and checked once at the end; an expectation per pixel could print
    // millions of messages for this picture of 3,143,143 pixels.
    std::int64_t wrong = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        const std::uint8_t* in = source.ScanLine(y);
        const std::uint8_t* out = result->ScanLine(y);
        for (std::int32_t x = 0; x < kWidth; ++x) {
            // The source can be read as 24-bit here after the reduction because it was created in
            // that format.
            const std::uint8_t* px = in + 3 * x;  // B, G, R
            const int expected = 36 * TNetscapeColorLookup::Level(px[2]) +
                                 6 * TNetscapeColorLookup::Level(px[1]) +
                                 TNetscapeColorLookup::Level(px[0]);
            if (out[x] != expected) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ColorReductionTest, OtherMethodsUseTheirPalettes) {
    // index is the expected palette index of the single colour; paletteEntries is how many table
    // entries the method fills before the black remainder begins.
    struct Case {
        const char* name;
        TReductionMethod method;
        TColor color;
        int index;
        std::size_t paletteEntries;
    };
    const Case cases[] = {
        {"GrayRamp", TReductionMethod::GrayRamp256, RGBColor(255, 0, 0), 76, 256},
        {"BlackAndWhite", TReductionMethod::BlackAndWhite, RGBColor(128, 127, 127), 1, 2},
        {"StockGrays", TReductionMethod::StockGrays4, RGBColor(160, 160, 160), 1, 4},
        {"StockColors", TReductionMethod::StockColors20, RGBColor(250, 2, 3), 13, 20},
        {"Halftone", TReductionMethod::Halftone256, RGBColor(255, 255, 255), 19, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = RowBitmap({c.color});
        const auto result =
            ReduceBitmapColors(*source, c.method, TDitherKind::NearestColor, 8, nullptr);
        // Fatal, so that an empty result ends the test here instead of having its first row read
        // below.
        ASSERT_FALSE(result->Empty());
        EXPECT_EQ(RowIndices(*result)[0], c.index);
        // The table has 256 entries even for methods with 2, 4 or 20 colours, so any 8-bit index
        // has an entry.
        EXPECT_EQ(result->ColorTable().size(), 256U);
        // Entries after the palette's own are black.
        for (std::size_t i = c.paletteEntries; i < 256; ++i)
            EXPECT_EQ(result->ColorTable()[i], (TPaletteEntry{0, 0, 0, 0}));
    }
}

TEST(ColorReductionTest, CallerPaletteIsCopiedAndNoPaletteGivesNothing) {
    auto source = RowBitmap({RGBColor(10, 200, 10), RGBColor(250, 250, 250)});
    // (10, 200, 10) is closest to entry 1: its squared distance to green is 100 + 3025 + 100 =
    // 3225, while black and white are far further off. (250, 250, 250) is closest to white, entry
    // 2.
    const TPaletteHandle palette =
        CreatePalette({{0, 0, 0, 0}, {0, 255, 0, 0}, {255, 255, 255, 0}});
    const auto result = ReduceBitmapColors(*source, TReductionMethod::CallerPalette,
                                           TDitherKind::NearestColor, 8, palette);
    EXPECT_EQ(RowIndices(*result), (std::vector<int>{1, 2}));
    EXPECT_EQ(result->ColorTable()[1], (TPaletteEntry{0, 255, 0, 0}));

    // The unusable requests return an empty bitmap object rather than a null pointer, so the
    // result can be asked for Empty() directly.
    EXPECT_TRUE(ReduceBitmapColors(*source, TReductionMethod::CallerPalette,
                                   TDitherKind::NearestColor, 8, nullptr)
                    ->Empty());
    EXPECT_TRUE(ReduceBitmapColors(*source, static_cast<TReductionMethod>(10),
                                   TDitherKind::NearestColor, 8, nullptr)
                    ->Empty());
    // The dither kinds run from 0 to 6, so 7 is the first value past the end.
    EXPECT_TRUE(ReduceBitmapColors(*source, TReductionMethod::WebCube216,
                                   static_cast<TDitherKind>(7), 8, nullptr)
                    ->Empty());
}

// Each dither kind runs its ditherer over the rows in serpentine order; the result equals
// driving that ditherer directly on the same lookup.
TEST(ColorReductionTest, DitherKindsUseTheirDitherers) {
    // NearestColor is driven by the base class TDitherEngine itself, which looks each pixel up
    // unchanged and spreads no error.
    std::vector<TDithererCase> cases = {
        {"NearestColor", TDitherKind::NearestColor, MakeDitherer<TDitherEngine>},
        {"FloydSteinberg", TDitherKind::FloydSteinberg, MakeDitherer<TFloydSteinbergDitherer>},
    };
    cases.insert(cases.end(), KernelCases().begin(), KernelCases().end());
    // Gradients and noise with many saturated channels (clamps, exact matches), over widths
    // down to one pixel.
    struct Size {
        int width;
        int height;
    };
    std::vector<std::unique_ptr<TBitmap>> sources;
    std::uint32_t seed = 99;
    // With width 1 there is no neighbour to either side, and with width 2 any share aimed two
    // columns away falls outside the picture. These widths test the edge handling that wider
    // pictures reach only near their borders.
    for (const Size size : {Size{13, 7}, Size{1, 6}, Size{2, 5}, Size{29, 11}}) {
        auto source = std::make_unique<TBitmap>(size.width, size.height, TPixelFormat::pf24bit);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                seed = seed * 1664525U + 1013904223U;
                const auto noise = static_cast<std::uint8_t>(seed >> 24);
                // The shift binds tighter than the mask, so this tests bit 20 of the seed. It
                // picks one of the two channel extremes, 0 or 255, where adding spread error can
                // push a value out of range.
                const std::uint8_t saturated = (seed >> 20 & 1) != 0 ? 255 : 0;
                // Red and blue are gradients that wrap modulo 256: at x = 28, y = 10 red is 532 +
                // 30 = 562, stored as 50. Green is an extreme when bits 21 and 22 are both 0,
                // otherwise noise.
                source->SetPixelColor(x, y,
                                      RGBColor(static_cast<std::uint8_t>(x * 19 + y * 3),
                                               (seed >> 21 & 3) == 0 ? saturated : noise,
                                               static_cast<std::uint8_t>((x * y * 11) & 0xFF)));
            }
        sources.push_back(std::move(source));
    }
    for (const auto& sourcePtr : sources) {
        TBitmap& source = *sourcePtr;
        const int width = source.Width();
        for (const TReductionMethod method :
             {TReductionMethod::WebCube216, TReductionMethod::StockColors20}) {
            for (const TDithererCase& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(int(method)) +
                             " width " + std::to_string(width));
                const auto result = ReduceBitmapColors(source, method, c.kind, 8, nullptr);
                ASSERT_EQ(result->PixelFormat(), TPixelFormat::pf8bit);
                const TPaletteHandle palette = method == TReductionMethod::WebCube216
                                                   ? MakeWebCubePalette()
                                                   : MakeStockColorPalette();
                // A new lookup is made for each case. The fast lookup keeps the first answer given
                // for a cell, so sharing one between cases would let an earlier walk decide the
                // indices of a later one.
                std::unique_ptr<TColorLookup> lookup;
                if (method == TReductionMethod::WebCube216)
                    lookup = std::make_unique<TNetscapeColorLookup>(palette);
                else
                    lookup = std::make_unique<TFastColorLookup>(palette);
                // The ditherer made here is a temporary that lives until the call returns, and the
                // lookup declared above outlives it.
                ExpectDitheredAs(source, *result, *c.make(width, *lookup));
            }
        }
    }
}

// On the web cube the kernel ditherers walk blue, green and red on three threads; over many
// rows (so that the threads really hand rows over) the indices stay those of one ditherer
// walking all three channels pixel by pixel.
TEST(ColorReductionTest, KernelsOnTheWebCubeEqualOneDitherer) {
    constexpr int kWidth = 37;
    // More than 256 rows, so blue, which is taken from y, wraps back to 0 at row 256.
    constexpr int kHeight = 300;
    TBitmap source(kWidth, kHeight, TPixelFormat::pf24bit);
    std::uint32_t seed = 11;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525U + 1013904223U;
            const auto noise = static_cast<std::uint8_t>(seed >> 24);
            // 0, 255 and 102 are themselves cube levels (102 = 2 * 51), so a channel that gets one
            // and has no error added matches exactly. Each channel is tested on different seed
            // bits, which mixes exact and inexact channels within a pixel.
            source.SetPixelColor(
                x, y,
                RGBColor((seed >> 16 & 3) == 0 ? 0 : noise,
                         (seed >> 20 & 3) == 0 ? 255 : static_cast<std::uint8_t>(x * 7),
                         (seed >> 18 & 3) == 0 ? 102 : static_cast<std::uint8_t>(y)));
        }
    for (const TDithererCase& c : KernelCases()) {
        SCOPED_TRACE(c.name);
        const auto result =
            ReduceBitmapColors(source, TReductionMethod::WebCube216, c.kind, 8, nullptr);
        // The reference lookup is built from the same web cube palette that the reduction uses,
        // and is new for each kernel.
        TNetscapeColorLookup lookup(MakeWebCubePalette());
        ExpectDitheredAs(source, *result, *c.make(kWidth, lookup));
    }
}

TEST(ColorReductionTest, SourceIsConvertedTo24BitsExceptForKeepColors) {
    TBitmap source(3, 2, TPixelFormat::pf16bit);
    source.SetPixelColor(1, 1, RGBColor(255, 0, 0));
    // This call has to come first: the web cube reduction further down changes the source's own
    // format, after which the untouched 16-bit state could no longer be checked.
    const auto kept = ReduceBitmapColors(source, TReductionMethod::KeepColors,
                                         TDitherKind::NearestColor, 8, nullptr);
    EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf16bit);
    EXPECT_EQ(kept->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(kept->GetPixelColor(1, 1), RGBColor(255, 0, 0));

    const auto reduced = ReduceBitmapColors(source, TReductionMethod::WebCube216,
                                            TDitherKind::NearestColor, 8, nullptr);
    // The conversion happens in the caller's bitmap, not in a private copy, so the source must be
    // modifiable and its format can differ after the call.
    EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf24bit);
    // Pure red is level 5 in red and 0 elsewhere, so 5 * 36 = 180.
    EXPECT_EQ(reduced->ScanLine(1)[1], 180);
}

TEST(ColorReductionTest, OnePixelGivesA256EntryTable) {
    auto source = RowBitmap({RGBColor(0, 0, 0)});
    const auto result = ReduceBitmapColors(*source, TReductionMethod::WebCube216,
                                           TDitherKind::NearestColor, 8, nullptr);
    EXPECT_EQ(result->Width(), 1);
    EXPECT_EQ(result->Height(), 1);
    EXPECT_EQ(result->ColorTable().size(), 256U);
}

TEST(ColorReductionTest, FastLookupWalksRowsInAlternatingDirections) {
    // Palette greys 0 and 100. In each row the left colour is nearer to 0 and the right one
    // nearer to 100, and both share a lookup cell, so the colour asked first decides both.
    // Row 0 runs left to right (both 0), row 1 right to left (both 1).
    TBitmap source(2, 2, TPixelFormat::pf24bit);
    // For grey 48 the entries are 48 and 52 away, so alone it would give index 0; for grey 55 they
    // are 55 and 45 away, giving 1.
    source.SetPixelColor(0, 0, RGBColor(48, 48, 48));
    source.SetPixelColor(1, 0, RGBColor(55, 55, 55));
    // Row 1 lowers blue by 8 to reach a cell that row 0 has not filled; in the same cell the
    // stored answer 0 would be reused and the direction would not show. Alone, (48, 48, 40) is
    // nearer to 0 (6208 against 9008 squared) and (55, 55, 47) nearer to 100 (6859 against 8259).
    source.SetPixelColor(0, 1, RGBColor(48, 48, 40));
    source.SetPixelColor(1, 1, RGBColor(55, 55, 47));
    const TPaletteHandle palette = CreatePalette({{0, 0, 0, 0}, {100, 100, 100, 0}});
    const auto result = ReduceBitmapColors(source, TReductionMethod::CallerPalette,
                                           TDitherKind::NearestColor, 8, palette);
    EXPECT_EQ(result->ScanLine(0)[0], 0);
    EXPECT_EQ(result->ScanLine(0)[1], 0);
    // The left pixel gets 1 although 0 is closer to it, because the right pixel was asked first
    // and settled the cell.
    EXPECT_EQ(result->ScanLine(1)[0], 1);
    EXPECT_EQ(result->ScanLine(1)[1], 1);
}

// On the web cube Floyd-Steinberg runs its channels on threads of their own (three with
// three cores, two with two); over many rows (so that the threads really hand rows over) the
// indices stay those of one ditherer walking all three channels, clamps and exact matches
// included.
TEST(ColorReductionTest, FloydSteinbergOnTheWebCubeEqualsOneDitherer) {
    constexpr int kWidth = 61;
    constexpr int kHeight = 240;
    TBitmap source(kWidth, kHeight, TPixelFormat::pf24bit);
    std::uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525U + 1013904223U;
            const auto noise = static_cast<std::uint8_t>(seed >> 24);
            // Green and blue need no wrapping: x * 4 reaches 240 and y reaches 239. The fixed
            // values 255 and 51 are cube levels, so those channels match exactly wherever no error
            // reaches them.
            source.SetPixelColor(
                x, y,
                RGBColor(noise, (seed >> 20 & 3) == 0 ? 255 : static_cast<std::uint8_t>(x * 4),
                         (seed >> 18 & 3) == 0 ? 51 : static_cast<std::uint8_t>(y)));
        }
    const auto result = ReduceBitmapColors(source, TReductionMethod::WebCube216,
                                           TDitherKind::FloydSteinberg, 8, nullptr);
    TNetscapeColorLookup lookup(MakeWebCubePalette());
    TFloydSteinbergDitherer ditherer(kWidth, lookup);
    // One ditherer serves the whole picture, because the error of each row has to carry into the
    // next.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = ditherer.ScanColumn(); x >= 0 && x < kWidth; x = ditherer.ScanColumn()) {
            const TColor color = source.GetPixelColor(x, y);
            std::uint8_t r = 0, g = 0, b = 0;
            const std::uint8_t index =
                ditherer.MapPixel(GetRValue(color), GetGValue(color), GetBValue(color), r, g, b);
            ASSERT_EQ(result->ScanLine(y)[x], index) << x << "," << y;
        }
        ditherer.AdvanceRow();
    }
}

namespace {

// 24-bit noise with gradients, saturated channels and greys, so every palette and ditherer
// has work to do.
std::unique_ptr<TBitmap> NoisyTrueColor(int width, int height, std::uint32_t seed) {
    auto bitmap = std::make_unique<TBitmap>(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The seed is a by-value parameter, so advancing it here does not affect the caller,
            // and equal arguments give equal pictures.
            seed = seed * 1664525U + 1013904223U;
            const auto noise = static_cast<std::uint8_t>(seed >> 24);
            const std::uint8_t saturated = (seed >> 20 & 1) != 0 ? 255 : 0;
            // Red is a gradient wrapping modulo 256. Green is an extreme for one pattern in four
            // of its two test bits, blue is noise for one in eight of its three, and otherwise
            // blue follows the product of x and y.
            bitmap->SetPixelColor(
                x, y,
                RGBColor(
                    static_cast<std::uint8_t>(x * 9 + y * 5),
                    (seed >> 21 & 3) == 0 ? saturated : noise,
                    (seed >> 19 & 7) == 0 ? noise : static_cast<std::uint8_t>((x * y * 7) & 0xFF)));
        }
    return bitmap;
}

// A bitmap of its own holding rect's pixels of a 24-bit bitmap.
std::unique_ptr<TBitmap> CopyOfRect(const TBitmap& bitmap, const TRect& rect) {
    auto copy = std::make_unique<TBitmap>(rect.Width(), rect.Height(), TPixelFormat::pf24bit);
    for (int y = 0; y < rect.Height(); ++y) {
        // Left is turned into a byte offset at 3 bytes per pixel. Rows are copied one by one since
        // the two bitmaps differ in width and so can differ in the distance between rows. The
        // rectangle must lie inside a 24-bit bitmap; nothing here checks that.
        const std::uint8_t* from = bitmap.ScanLine(rect.Top + y) + 3 * rect.Left;
        std::copy(from, from + 3 * rect.Width(), copy->ScanLine(y));
    }
    return copy;
}

}  // namespace

// Every method the rectangle reduction serves, with every dither kind, over rectangles at the
// edges, inside and one pixel wide or high: the indices and the colour table are those of
// ReduceBitmapColors on a copy of the rectangle, and the bitmap is left as it was.
TEST(ColorReductionTest, RectangleReducedInPlaceEqualsItsCopyReduced) {
    const std::unique_ptr<TBitmap> source = NoisyTrueColor(41, 300, 5);
    // A copy of the source's bytes, kept to show after all the runs that none of them altered the
    // picture.
    const std::vector<std::uint8_t> before(source->Pixels().begin(), source->Pixels().end());
    const TPaletteHandle callerPalette = CreatePalette(
        {{10, 20, 30, 0}, {200, 100, 50, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}, {90, 180, 30, 0}});
    const std::vector<TReductionMethod> methods = {
        TReductionMethod::StockColors20, TReductionMethod::Halftone256,
        TReductionMethod::StockGrays4,   TReductionMethod::BlackAndWhite,
        TReductionMethod::GrayRamp256,   TReductionMethod::WebCube216,
        TReductionMethod::CallerPalette};
    // Right and Bottom are exclusive, so Rect(40, 0, 41, 300) is the last column and Rect(0, 299,
    // 41, 300) the last row. Rect(3, 5, 30, 280) starts on an odd row: matching its copy means
    // that the walk starts left to right at the rectangle's own top, whatever row of the picture
    // that is.
    const std::vector<TRect> rects = {Rect(0, 0, 41, 300), Rect(3, 5, 30, 280),
                                      Rect(40, 0, 41, 300), Rect(0, 299, 41, 300),
                                      Rect(17, 120, 18, 121)};
    for (const TReductionMethod method : methods) {
        for (int kind = 0; kind <= 6; ++kind) {
            const auto ditherKind = static_cast<TDitherKind>(kind);
            // The query must agree with what the reduction really does; the assertion on the
            // returned table checks the other half.
            ASSERT_TRUE(ReducesRectInPlace(method, ditherKind));
            for (const TRect& rect : rects) {
                SCOPED_TRACE("method " + std::to_string(int(method)) + " dither " +
                             std::to_string(kind) + " rect " + std::to_string(rect.Left) + "," +
                             std::to_string(rect.Top) + "," + std::to_string(rect.Right) + "," +
                             std::to_string(rect.Bottom));
                const std::unique_ptr<TBitmap> copy = CopyOfRect(*source, rect);
                const auto expected =
                    ReduceBitmapColors(*copy, method, ditherKind, 8, callerPalette);
                // The buffer holds exactly one byte per pixel of the rectangle. The fill 0xEE
                // makes a pixel that was left unwritten show up as a difference unless 0xEE is its
                // expected index.
                std::vector<std::uint8_t> indices(
                    static_cast<std::size_t>(rect.Width() * rect.Height()), 0xEE);
                const auto table = ReduceBitmapRectColors(*source, rect, method, ditherKind,
                                                          callerPalette, indices);
                // Fatal, because the optional is dereferenced on the next line.
                ASSERT_TRUE(table.has_value());
                EXPECT_EQ(*table, expected->ColorTable());
                // The index buffer is packed with no padding, so row y begins at y * rect.Width():
                // for the rectangle 27 wide, row 2 begins at 54. The expected bitmap is read
                // through ScanLine, as its rows may be padded.
                for (int y = 0; y < rect.Height(); ++y) {
                    const std::uint8_t* row = expected->ScanLine(y);
                    ASSERT_EQ(std::vector<std::uint8_t>(indices.begin() + y * rect.Width(),
                                                        indices.begin() + (y + 1) * rect.Width()),
                              std::vector<std::uint8_t>(row, row + rect.Width()))
                        << "row " << y;
                }
            }
        }
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), source->Pixels().begin()));
}

// What the rectangle reduction does not serve it refuses before writing anything, so that the
// caller can reduce a copy instead.
TEST(ColorReductionTest, RectangleReductionRefusesWhatItDoesNotServe) {
    const std::unique_ptr<TBitmap> picture = NoisyTrueColor(20, 10, 3);
    const TBitmap wide(20, 10, TPixelFormat::pf32bit);
    // indices is the length of the buffer handed over, not an expected result.
    struct RefusalCase {
        const char* name;
        const TBitmap* bitmap;
        TRect rect;
        TReductionMethod method;
        TDitherKind kind;
        std::size_t indices;
    };
    const TReductionMethod cube = TReductionMethod::WebCube216;
    const TDitherKind nearest = TDitherKind::NearestColor;
    // Each case spoils one condition of an otherwise usable request, so a refusal points to that
    // condition. The shifted rectangles still cover 20 * 10 = 200 pixels, so the buffer length is
    // not what rules them out; the last case is one byte short at 199. The rectangle with Left and
    // Right both 4 has no width.
    const std::vector<RefusalCase> cases = {
        {"KeepColors", picture.get(), Rect(0, 0, 20, 10), TReductionMethod::KeepColors, nearest,
         200},
        {"OctreeAdaptive", picture.get(), Rect(0, 0, 20, 10), TReductionMethod::OctreeAdaptive,
         nearest, 200},
        {"OctreeWithStock", picture.get(), Rect(0, 0, 20, 10), TReductionMethod::OctreeWithStock,
         nearest, 200},
        {"MethodAboveCallerPalette", picture.get(), Rect(0, 0, 20, 10),
         static_cast<TReductionMethod>(10), nearest, 200},
        {"DitherKindAboveBurkes", picture.get(), Rect(0, 0, 20, 10), cube,
         static_cast<TDitherKind>(7), 200},
        {"CallerPaletteWithoutPalette", picture.get(), Rect(0, 0, 20, 10),
         TReductionMethod::CallerPalette, nearest, 200},
        {"ThirtyTwoBits", &wide, Rect(0, 0, 20, 10), cube, nearest, 200},
        {"ReachesPastTheRight", picture.get(), Rect(1, 0, 21, 10), cube, nearest, 200},
        {"ReachesAboveTheTop", picture.get(), Rect(0, -1, 20, 9), cube, nearest, 200},
        {"Empty", picture.get(), Rect(4, 4, 4, 9), cube, nearest, 200},
        {"IndicesTooShort", picture.get(), Rect(0, 0, 20, 10), cube, nearest, 199},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> indices(c.indices, 0xEE);
        // The null palette matters only to the CallerPalette case; the web cube cases do not need
        // one.
        EXPECT_FALSE(ReduceBitmapRectColors(*c.bitmap, c.rect, c.method, c.kind, nullptr, indices));
        // The whole buffer is compared with its fill, which also catches a refusal that comes
        // after some rows were already written.
        EXPECT_EQ(indices, std::vector<std::uint8_t>(c.indices, 0xEE)) << "nothing is written";
    }
    // The query and the reduction agree on refusals too: the octree method, turned down in the
    // cases above, is also reported as not served.
    EXPECT_FALSE(ReducesRectInPlace(TReductionMethod::OctreeAdaptive, nearest));
    EXPECT_TRUE(ReducesRectInPlace(cube, TDitherKind::Burkes));
}
