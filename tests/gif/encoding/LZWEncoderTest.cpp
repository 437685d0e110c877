// The LZW encoder and its code packing: exact image data bytes, table refills, sub-block cuts
// (the contract it shares with the run-length encoder is in ImageDataEncoderTest.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif/encoding/LZWEncoder.h"
#include "platform/io/Stream.h"
#include "tests/gif/encoding/ImageDataCodes.h"
#include "tests/support/GiflibOracle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Encode(const Bytes& pixels, int width, int height, int bits) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.EncodeFrame(stream, static_cast<std::uint8_t>(bits), width, height, false,
                        pixels.empty() ? nullptr : pixels.data(), 256);
    return stream.Bytes();
}

using imagedata::Code;
using imagedata::ParseCodes;
using imagedata::Unblock;

struct ExactCase {
    const char* name;
    Bytes pixels;
    int width, height, bits;
    Bytes expected;
};

class LZWEncoderExact : public testing::TestWithParam<ExactCase> {};

TEST_P(LZWEncoderExact, WritesExactImageData) {
    const ExactCase& c = GetParam();
    EXPECT_EQ(Encode(c.pixels, c.width, c.height, c.bits), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, LZWEncoderExact,
    testing::Values(
        // Codes 256, 7, 257 at 9 bits.
        ExactCase{"OnePixelEightBits", {7}, 1, 1, 8, {0x08, 0x04, 0x00, 0x0F, 0x04, 0x04, 0x00}},
        // Minimum code size raised to 2; codes 4, 0, 1, 6 at 3 bits, 5 at 4 bits.
        ExactCase{
            "TwoColorsRaisedToTwoBits", {0, 1, 0, 1}, 4, 1, 1, {0x02, 0x02, 0x44, 0x5C, 0x00}},
        // Codes 4, 0, 6, 7 at 3 bits, then 6 and 5 at 4 bits.
        ExactCase{"FlatRowWidens", Bytes(8, 0), 8, 1, 2, {0x02, 0x03, 0x84, 0x6F, 0x05, 0x00}}),
    [](const testing::TestParamInfo<ExactCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(LZWEncoderTest, ClearsWhenTheTableIsFull) {
    // Random 8-bit pixels miss almost every time, so the table fills every ~3838 codes.
    std::mt19937 random(5);
    Bytes pixels(40000);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
    const Bytes imageData = Encode(pixels, 200, 200, 8);
    const std::vector<Code> codes = ParseCodes(imageData);

    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.front(), (Code{256, 9}));
    EXPECT_EQ(codes.back().value, 257);
    int clears = 0;
    int largest = 0;
    for (std::size_t i = 1; i + 1 < codes.size(); ++i) {
        if (codes[i].value != 256) {
            largest = std::max(largest, codes[i].value);
            continue;
        }
        ++clears;
        SCOPED_TRACE("clear at code " + std::to_string(i));
        // The prefix that found the table full and the clear itself are 12-bit codes; the
        // codes after it start at 9 bits again.
        EXPECT_EQ(codes[i].width, 12);
        EXPECT_EQ(codes[i - 1].width, 12);
        EXPECT_EQ(codes[i + 1].width, 9);
    }
    EXPECT_GE(clears, 3);
    // Codes 258 .. 4094 are assigned; with random pixels the last ones get used.
    EXPECT_LE(largest, 4094);
    // Between two clears: 3837 misses that store a string plus the one that finds the table full.
    std::size_t previous = 0;
    int checked = 0;
    for (std::size_t i = 1; i < codes.size(); ++i) {
        if (codes[i].value != 256) continue;
        ++checked;
        EXPECT_EQ(i - previous - 1, 3838u);
        previous = i;
    }
    EXPECT_EQ(imageData, oracle::GiflibEncodeImageData(pixels.data(), 200, 200, 8, false));
}

TEST(LZWEncoderTest, CutsSubBlocksAt255Bytes) {
    // Find frames of distinct pixels whose codes pack into exactly 255 and 256 bytes.
    Bytes pixels(300);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    bool seen255 = false;
    bool seen256 = false;
    for (int n = 150; n <= 300 && !(seen255 && seen256); ++n) {
        const Bytes part(pixels.begin(), pixels.begin() + n);
        const Bytes imageData = Encode(part, n, 1, 8);
        const std::size_t packed = Unblock(imageData).size();
        if (packed == 255) {
            seen255 = true;
            SCOPED_TRACE("255 bytes");
            ASSERT_EQ(imageData.size(), 1u + 1 + 255 + 1);
            EXPECT_EQ(imageData[1], 255);
            EXPECT_EQ(imageData.back(), 0);
        } else if (packed == 256) {
            seen256 = true;
            SCOPED_TRACE("256 bytes");
            ASSERT_EQ(imageData.size(), 1u + 1 + 255 + 1 + 1 + 1);
            EXPECT_EQ(imageData[1], 255);
            EXPECT_EQ(imageData[257], 1);
            EXPECT_EQ(imageData.back(), 0);
        }
    }
    EXPECT_TRUE(seen255);
    EXPECT_TRUE(seen256);
}

}  // namespace
