// Tests of the zoom ladder, the size check and the zoom text.
#include <gtest/gtest.h>

#include <vector>

#include "main_window/ZoomMath.h"

namespace {

// Checks the zoom steps, the window size limit, the truncated lengths and the zoom text. Walk
// feeds each percentage it gets back into the step function as a factor and stops at the empty
// result that marks an end of the ladder.
std::vector<std::int32_t> Walk(std::int32_t start, std::optional<std::int32_t> (*step)(float)) {
    std::vector<std::int32_t> seen{start};
    for (std::optional<std::int32_t> next = step(ZoomFactor(start)); next;
         next = step(ZoomFactor(seen.back())))
        seen.push_back(*next);
    return seen;
}

TEST(ZoomMathTest, ZoomInClimbsTheLadderToAThousand) {
    EXPECT_EQ(Walk(25, ZoomInPercent),
              (std::vector<std::int32_t>{25, 50, 75, 100, 150, 200, 300, 400, 500, 600, 700, 800,
                                         900, 1000}));
}

TEST(ZoomMathTest, ZoomOutSkipsTwoHundredOnTheWayDown) {
    EXPECT_EQ(
        Walk(1000, ZoomOutPercent),
        (std::vector<std::int32_t>{1000, 900, 800, 700, 600, 500, 400, 300, 150, 100, 75, 50, 25}));
}

TEST(ZoomMathTest, LadderEndsAndTheZeroOfNoPicture) {
    EXPECT_FALSE(ZoomOutPercent(0.25f));
    EXPECT_FALSE(ZoomInPercent(10.0f));
    EXPECT_EQ(ZoomInPercent(0.0f), 25);
}

TEST(ZoomMathTest, SizeCheckUsesTheWindowArea) {
    EXPECT_TRUE(ZoomFitsWindow(300, 640, 480));   // 2,764,800
    EXPECT_FALSE(ZoomFitsWindow(400, 640, 480));  // 4,915,200
    // 2048 x 1536 is 3,145,728 and fits, while 300 % gives 3072 x 2304 = 7,077,888 and does not.
    EXPECT_TRUE(ZoomFitsWindow(200, 1024, 768));
    EXPECT_FALSE(ZoomFitsWindow(300, 1024, 768));
    EXPECT_TRUE(ZoomFitsWindow(1000, 200, 200));  // exactly 4,000,000 is allowed
    EXPECT_FALSE(ZoomFitsWindow(100, 2560, 1600));
}

TEST(ZoomMathTest, ZoomedLengthsAndText) {
    // Halves are cut off, not rounded: 151.5 gives 151, 76.5 gives 76 and 0.75 gives 0.
    EXPECT_EQ(ZoomedLength(101, 1.5f), 151);
    EXPECT_EQ(ZoomedLength(51, 1.5f), 76);
    EXPECT_EQ(ZoomedLength(3, 0.25f), 0);
    EXPECT_EQ(ZoomText(1.5f), "150 %");
    EXPECT_EQ(ZoomText(0.25f), "25 %");
    EXPECT_EQ(ZoomText(10.0f), "1000 %");
}

}  // namespace
