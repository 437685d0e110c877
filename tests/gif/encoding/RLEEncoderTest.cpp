// The run-length encoder: exact codes and widths of the worked examples, and giflib decoding its
// output to the input for every bit count, content and size (the contract it shares with the
// LZW encoder is in ImageDataEncoderTest.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "gif/encoding/RLEEncoder.h"
#include "gif/model/GIFException.h"
#include "platform/io/Stream.h"
#include "tests/gif/encoding/ImageDataCodes.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/GiflibOracle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using imagedata::Code;
using imagedata::ParseCodes;
using imagedata::Unblock;

Bytes Encode(const Bytes& pixels, int width, int height, int bits, bool interlaced = false,
             int colorLimit = 256) {
    TMemoryStream stream;
    TRLEEncoder encoder;
    encoder.EncodeFrame(stream, static_cast<std::uint8_t>(bits), width, height, interlaced,
                        pixels.empty() ? nullptr : pixels.data(), colorLimit);
    return stream.Bytes();
}

Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<Code> AtWidth(const std::vector<int>& values, int width) {
    std::vector<Code> codes;
    for (int v : values) codes.push_back({v, width});
    return codes;
}

std::vector<Code> Join(std::initializer_list<std::vector<Code>> parts) {
    std::vector<Code> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct ExampleCase {
    const char* name;
    Bytes pixels;
    int bits;
    std::vector<Code> codes;
};

void PrintTo(const ExampleCase& c, std::ostream* out) { *out << c.name; }

class RLEEncoderExample : public testing::TestWithParam<ExampleCase> {};

TEST_P(RLEEncoderExample, WritesExactCodesAndWidths) {
    const ExampleCase& c = GetParam();
    const int width = static_cast<int>(c.pixels.size());
    const Bytes imageData = Encode(c.pixels, width, 1, c.bits);
    EXPECT_EQ(ParseCodes(imageData), c.codes);
    // Nothing but the codes: the last byte holds the end code's last bit.
    int bits = 0;
    for (const Code& code : c.codes) bits += code.width;
    EXPECT_EQ(Unblock(imageData).size(), static_cast<std::size_t>((bits + 7) / 8));
}

std::vector<int> Range(int first, int last) {
    std::vector<int> values;
    for (int v = first; v <= last; ++v) values.push_back(v);
    return values;
}

INSTANTIATE_TEST_SUITE_P(
    All, RLEEncoderExample,
    testing::Values(
        // Pixel 5, then the runs of 2, 3 and 4.
        ExampleCase{"TenPixelsOfFive", Repeat(5, 10), 8, AtWidth({256, 5, 258, 259, 260, 257}, 9)},
        // A run of two is the pixel twice (the second code makes the rung of 2).
        ExampleCase{"FiveFiveSeven", {5, 5, 7}, 8, AtWidth({256, 5, 5, 7, 257}, 9)},
        // The width grows after the third code; ten repeats cost more than a clear and a
        // ladder of runs 1, 2, 3, 4.
        ExampleCase{"TwoBitsWithAClear", Concat({{0, 1, 2, 3}, Repeat(0, 10), {1}}), 2,
                    Join({AtWidth({4, 0, 1, 2}, 3), AtWidth({3, 4}, 4), AtWidth({0, 6, 7}, 3),
                          AtWidth({8, 1, 5}, 4)})},
        // Runs of 2 to 13 (91 pixels), then the rest of 9 from the ladder.
        ExampleCase{
            "HundredPixelsOfNine", Repeat(9, 100), 8,
            Join({AtWidth({256, 9}, 9), AtWidth(Range(258, 269), 9), AtWidth({265, 257}, 9)})}),
    [](const testing::TestParamInfo<ExampleCase>& param) { return std::string(param.param.name); });

TEST(RLEEncoderTest, FortyThousandPixelsWidenAndClearAfterTheRun) {
    // One ladder of rungs 1 to 282 (39903 pixels) and the rest of 97 from it; the width grows
    // to 10 after the 255th code. Restoring the clear limit then finds 283 codes since the clear
    // and writes a clear code at 10 bits; the end code follows at the start width.
    std::vector<Code> expected = {{256, 9}};
    auto widthOf = [](int codeNumber) { return codeNumber <= 255 ? 9 : 10; };
    expected.push_back({7, widthOf(1)});
    for (int rung = 2; rung <= 282; ++rung) expected.push_back({256 + rung, widthOf(rung)});
    expected.push_back({256 + 97, widthOf(283)});
    expected.push_back({256, 10});
    expected.push_back({257, 9});
    EXPECT_EQ(ParseCodes(Encode(Repeat(7, 40000), 200, 200, 8)), expected);
}

TEST(RLEEncoderTest, FloorSqrtIsTheLargestRootAtOrBelow) {
    for (std::int64_t x = 0; x <= 20000; ++x) {
        const std::int64_t r = TRLEEncoder::FloorSqrt(x);
        ASSERT_TRUE(r * r <= x && (r + 1) * (r + 1) > x) << x << " gave " << r;
    }
    for (std::int64_t x : {std::int64_t{2147483647}, std::int64_t{1} << 40,
                           (std::int64_t{1} << 40) - 1, std::int64_t{999999999999}}) {
        const std::int64_t r = TRLEEncoder::FloorSqrt(x);
        EXPECT_TRUE(r * r <= x && (r + 1) * (r + 1) > x) << x << " gave " << r;
    }
}

TEST(RLEEncoderTest, LadderCodeCountTakesWholeLaddersThenTheShortestRest) {
    const struct {
        std::int64_t n, m, codes;
    } cases[] = {
        {1, 3837, 1},
        {2, 3837, 2},
        {3, 3837, 2},
        {10, 3837, 4},
        {11, 3837, 5},
        {100, 3837, 14},
        {7363203, 3837, 3837},
        {7363204, 3837, 3838},
        {2 * 7363203 + 3, 3837, 2 * 3837 + 2},
        {10, 3, 6 /* rungs 1-3 (6 pixels), then 1-3 for the last 4 */},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRLEEncoder::LadderCodeCount(c.n, c.m), c.codes) << c.n << ", " << c.m;
}

enum class Content { Random, ShortRuns, LongRuns, Flat, LadderReuse };

struct DecodeCase {
    std::string name;
    int width, height, bits;
    bool interlaced;
    Content content;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

Bytes MakePixels(const DecodeCase& c) {
    const std::size_t count =
        static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
    const unsigned colors = 1u << c.bits;
    Bytes pixels(count);
    std::mt19937 random(static_cast<unsigned>(c.width * 131 + c.height * 17 + c.bits));
    auto color = [&] { return static_cast<std::uint8_t>(random() % colors); };
    std::size_t i = 0;
    switch (c.content) {
        case Content::Random:
            for (auto& p : pixels) p = color();
            break;
        case Content::Flat:
            std::fill(pixels.begin(), pixels.end(), static_cast<std::uint8_t>(colors - 1));
            break;
        case Content::ShortRuns:
        case Content::LongRuns: {
            // Run lengths spread over several orders of magnitude.
            const double top = c.content == Content::ShortRuns ? 6.0 : 17.0;
            std::uniform_real_distribution<double> exponent(0.0, top);
            while (i < count) {
                const auto length = static_cast<std::size_t>(std::exp2(exponent(random)));
                const std::uint8_t v = color();
                for (std::size_t k = 0; k < length && i < count; ++k) pixels[i++] = v;
            }
            break;
        }
        case Content::LadderReuse: {
            // Runs of one pixel split by single others, so its ladder is used again and again.
            std::uniform_int_distribution<int> length(1, 400);
            while (i < count) {
                const int n = length(random);
                for (int k = 0; k < n && i < count; ++k) pixels[i++] = 0;
                if (i < count) pixels[i++] = static_cast<std::uint8_t>(1 + random() % (colors - 1));
            }
            break;
        }
    }
    return pixels;
}

class RLEEncoderDecodes : public testing::TestWithParam<DecodeCase> {};

TEST_P(RLEEncoderDecodes, GiflibReadsTheInputPixels) {
    const DecodeCase& c = GetParam();
    const Bytes pixels = MakePixels(c);
    const Bytes imageData = Encode(pixels, c.width, c.height, c.bits, c.interlaced);
    const int tableBits = std::max(c.bits, 1);
    const oracle::DecodedGif gif = oracle::GiflibDecode(
        oracle::WrapImageData(imageData, c.width, c.height, tableBits, c.interlaced));
    ASSERT_EQ(gif.Frames.size(), 1u);
    // Compared without printing millions of bytes on a failure.
    const Bytes& decoded = gif.Frames[0].Indices;
    ASSERT_EQ(decoded.size(), pixels.size());
    const auto mismatch = std::mismatch(decoded.begin(), decoded.end(), pixels.begin());
    EXPECT_TRUE(mismatch.first == decoded.end())
        << "first difference at pixel " << (mismatch.first - decoded.begin());
}

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    static const char* const kNames[] = {"Random", "ShortRuns", "LongRuns", "Flat", "LadderReuse"};
    const struct {
        int width, height;
        bool interlaced;
        const char* tag;
    } sizes[] = {{1, 1, false, "1x1"},
                 {7, 3, false, "7x3"},
                 {97, 61, true, "97x61Interlaced"},
                 {640, 480, false, "640x480"}};
    for (int bits = 1; bits <= 8; ++bits) {
        for (int content = 0; content < 5; ++content) {
            for (const auto& size : sizes)
                cases.push_back(
                    {std::string(kNames[content]) + "Bits" + std::to_string(bits) + "_" + size.tag,
                     size.width, size.height, bits, size.interlaced,
                     static_cast<Content>(content)});
        }
    }
    // Megapixel frames: long ladders, a table that fills inside one ladder (a flat frame of
    // 9 megapixels needs more codes than one table holds), and runs across interlaced rows.
    cases.push_back({"RandomBits8_2048x2048", 2048, 2048, 8, false, Content::Random});
    cases.push_back({"LongRunsBits8_2048x2048", 2048, 2048, 8, false, Content::LongRuns});
    cases.push_back({"LongRunsBits3_2000x1500Interlaced", 2000, 1500, 3, true, Content::LongRuns});
    cases.push_back({"LadderReuseBits5_2048x1536", 2048, 1536, 5, false, Content::LadderReuse});
    cases.push_back({"FlatBits8_3000x3000", 3000, 3000, 8, false, Content::Flat});
    cases.push_back({"FlatBits1_3000x3000", 3000, 3000, 1, false, Content::Flat});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(All, RLEEncoderDecodes, testing::ValuesIn(DecodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& param) {
                             return param.param.name;
                         });

TEST(RLEEncoderTest, BadPixelAfterARunLeavesTheCodesBeforeTheRun) {
    // Sixty distinct pixels, then a run of 3 and a bad pixel: the run is not written (the pixel
    // is checked first), the whole bytes so far form the partial sub-block, no terminator.
    Bytes pixels;
    for (int i = 0; i < 60; ++i) pixels.push_back(static_cast<std::uint8_t>(i % 16));
    pixels.insert(pixels.end(), {3, 3, 3, 16});
    TMemoryStream stream;
    TRLEEncoder encoder;
    EXPECT_THROW_MSG(encoder.EncodeFrame(stream, 4, static_cast<std::int32_t>(pixels.size()), 1,
                                         false, pixels.data(), 16),
                     GIFException, "Color not in color table");
    const Bytes& written = stream.Bytes();
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written[0], 4);
    EXPECT_EQ(written[1], written.size() - 2);

    const Bytes good = Encode(Bytes(pixels.begin(), pixels.begin() + 60), 60, 1, 4);
    const Bytes goodData = Unblock(good);
    const Bytes partial(written.begin() + 2, written.end());
    ASSERT_LE(partial.size(), goodData.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), goodData.begin()));
}

}  // namespace
