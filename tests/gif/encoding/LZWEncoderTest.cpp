// The LZW encoder and its code packing: exact image data bytes, table refills, interlaced frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif/encoding/LZWEncoder.h"
#include "gif/model/GIFException.h"
#include "platform/core/Exceptions.h"
#include "tests/gif/encoding/ImageDataCodes.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/GiflibOracle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Encode(const Bytes& pixels, int width, int height, int bits, bool interlaced = false,
             int colorLimit = 256) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.EncodeFrame(stream, static_cast<std::uint8_t>(bits), width, height, interlaced,
                        pixels.empty() ? nullptr : pixels.data(), colorLimit);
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
        ExactCase{"FlatRowWidens", Bytes(8, 0), 8, 1, 2, {0x02, 0x03, 0x84, 0x6F, 0x05, 0x00}},
        // No clear code: one sub-block with the end code 257 at 9 bits.
        ExactCase{"NoPixels", {}, 0, 0, 8, {0x08, 0x02, 0x01, 0x01, 0x00}},
        ExactCase{"ZeroHeight", {}, 5, 0, 4, {0x04, 0x01, 0x11, 0x00}}),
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

TEST(LZWEncoderTest, ChecksPixelsAgainstTheColorLimit) {
    EXPECT_NO_THROW(Encode({0, 1, 4, 2}, 4, 1, 3, false, 5));
    EXPECT_THROW_MSG(Encode({0, 1, 5, 2}, 4, 1, 3, false, 5), GIFException,
                     "Color not in color table");
    EXPECT_THROW_MSG(Encode({5, 1}, 2, 1, 3, false, 5), GIFException, "Color not in color table");
}

TEST(LZWEncoderTest, BadPixelLeavesPartialBlockWithoutTerminator) {
    // 100 good pixels (distinct pairs), then a bad one: the whole bytes of the codes emitted so far
    // are written as one sub-block; no end code, no terminator.
    Bytes pixels(101);
    for (int i = 0; i < 100; ++i)
        pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 16);
    pixels[100] = 16;
    TMemoryStream stream;
    TLZWEncoder encoder;
    EXPECT_THROW_MSG(encoder.EncodeFrame(stream, 4, 101, 1, false, pixels.data(), 16), GIFException,
                     "Color not in color table");
    const Bytes& written = stream.Bytes();
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written[0], 4);
    EXPECT_EQ(written[1], written.size() - 2);

    // The same bytes start the data of the frame cut before the bad pixel.
    const Bytes good = Encode(Bytes(pixels.begin(), pixels.begin() + 100), 100, 1, 4);
    const Bytes goodData = Unblock(good);
    const Bytes partial(written.begin() + 2, written.end());
    ASSERT_LE(partial.size(), goodData.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), goodData.begin()));
}

TEST(LZWEncoderTest, InterlacedFrameEncodesRowsInPassOrder) {
    // Encoding interlaced equals encoding the rows reordered into pass order, not interlaced.
    std::mt19937 random(9);
    const int w = 13, h = 11;
    Bytes pixels(static_cast<std::size_t>(w * h));
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % 6);
    Bytes reordered;
    for (int row : {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9})
        reordered.insert(reordered.end(), pixels.begin() + row * w, pixels.begin() + (row + 1) * w);
    EXPECT_EQ(Encode(pixels, w, h, 3, true), Encode(reordered, w, h, 3, false));
}

}  // namespace
