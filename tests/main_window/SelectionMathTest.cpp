// Tests of the selection arithmetic: snapping, clamping and view/picture conversion.
#include <gtest/gtest.h>

#include <string>

#include "main_window/SelectionMath.h"

namespace {

// Inputs and expected results of one snap. `anchor`, `pointer`, `corner` and `view` are in view
// pixels, while `n`, `m` and `image` are in picture pixels, so the two groups agree only at zoom
// 1.
struct SnapCase {
    const char* name;
    std::int32_t columns, rows;
    float zoom;
    TPoint anchor, pointer;
    std::int32_t viewWidth, viewHeight;
    TPoint corner;
    std::int32_t n, m;
    TRect image, view;
};

class SelectionMathSnap : public testing::TestWithParam<SnapCase> {};

// Traces one drag through clamping, conversion, snapping and conversion back. In Grid1x1At75 the
// pointer is 5 view pixels from the anchor; 5 / 0.75 truncates to 6, already a multiple of 2, and
// 6 * 0.75 truncates to 4, which puts the corner at 1 + 4 = 5. The picture rectangle there runs
// from 1 to 6, so its width of 5 differs from `n`, which is 6.
TEST_P(SelectionMathSnap, PlacesCornerAndBothRectangles) {
    const SnapCase& c = GetParam();
    const TSnapResult r =
        SnapSelection(c.anchor, c.pointer, c.viewWidth, c.viewHeight, c.zoom, c.columns, c.rows);
    EXPECT_EQ(r.Corner, c.corner);
    EXPECT_EQ(r.N, c.n);
    EXPECT_EQ(r.M, c.m);
    // Both rectangles are expected with the smaller coordinates first, even when the drag goes up
    // and left, as in Grid1x1UpLeft; `Corner` alone tells the direction.
    EXPECT_EQ(r.ImageSelection, c.image);
    EXPECT_EQ(r.ViewSelection, c.view);
}

std::string SnapCaseName(const testing::TestParamInfo<SnapCase>& p) { return p.param.name; }

// Each row: name, columns, rows, zoom, anchor, pointer, view width and height, then the
// expected corner, snapped distances n and m, picture rectangle and view rectangle.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    All, SelectionMathSnap,
    testing::Values(
        SnapCase{"Grid2x3At100", 2, 3, 1.0f, {10, 10}, {108, 77}, 400, 300, {106, 76}, 96, 66, {10, 10, 106, 76}, {10, 10, 106, 76}},
        SnapCase{"Grid1x1UpLeft", 1, 1, 1.0f, {200, 150}, {101, 90}, 400, 300, {102, 90}, 98, 60, {102, 90, 200, 150}, {102, 90, 200, 150}},
        SnapCase{"Grid2x2At200", 2, 2, 2.0f, {50, 40}, {250, 200}, 800, 600, {250, 200}, 100, 80, {25, 20, 125, 100}, {50, 40, 250, 200}},
        SnapCase{"Grid1x1At75", 1, 1, 0.75f, {1, 1}, {6, 6}, 300, 225, {5, 5}, 6, 6, {1, 1, 6, 6}, {1, 1, 5, 5}},
        SnapCase{"TooNarrowForTwoColumns", 2, 3, 1.0f, {10, 10}, {13, 40}, 400, 300, {10, 40}, 0, 30, {10, 10, 10, 40}, {10, 10, 10, 40}},
        SnapCase{"ClampedAtRightAndBottom", 1, 1, 1.0f, {10, 10}, {500, 300}, 101, 51, {100, 50}, 90, 40, {10, 10, 100, 50}, {10, 10, 100, 50}},
        SnapCase{"ClampedAtLeftAndTop", 1, 1, 1.0f, {50, 40}, {-30, -20}, 101, 51, {0, 0}, 50, 40, {0, 0, 50, 40}, {0, 0, 50, 40}},
        SnapCase{"PointerOnAnchor", 2, 3, 1.0f, {20, 20}, {20, 20}, 100, 100, {20, 20}, 0, 0, {20, 20, 20, 20}, {20, 20, 20, 20}},
        SnapCase{"TwoSectionsSnapsHeightToFour", 1, 2, 1.0f, {0, 0}, {7, 7}, 100, 100, {6, 4}, 6, 4, {0, 0, 6, 4}, {0, 0, 6, 4}}),
    SnapCaseName);
// clang-format on

TEST(SelectionMathTest, SnapDistanceIsLargestMultipleOfTwiceTheCells) {
    struct Case {
        std::int32_t distance, cells, expected;
    };
    for (const Case c : {Case{98, 2, 96}, Case{67, 3, 66}, Case{5, 3, 0}, Case{0, 1, 0},
                         Case{6, 3, 6}, Case{99, 1, 98}, Case{-4, 1, 0}}) {
        SCOPED_TRACE(std::to_string(c.distance) + " / " + std::to_string(c.cells));
        EXPECT_EQ(SnapDistance(c.distance, c.cells), c.expected);
    }
}

TEST(SelectionMathTest, ScaleRectTruncatesEachNumber) {
    EXPECT_EQ(ScaleRect({10, 10, 106, 76}, 2.0f), (TRect{20, 20, 212, 152}));
    // Edges are scaled one by one, not as origin plus size: 10 becomes 7 (from 7.5) and 106
    // becomes 79 (from 79.5).
    EXPECT_EQ(ScaleRect({10, 10, 106, 76}, 0.75f), (TRect{7, 7, 79, 57}));
    EXPECT_EQ(ScaleRect({10, 10, 106, 76}, 1.5f), (TRect{15, 15, 159, 114}));
}

TEST(SelectionMathTest, ConversionsTruncateTowardZeroAndSaturate) {
    EXPECT_EQ(ViewToPicture(5, 0.75f), 6);
    EXPECT_EQ(ViewToPicture(1, 0.75f), 1);
    EXPECT_EQ(PictureToView(6, 0.75f), 4);
    // -1.5 must become -1; rounding down would give -2.
    EXPECT_EQ(PictureToView(-3, 0.5f), -1);
    // The quotient, 8,000,000,000, does not fit in 32 bits, so the largest value is expected
    // instead of an out-of-range cast, which C++ leaves undefined.
    EXPECT_EQ(ViewToPicture(2'000'000'000, 0.25f), 2'147'483'647);
    EXPECT_EQ(NormalizedRect(5, 9, 1, 2), (TRect{1, 2, 5, 9}));
    EXPECT_EQ(ClampToView(-1, 10), 0);
    // The limit itself is a valid result, so a caller passes the last allowed position, not the
    // size.
    EXPECT_EQ(ClampToView(11, 10), 10);
    EXPECT_EQ(ClampToView(7, 10), 7);
}

// Right and bottom may equal the picture's width and height, as in OnTheEdges, but one pixel less
// in either size fails the check.
TEST(SelectionMathTest, LiesWithinNeedsAllFourEdgesInsideThePicture) {
    struct Case {
        const char* name;
        TRect rect;
        std::int32_t width, height;
        bool within;
    };
    for (const Case& c : {Case{"Inside", {10, 10, 106, 76}, 300, 200, true},
                          Case{"OnTheEdges", {0, 0, 106, 76}, 106, 76, true},
                          Case{"PastTheRight", {10, 10, 106, 76}, 105, 76, false},
                          Case{"PastTheBottom", {10, 10, 106, 76}, 106, 75, false},
                          Case{"BeforeTheLeft", {-1, 10, 50, 50}, 300, 200, false},
                          Case{"AboveTheTop", {10, -1, 50, 50}, 300, 200, false},
                          Case{"EmptyPicture", {10, 10, 106, 76}, 0, 0, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiesWithin(c.rect, c.width, c.height), c.within);
    }
}

}  // namespace
