// Tests of the Floyd-Steinberg ditherer's own bookkeeping: the carry to the next pixel, the
// buffer row shared by the current row and the next, the write past a row's end, the cells
// a row does not rewrite, a picture one pixel wide, and the web cube's channels walked apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/FloydSteinbergDitherer.h"
#include "gif/conversion/Palettes.h"
#include "tests/gif/conversion/DitherTestSupport.h"

namespace {

using namespace dither_test;

/// Dithers a grey picture (rows from the top) on a one-entry palette of the given grey, so
/// that every error is the adjusted value minus that grey, and returns the grey each pixel was
/// looked up with, in walking order.
std::vector<int> AskedOnOneEntry(std::uint8_t grey, const std::vector<std::vector<int>>& picture) {
    TFastColorLookup entry(CreatePalette({{grey, grey, grey, 0}}));
    RecordingLookup recording(entry);
    const Image image = GreyImage(picture);
    TFloydSteinbergDitherer ditherer(image.width, recording);
    EXPECT_EQ(Dither(ditherer, image), std::vector<int>(image.pixels.size(), 0));
    return recording.AskedRed();
}

TEST(FloydSteinbergDithererTest, SecondPixelOfARowGetsSevenSixteenths) {
    // On black the first pixel's error e is its value: (7e + 8) / 16 reaches the second.
    struct Case {
        int first;
        int second;
        int asked;
    };
    const Case cases[] = {
        {200, 0, 88},  // (1400 + 8) / 16 = 88
        {1, 10, 10},   // (7 + 8) / 16 = 0
        {2, 10, 11},   // (14 + 8) / 16 = 1
        {37, 0, 16},   // (259 + 8) / 16 = 16.7 -> 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(AskedOnOneEntry(0, {{c.first, c.second}}), (std::vector<int>{c.first, c.asked}));
    }
    // Above the entry the error is negative: (7 * -55 + 8) / 16 = -23.6 -> -23.
    EXPECT_EQ(AskedOnOneEntry(255, {{200, 100}}), (std::vector<int>{200, 77}));
}

// One entry at 128, five rows of three. In walking order, with the cell read, the carry and
// the adjusted value (e = adjusted - 128):
//   row 0 ->  (0,0) cell 0 + 0: 200, e 72 | (1,0) 0 + 504: 60+32=92, e -36 |
//             (2,0) 0 - 252: 128-15=113, e -15; the row's end writes CarryBelowBehind into
//             cell 3: -36 + 5 x -15 = -111
//   row 1 <-  (2,1) cell 4 (never written) 0: 30, e -98 | (1,1) cell 3 -111 - 686 = -797:
//             170-49=121, e -7 | (0,1) cell 2 -153 - 49 = -202: 90-12=78, e -50; the end
//             writes cell 1 := -7 - 250 = -257
//   row 2 ->  (0,2) cell 0, still 3 x 72 = 216 from row 0: 114+14=128, e 0, so cell 0 keeps
//             216 | (1,2) cell 1 -257 + 0: 250-15=235 | (2,2) cell 2 -283 + 749: 10+29=39
//   row 3 <-  (2,3) cell 4, 3 x -98 = -294 from row 1: 128-17=111 | (1,3) -457: 200-28=172 |
//             (0,3) 576: 40+36=76
//   row 4 ->  (0,4) cell 0, 216 once more: 100+14=114 | ...
TEST(FloydSteinbergDithererTest, CarriesOverRowEndsAndDirectionChanges) {
    EXPECT_EQ(
        AskedOnOneEntry(
            128, {{200, 60, 128}, {90, 170, 30}, {114, 250, 10}, {40, 200, 128}, {100, 100, 100}}),
        (std::vector<int>{200, 92, 113, 30, 121, 78, 128, 235, 39, 111, 172, 76, 114, 81, 83}));
}

// One pixel a row: a row reads cell 0 (left to right) or cell 2 (right to left), and those
// hold 3e of the pixel two rows up; the end-of-row write goes to cell 1, which no pixel reads.
TEST(FloydSteinbergDithererTest, OnePixelWidePicture) {
    // 100 | 50 | 20 + (300 + 8) / 16 = 39 | 10 + (150 + 8) / 16 = 19
    EXPECT_EQ(AskedOnOneEntry(0, {{100}, {50}, {20}, {10}}), (std::vector<int>{100, 50, 39, 19}));
}

TEST(FloydSteinbergDithererTest, BufferCellsAfterARow) {
    // Row 0 on black: errors 16, 32, 48. Cells: 0 := 3 x 16, 1 := 5 x 16 + 3 x 32,
    // 2 := 16 + 5 x 32 + 3 x 48, then the end writes cell 3 := 32 + 5 x 48. Cell 4 untouched.
    TFastColorLookup black(CreatePalette({{0, 0, 0, 0}}));
    TFloydSteinbergDitherer ditherer(3, black);
    ASSERT_EQ(ditherer.ErrorRow(0).size(), 5U);
    std::uint8_t r = 0, g = 0, b = 0;
    // Carries: 7 x 16 = 112 reaches the second pixel as (112 + 8) / 16 = 7, so 25 gives 32.
    (void)ditherer.MapPixel(16, 0, 0, r, g, b);
    (void)ditherer.MapPixel(25, 0, 0, r, g, b);
    (void)ditherer.MapPixel(34, 0, 0, r, g, b);  // (224 + 8) / 16 = 14: 48
    ditherer.AdvanceRow();
    const auto red = ditherer.ErrorRow(0);
    EXPECT_EQ(std::vector<std::int32_t>(red.begin(), red.end()),
              (std::vector<std::int32_t>{48, 176, 320, 272, 0}));
    // Green and blue had no error anywhere and stay zero.
    for (int c = 1; c < 3; ++c)
        for (const std::int32_t cell : ditherer.ErrorRow(c)) EXPECT_EQ(cell, 0);
    EXPECT_EQ(ditherer.ScanColumn(), 2);
}

// The web cube's channels walked by two ditherers (blue, then red and green) or three (blue,
// then green, then red), row by row in that order, give exactly the indices of one ditherer
// walking all three, over noise with clamps at both ends and exact cube levels.
TEST(FloydSteinbergDithererTest, WebCubeChannelsWalkedApartEqualOneDitherer) {
    using TCubeChannels = TFloydSteinbergDitherer::TCubeChannels;
    constexpr int kWidth = 37;
    constexpr std::size_t kHeight = 24;
    std::vector<std::vector<std::uint8_t>> rows(kHeight);  // blue, green, red per pixel
    std::uint32_t seed = 11;
    for (auto& row : rows)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525U + 1013904223U;
                const std::uint32_t pick = seed >> 29;
                row.push_back(pick == 0   ? 0
                              : pick == 1 ? 255
                              : pick == 2 ? 153
                                          : static_cast<std::uint8_t>(seed >> 20));
            }
    TNetscapeColorLookup lookup(MakeWebCubePalette());
    std::vector<std::vector<std::uint8_t>> expected(kHeight, std::vector<std::uint8_t>(kWidth));
    TFloydSteinbergDitherer whole(kWidth, lookup);
    for (std::size_t y = 0; y < kHeight; ++y) {
        whole.MapRowAs(lookup, rows[y].data(), expected[y].data());
        whole.AdvanceRow();
    }
    const std::vector<std::vector<TCubeChannels>> splits{
        {TCubeChannels::Blue, TCubeChannels::RedGreen},
        {TCubeChannels::Blue, TCubeChannels::Green, TCubeChannels::Red}};
    for (const auto& split : splits) {
        SCOPED_TRACE(std::to_string(split.size()) + " ditherers");
        std::vector<std::unique_ptr<TFloydSteinbergDitherer>> walkers;
        for (std::size_t k = 0; k < split.size(); ++k)
            walkers.push_back(std::make_unique<TFloydSteinbergDitherer>(kWidth, lookup));
        for (std::size_t y = 0; y < kHeight; ++y) {
            std::vector<std::uint8_t> indices(kWidth, 0);
            for (std::size_t k = 0; k < split.size(); ++k) {
                walkers[k]->MapCubeChannelsRow(split[k], rows[y].data(), indices.data());
                walkers[k]->AdvanceRow();
            }
            ASSERT_EQ(indices, expected[y]) << "row " << y;
        }
    }
}

}  // namespace
