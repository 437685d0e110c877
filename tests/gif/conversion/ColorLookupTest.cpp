// Tests of the colour lookups and the fixed palettes.
#include <gtest/gtest.h>

#include <string>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/Palettes.h"

namespace {

// One question to a lookup and its full answer: the index, and the palette colour that the lookup
// reports back in its output parameters.
struct LookupCase {
    const char* name;
    std::uint8_t r, g, b;
    int index;
    std::uint8_t outR, outG, outB;
};

// Gives each case its own name in the test output. GoogleTest wants these names unique within a
// suite and made of letters and digits.
std::string CaseName(const testing::TestParamInfo<LookupCase>& info) { return info.param.name; }

void ExpectLookup(TColorLookup& lookup, const LookupCase& c) {
    // The outputs start at 1, a value no case expects, so a lookup that forgets to set one is
    // caught.
    std::uint8_t r = 1, g = 1, b = 1;
    EXPECT_EQ(lookup.NearestIndex(c.r, c.g, c.b, r, g, b), c.index);
    EXPECT_EQ(r, c.outR);
    EXPECT_EQ(g, c.outG);
    EXPECT_EQ(b, c.outB);
}

class WebCubeLookup : public testing::TestWithParam<LookupCase> {};
TEST_P(WebCubeLookup, MapsByFlooredLevels) {
    TNetscapeColorLookup lookup(nullptr);
    EXPECT_EQ(lookup.ColorCount(), 216);
    ExpectLookup(lookup, GetParam());
}
// Mixed shows the arithmetic: 128, 64, 200 are levels 2, 1, 3, so the index is 36 * 2 + 6 * 1 + 3
// = 81 and the colour is 51 times each level. The pairs 47/48 and 251/252 pin two borders between
// levels. A search for the nearest level would already put 47 at 51.
INSTANTIATE_TEST_SUITE_P(All, WebCubeLookup,
                         testing::Values(LookupCase{"Black", 0, 0, 0, 0, 0, 0, 0},
                                         LookupCase{"Grey47StaysLevel0", 47, 47, 47, 0, 0, 0, 0},
                                         LookupCase{"Grey48IsLevel1", 48, 48, 48, 43, 51, 51, 51},
                                         LookupCase{"Red48", 48, 0, 0, 36, 51, 0, 0},
                                         LookupCase{"Red255", 255, 0, 0, 180, 255, 0, 0},
                                         LookupCase{"White", 255, 255, 255, 215, 255, 255, 255},
                                         LookupCase{"Mixed", 128, 64, 200, 81, 102, 51, 153},
                                         LookupCase{"Level4Top", 251, 251, 251, 172, 204, 204, 204},
                                         LookupCase{"Level5Bottom", 252, 0, 0, 180, 255, 0, 0}),
                         CaseName);

class GrayLookup : public testing::TestWithParam<LookupCase> {};
TEST_P(GrayLookup, WeighsTheChannels) {
    TGrayScaleLookup lookup(nullptr);
    EXPECT_EQ(lookup.ColorCount(), 256);
    ExpectLookup(lookup, GetParam());
}
// The pure colours give 76, 149 and 28, which add up to 253, yet white gives 255. Fractions are
// therefore dropped once from the weighted sum and not per channel.
INSTANTIATE_TEST_SUITE_P(All, GrayLookup,
                         testing::Values(LookupCase{"White", 255, 255, 255, 255, 255, 255, 255},
                                         LookupCase{"Red", 255, 0, 0, 76, 76, 76, 76},
                                         LookupCase{"Green", 0, 255, 0, 149, 149, 149, 149},
                                         LookupCase{"Blue", 0, 0, 255, 28, 28, 28, 28}),
                         CaseName);

class MonochromeLookup : public testing::TestWithParam<LookupCase> {};
TEST_P(MonochromeLookup, SplitsAbove127Times256) {
    TMonochromeLookup lookup(nullptr);
    EXPECT_EQ(lookup.ColorCount(), 2);
    ExpectLookup(lookup, GetParam());
}
// The border itself counts as black. Raising only red from 127 to 128 lifts the weighted sum over
// it and gives white.
INSTANTIATE_TEST_SUITE_P(
    All, MonochromeLookup,
    testing::Values(LookupCase{"ExactlyHalfIsBlack", 127, 127, 127, 0, 0, 0, 0},
                    LookupCase{"JustAboveIsWhite", 128, 127, 127, 1, 255, 255, 255},
                    LookupCase{"White", 255, 255, 255, 1, 255, 255, 255}),
    CaseName);

}  // namespace

TEST(ColorLookupTest, FastLookupKeepsTheFirstAnswerOfACell) {
    TFastColorLookup lookup(MakeBlackWhitePalette());
    EXPECT_EQ(lookup.ColorCount(), 2);
    // A cell spans eight values per channel, so 96 to 103 share one. The colour (96, 103, 99) used
    // below therefore lands in the same cell as (100, 100, 100).
    const std::size_t cell = TFastColorLookup::CellOf(100, 100, 100);
    // A cell holds -1 until its first question, and after that the index that was found.
    EXPECT_EQ(lookup.Cell(cell), -1);
    std::uint8_t r, g, b;
    EXPECT_EQ(lookup.NearestIndex(100, 100, 100, r, g, b), 0);
    EXPECT_EQ(lookup.Cell(cell), 0);
    EXPECT_EQ(cell, TFastColorLookup::CellOf(96, 103, 99));
    // 103 is nearer to black too; 200 falls into another cell and gets white.
    EXPECT_EQ(lookup.NearestIndex(103, 103, 103, r, g, b), 0);
    EXPECT_EQ(lookup.NearestIndex(200, 200, 200, r, g, b), 1);
    EXPECT_EQ(r, 255);
}

TEST(ColorLookupTest, FastLookupAnswersDependOnTheOrderOfQuestions) {
    // Greys 0 and 100; 48 and 55 share the cell 48..55, but 48 is nearer to 0 and 55 to 100.
    // Whichever is asked first decides the answer for both.
    const TPaletteHandle palette = CreatePalette({{0, 0, 0, 0}, {100, 100, 100, 0}});
    std::uint8_t r, g, b;
    TFastColorLookup darkFirst(palette);
    EXPECT_EQ(darkFirst.NearestIndex(48, 48, 48, r, g, b), 0);
    EXPECT_EQ(darkFirst.NearestIndex(55, 55, 55, r, g, b), 0);
    EXPECT_EQ(r, 0);
    // A second lookup is needed because the first has already fixed the answer of this cell.
    TFastColorLookup lightFirst(palette);
    EXPECT_EQ(lightFirst.NearestIndex(55, 55, 55, r, g, b), 1);
    EXPECT_EQ(lightFirst.NearestIndex(48, 48, 48, r, g, b), 1);
    EXPECT_EQ(r, 100);
}

TEST(ColorLookupTest, FastLookupPrefersTheFirstOfEqualCandidates) {
    std::uint8_t r, g, b;
    TFastColorLookup duplicates(CreatePalette({{10, 20, 30, 0}, {10, 20, 30, 0}}));
    EXPECT_EQ(duplicates.NearestIndex(10, 20, 30, r, g, b), 0);
    // Both entries are equally far from this colour too, so the tie goes to index 0 without an
    // exact match.
    EXPECT_EQ(duplicates.NearestIndex(200, 20, 30, r, g, b), 0);

    // Grey 160 lies 32 from 128 and 32 from 192 in each channel, a tie between entries 1 and 2.
    TFastColorLookup greys(MakeStockGrayPalette());
    EXPECT_EQ(greys.ColorCount(), 4);
    // 96 from 0x80 and 96 from 0xC0: the earlier entry wins.
    EXPECT_EQ(greys.NearestIndex(160, 160, 160, r, g, b), 1);
    EXPECT_EQ(r, 0x80);
}

// A missing palette and one without entries look the same to a caller: the colour count is 0,
// which has to be checked before asking for a colour.
TEST(ColorLookupTest, FastLookupOfNoPaletteIsUnusable) {
    EXPECT_EQ(TFastColorLookup(nullptr).ColorCount(), 0);
    EXPECT_EQ(TFastColorLookup(CreatePalette({})).ColorCount(), 0);
}

TEST(ColorLookupTest, FixedPalettesHaveTheirEntries) {
    const TPaletteHandle cube = MakeWebCubePalette();
    ASSERT_EQ(cube->Count(), 216U);
    // This is the colour the web cube lookup reports for index 81, so palette and lookup must keep
    // the same order of entries.
    EXPECT_EQ(cube->Entries[81], (TPaletteEntry{102, 51, 153, 0}));
    EXPECT_EQ(cube->Entries[215], (TPaletteEntry{255, 255, 255, 0}));
    const TPaletteHandle ramp = MakeGrayRampPalette();
    ASSERT_EQ(ramp->Count(), 256U);
    // The comparison covers the fourth byte as well: it is 4 in the grey ramp and 0 in the cube.
    EXPECT_EQ(ramp->Entries[77], (TPaletteEntry{77, 77, 77, 4}));
    EXPECT_EQ(MakeBlackWhitePalette()->Entries[1], (TPaletteEntry{255, 255, 255, 4}));
    EXPECT_EQ(MakeStockGrayPalette()->Entries[2], (TPaletteEntry{0xC0, 0xC0, 0xC0, 4}));
    EXPECT_EQ(MakeStockColorPalette()->Count(), 20U);
    EXPECT_EQ(MakeHalftonePalette()->Count(), 256U);
    // Each builder hands out a new palette.
    EXPECT_NE(MakeWebCubePalette(), cube);
}
