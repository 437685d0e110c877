// Tests of the section rectangles and section file names of the tile export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "cutter/SectionLayout.h"
#include "platform/core/Exceptions.h"
#include "tests/support/ExpectThrowMsg.h"

namespace {

// Checks how a selection is cut into overlapping lettered sections and how the file of each
// section is named. Both main tests are driven by tables: a case holds the input and the expected
// results in section order, and the test body derives number, row, column and letter from the
// position in that list. A new situation therefore usually needs just a new table entry. Separate
// tests cover refused input and the limit of 26 sections, one for each letter from a to z.
struct LayoutCase {
    const char* name;
    TRect selection;
    std::int32_t columns;
    std::int32_t rows;
    std::vector<TRect> sources;  // in visiting order
};

// Holds no state; it ties LayoutCase to TEST_P, so that each table entry runs and is reported as a
// test of its own.
class SectionLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(SectionLayoutTest, GivesSourceRectanglesRowByRow) {
    const LayoutCase& c = GetParam();
    const std::vector<TSection> sections = LayoutSections(c.selection, c.columns, c.rows);
    // Must be an ASSERT: with a differing count, the loop would index c.sources past its end.
    ASSERT_EQ(sections.size(), c.sources.size());
    for (std::size_t k = 0; k < sections.size(); ++k) {
        // The checks below do not stop at a failure, so the trace tells which section each message
        // belongs to.
        SCOPED_TRACE("section " + std::to_string(k + 1));
        const TSection& s = sections[k];
        EXPECT_EQ(s.Number, static_cast<std::int32_t>(k + 1));
        // Rows and columns count from 1, and the column runs fastest. With 2 columns, k = 3 is row
        // 2, column 2, letter d.
        EXPECT_EQ(s.Row, static_cast<std::int32_t>(k) / c.columns + 1);
        EXPECT_EQ(s.Column, static_cast<std::int32_t>(k) % c.columns + 1);
        EXPECT_EQ(s.Letter(), static_cast<char>('a' + k));
        EXPECT_EQ(s.Source, c.sources[k]);
        // Right and Bottom are exclusive: Rect(100, 50, 320, 270) is 220 wide and 220 high.
        EXPECT_EQ(s.Width(), c.sources[k].Right - c.sources[k].Left);
        EXPECT_EQ(s.Height(), c.sources[k].Bottom - c.sources[k].Top);
    }
}

// Rect takes left, top, right, bottom. Expected values follow from the cell size, with edges
// between sections moved out by 20 and the outer edges left alone. In TwoByTwo the cells are 50 x
// 30, so the first section ends at 70 and 50, and the second starts at 30. Cell sizes are rounded
// down, which is what drops pixels at the right and bottom.
INSTANTIATE_TEST_SUITE_P(
    All, SectionLayoutTest,
    testing::Values(
        // 400 x 600 at (100, 50) in 2 x 3: w = h = 200; inner edges reach 20 pixels across,
        // so the middle row is 240 high and every section 220 wide.
        LayoutCase{"WorkedExample2x3",
                   Rect(100, 50, 500, 650),
                   2,
                   3,
                   {Rect(100, 50, 320, 270), Rect(280, 50, 500, 270), Rect(100, 230, 320, 470),
                    Rect(280, 230, 500, 470), Rect(100, 430, 320, 650), Rect(280, 430, 500, 650)}},
        // One section is exactly the selection, no overlap at all.
        LayoutCase{"OneByOneIsTheSelection", Rect(7, 9, 307, 209), 1, 1, {Rect(7, 9, 307, 209)}},
        // Two sections lie one above the other: rows Top..Top+119 and Top+80..Top+199.
        LayoutCase{"OneByTwoStacked",
                   Rect(10, 20, 310, 220),
                   1,
                   2,
                   {Rect(10, 20, 310, 140), Rect(10, 100, 310, 220)}},
        LayoutCase{
            "TwoByTwo",
            Rect(0, 0, 100, 60),
            2,
            2,
            {Rect(0, 0, 70, 50), Rect(30, 0, 100, 50), Rect(0, 10, 70, 60), Rect(30, 10, 100, 60)}},
        // 401 wide in 2 columns: w = 200, the rightmost column (x = 400) is dropped; 301
        // high in 3 rows drops the bottom row likewise.
        LayoutCase{"OddWidthDropsRightColumnAndBottomRow",
                   Rect(0, 0, 401, 301),
                   2,
                   3,
                   {Rect(0, 0, 220, 120), Rect(180, 0, 400, 120), Rect(0, 80, 220, 220),
                    Rect(180, 80, 400, 220), Rect(0, 180, 220, 300), Rect(180, 180, 400, 300)}},
        // w = 4, h = 3: the overlaps reach beyond the selection and here beyond the picture.
        LayoutCase{"NarrowSectionsReachBeyondTheSelection",
                   Rect(0, 0, 8, 9),
                   2,
                   3,
                   {Rect(0, 0, 24, 23), Rect(-16, 0, 8, 23), Rect(0, -17, 24, 26),
                    Rect(-16, -17, 8, 26), Rect(0, -14, 24, 9), Rect(-16, -14, 8, 9)}},
        // An empty selection still has its overlaps.
        LayoutCase{
            "EmptySelection", Rect(5, 5, 5, 5), 1, 2, {Rect(5, 5, 5, 25), Rect(5, -15, 5, 5)}}),
    [](const testing::TestParamInfo<LayoutCase>& testInfo) {
        // Becomes part of the test's name, so it must be unique within the suite and made of
        // characters GoogleTest accepts there, such as letters and digits.
        return std::string(testInfo.param.name);
    });

// A bad grid and a bad selection throw the same exception type; the message tells them apart.
TEST(SectionLayoutErrorsTest, RefusesBadGridsAndSelections) {
    struct Case {
        const char* name;
        TRect selection;
        std::int32_t columns;
        std::int32_t rows;
        const char* message;
    };
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // Each entry breaks one rule. 3 x 9 makes 27 sections, one more than there are letters. In
    // OverlapPastInt32 the selection itself fits, but the first of its two columns would end at
    // kMax - 10 + 5 + 20. In WidthPastInt32 both edges fit, but their distance, 2^32 - 1, does
    // not. A right edge equal to the left is not refused, as the EmptySelection case above shows.
    const Case cases[] = {
        {"NoColumns", Rect(0, 0, 10, 10), 0, 1, "Invalid section grid"},
        {"NegativeRows", Rect(0, 0, 10, 10), 1, -2, "Invalid section grid"},
        {"MoreSectionsThanLetters", Rect(0, 0, 100, 100), 3, 9, "Invalid section grid"},
        {"RightBeforeLeft", Rect(10, 0, 9, 10), 1, 1, "Invalid selection"},
        {"BottomBeforeTop", Rect(0, 10, 10, 9), 1, 1, "Invalid selection"},
        {"OverlapPastInt32", Rect(kMax - 10, 0, kMax, 10), 2, 1, "Invalid selection"},
        {"WidthPastInt32", Rect(kMin, 0, kMax, 10), 1, 1, "Invalid selection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MSG((void)LayoutSections(c.selection, c.columns, c.rows), EListError,
                         c.message);
    }
    // The largest grid that is accepted: 26 sections, the last one lettered z. Together with the
    // 27 refused above, it pins the limit from both sides.
    EXPECT_EQ(LayoutSections(Rect(0, 0, 26, 1), 26, 1).back().Letter(), 'z');
}

struct NameCase {
    const char* name;
    const char* picturePath;
    // May list fewer names than a real grid would have sections, since SectionFileName is given
    // just a number and no grid.
    std::vector<std::string> bitmapFiles;  // sections 1, 2, ... in order
};

// Stateless like SectionLayoutTest; it gives TEST_P the NameCase parameter.
class SectionFileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SectionFileNameTest, ReplacesTheExtensionBySuffix) {
    const NameCase& c = GetParam();
    for (std::size_t k = 0; k < c.bitmapFiles.size(); ++k) {
        SCOPED_TRACE("section " + std::to_string(k + 1));
        // The section number counts from 1, so 1 gives _a. The extension is passed without its
        // dot.
        EXPECT_EQ(SectionFileName(c.picturePath, static_cast<std::int32_t>(k + 1), "bmp"),
                  c.bitmapFiles[k]);
    }
}

// What follows the last dot of the file name is replaced; a dot in a folder name does not count.
// Both slash and backslash end a folder, whatever system the tests run on. A trailing dot counts
// as an empty extension, so "photo." gives "photo_a.bmp" with a single dot.
INSTANTIATE_TEST_SUITE_P(
    All, SectionFileNameTest,
    testing::Values(
        NameCase{"WorkedExampleSixSections",
                 "C:\\Pics\\photo.bmp",
                 {"C:\\Pics\\photo_a.bmp", "C:\\Pics\\photo_b.bmp", "C:\\Pics\\photo_c.bmp",
                  "C:\\Pics\\photo_d.bmp", "C:\\Pics\\photo_e.bmp", "C:\\Pics\\photo_f.bmp"}},
        NameCase{"UnixFolder", "/home/u/photo.bmp", {"/home/u/photo_a.bmp"}},
        NameCase{"SeveralDotsKeepAllButTheLast",
                 "/pics/holiday.part.bmp",
                 {"/pics/holiday.part_a.bmp", "/pics/holiday.part_b.bmp"}},
        NameCase{"NoDotAppends", "/pics/scan", {"/pics/scan_a.bmp"}},
        // A dot in a folder name is not the file's extension.
        NameCase{"DotOnlyInFolder", "/pics.d/scan", {"/pics.d/scan_a.bmp"}},
        NameCase{"DotOnlyInWindowsFolder", "C:\\my.pics\\scan", {"C:\\my.pics\\scan_a.bmp"}},
        NameCase{"DriveWithoutFolder", "C:photo.bmp", {"C:photo_a.bmp"}},
        // The base name keeps its case; the new extension is the given one.
        NameCase{"UpperCaseExtension", "/pics/PHOTO.BMP", {"/pics/PHOTO_a.bmp"}},
        NameCase{"NoFolder", "photo.bmp", {"photo_a.bmp"}},
        NameCase{"TrailingDot", "/pics/photo.", {"/pics/photo_a.bmp"}}),
    [](const testing::TestParamInfo<NameCase>& testInfo) {
        return std::string(testInfo.param.name);
    });

TEST(SectionFileNameExtensionTest, UsesTheGivenExtension) {
    // The picture's own extension has no influence: section 3 of a .bmp picture becomes
    // photo_c.gif.
    EXPECT_EQ(SectionFileName("/pics/photo.bmp", 3, "gif"), "/pics/photo_c.gif");
    // 0 and 27 are the nearest numbers outside 1 to 26. They are refused with the message of a bad
    // grid, so no name is made with a character outside a to z.
    EXPECT_THROW_MSG((void)SectionFileName("/pics/photo.bmp", 0, "bmp"), EListError,
                     "Invalid section grid");
    EXPECT_THROW_MSG((void)SectionFileName("/pics/photo.bmp", 27, "bmp"), EListError,
                     "Invalid section grid");
}

}  // namespace
