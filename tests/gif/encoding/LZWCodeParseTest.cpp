// TLZWCodeParse: a parse of provisional indices, packed through a renumbering, must give the
// encoder's own bytes for the renumbered indices, and must refuse anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gif/encoding/LZWCodeParse.h"
#include "gif/encoding/LZWEncoder.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/Stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Encode(const Bytes& pixels, int width, int height, int bits, std::int32_t colorLimit) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.EncodeFrame(stream, static_cast<std::uint8_t>(bits), width, height, false,
                        pixels.data(), colorLimit);
    return stream.Bytes();
}

// A parse of pixels, a row at a time, with the pixels kept in an 8-bit bitmap.
std::unique_ptr<TLZWCodeParse> Parse(const Bytes& pixels, int width, int height) {
    std::vector<const std::uint8_t*> rows;
    for (int r = 0; r < height; ++r)
        rows.push_back(pixels.data() + static_cast<std::ptrdiff_t>(r) * width);
    auto parse = std::make_unique<TLZWCodeParse>(rows, width);
    for (std::size_t r = 0; r < rows.size(); ++r) parse->ParseRow(r);
    parse->Finish();
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf8bit);
    source.SetSize(width, height);
    for (int r = 0; r < height; ++r)
        std::memcpy(source.ScanLine(r), rows[static_cast<std::size_t>(r)],
                    static_cast<std::size_t>(width));
    parse->KeepSource(source);
    return parse;
}

struct PictureCase {
    const char* name;
    int width, height;
    // Pixel values used: noise over this many, runs of this length.
    int values, run;
    // Whether the last pixel holds one index more (values itself).
    bool late = false;
};

// Random values in runs: long runs fill the string table quickly (clear codes), noise grows
// the code width through every step.
Bytes Picture(const PictureCase& c, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, c.values - 1);
    Bytes pixels(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
    for (std::size_t i = 0; i < pixels.size();) {
        const auto v = static_cast<std::uint8_t>(value(random));
        for (int k = 0; k < c.run && i < pixels.size(); ++k) pixels[i++] = v;
    }
    if (c.late) pixels.back() = static_cast<std::uint8_t>(c.values);
    return pixels;
}

class LZWCodeParseMatch : public testing::TestWithParam<PictureCase> {};

TEST_P(LZWCodeParseMatch, PacksTheEncodersBytesOfTheRenumberedIndices) {
    const PictureCase& c = GetParam();
    const Bytes provisional = Picture(c, 7);
    const auto parse = Parse(provisional, c.width, c.height);
    ASSERT_FALSE(parse->Failed());
    // Up to 128 distinct indices the parse is for 7 bits, beyond for 8.
    const int used = c.values + (c.late ? 1 : 0);
    const int bits = used <= 128 ? 7 : 8;
    EXPECT_EQ(parse->CodeSize(), bits);
    const int limit = 1 << bits;
    // The identity, a reversal of the used values and a shuffle within the table.
    std::vector<std::vector<std::uint8_t>> maps(3, std::vector<std::uint8_t>(256));
    std::iota(maps[0].begin(), maps[0].end(), 0);
    for (std::size_t v = 0; v < 256; ++v)
        maps[1][v] = static_cast<std::uint8_t>(used - 1 - static_cast<int>(v) % used);
    maps[2] = maps[0];
    std::shuffle(maps[2].begin(), maps[2].begin() + limit, std::mt19937(3));
    for (std::size_t m = 0; m < maps.size(); ++m) {
        SCOPED_TRACE("map " + std::to_string(m));
        Bytes final(provisional.size());
        std::transform(provisional.begin(), provisional.end(), final.begin(),
                       [&](std::uint8_t v) { return maps[m][v]; });
        TMemoryStream stream;
        ASSERT_TRUE(parse->WriteIfSame(stream, final.data(), c.width, c.height, bits, limit));
        EXPECT_EQ(stream.Bytes(), Encode(final, c.width, c.height, bits, limit));
        // Another code size parses otherwise, so it is refused.
        TMemoryStream other;
        EXPECT_FALSE(parse->WriteIfSame(other, final.data(), c.width, c.height, 15 - bits, 256));
        EXPECT_TRUE(other.Bytes().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LZWCodeParseMatch,
    testing::Values(PictureCase{"OnePixel", 1, 1, 1, 1}, PictureCase{"Flat", 300, 200, 1, 1},
                    PictureCase{"Noise128", 257, 123, 128, 1},
                    PictureCase{"Noise216", 257, 123, 216, 1},
                    PictureCase{"Noise256", 640, 480, 256, 1},
                    PictureCase{"Runs", 1000, 300, 40, 9}, PictureCase{"TwoValues", 77, 500, 2, 3},
                    // The 129th index turns up in the last row: the parse starts over at 8 bits.
                    PictureCase{"LateNewIndex", 64, 64, 128, 1, true}),
    [](const testing::TestParamInfo<PictureCase>& param) { return std::string(param.param.name); });

TEST(LZWCodeParse, RefusesIndicesThatAreNoRenumberingAndWritesNothing) {
    const PictureCase c{"Noise", 120, 80, 50, 2};
    const Bytes provisional = Picture(c, 11);
    const auto parse = Parse(provisional, c.width, c.height);
    struct Change {
        const char* name;
        std::function<void(Bytes&)> apply;
        std::int32_t colorLimit;
    };
    const std::vector<Change> changes{
        // Two parsed values become one.
        {"merged",
         [](Bytes& p) { std::replace(p.begin(), p.end(), std::uint8_t{3}, std::uint8_t{4}); }, 128},
        // One parsed value becomes two.
        {"split", [](Bytes& p) { p[p.size() / 2] = p[p.size() / 2] == 9 ? 10 : 9; }, 128},
        // A used value at or beyond the table.
        {"beyond the table", [](Bytes&) {}, 49},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Bytes final = provisional;
        change.apply(final);
        TMemoryStream stream;
        EXPECT_FALSE(
            parse->WriteIfSame(stream, final.data(), c.width, c.height, 7, change.colorLimit));
        EXPECT_TRUE(stream.Bytes().empty());
    }
    TMemoryStream stream;
    EXPECT_FALSE(parse->WriteIfSame(stream, provisional.data(), c.height, c.width, 7, 128));
    EXPECT_TRUE(stream.Bytes().empty());
}

TEST(LZWCodeParse, AnUnfinishedOrMisfedParseWritesNothing) {
    const Bytes pixels(100, 5);
    std::vector<const std::uint8_t*> rows;
    for (int r = 0; r < 10; ++r) rows.push_back(pixels.data() + 10 * r);
    TLZWCodeParse unfinished(rows, 10);
    for (std::size_t r = 0; r < 6; ++r) unfinished.ParseRow(r);
    unfinished.Finish();  // four rows short
    EXPECT_TRUE(unfinished.Failed());
    TLZWCodeParse skipped(rows, 10);
    skipped.ParseRow(1);
    EXPECT_TRUE(skipped.Failed());
    TMemoryStream stream;
    EXPECT_FALSE(unfinished.WriteIfSame(stream, pixels.data(), 10, 10, 7, 128));
    EXPECT_TRUE(stream.Bytes().empty());
}

}  // namespace
