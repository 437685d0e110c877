// Tests of gif/decoding/LZWDecoder.cpp: codes to indices, the frame loop, damaged data, and
// the fast frame loop against the one-index-at-a-time decode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gif/decoding/LZWDecoder.h"
#include "gif/model/GIFException.h"
#include "tests/gif/decoding/LZWTestSupport.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TestData.h"

namespace {

using lzwtest::DecodeResult;
using lzwtest::EncodeCodes;
using lzwtest::FrameData;
using lzwtest::PackCodes;
using Bytes = std::vector<std::uint8_t>;

DecodeResult Decode(const Bytes& bytes, int width, int height, bool interlaced = false,
                    std::uint8_t fill = 0) {
    return lzwtest::FrameDecode<GIFException>(bytes, width, height, interlaced, fill);
}

DecodeResult Reference(const Bytes& bytes, int width, int height, bool interlaced = false,
                       std::uint8_t fill = 0) {
    return lzwtest::ReferenceDecode<GIFException>(bytes, width, height, interlaced, fill);
}

Bytes Frame(int minCodeSize, const std::vector<int>& codes, std::size_t blockSize = 255) {
    return FrameData(minCodeSize, PackCodes(minCodeSize, codes), blockSize);
}

Bytes RandomPixels(std::mt19937& rng, std::size_t count, int colours, int runBias) {
    Bytes pixels(count);
    std::uniform_int_distribution<int> colour(0, colours - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i] = (i > 0 && percent(rng) < runBias) ? pixels[i - 1]
                                                      : static_cast<std::uint8_t>(colour(rng));
    }
    return pixels;
}

void ExpectSameDecode(const DecodeResult& have, const DecodeResult& want) {
    EXPECT_EQ(have.pixels, want.pixels);
    EXPECT_EQ(have.position, want.position);
    EXPECT_EQ(have.warnings, want.warnings);
    EXPECT_EQ(have.error, want.error);
}

// --- Codes to indices ---

TEST(LZWDecoderTest, ClearPixelEndDecodesOnePixelAndConsumesTheData) {
    Bytes bytes = Frame(8, {256, 7, 257});
    bytes.push_back(0x3B);  // the trailer stays unread
    const DecodeResult r = Decode(bytes, 1, 1);
    EXPECT_EQ(r.pixels, Bytes{7});
    EXPECT_EQ(r.position, static_cast<std::int64_t>(bytes.size() - 1));
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.error, "");
}

TEST(LZWDecoderTest, TwoClearCodesActAsOne) {
    const DecodeResult once = Decode(Frame(2, {4, 1, 2, 6, 5}), 4, 1);
    const DecodeResult twice = Decode(Frame(2, {4, 4, 1, 2, 6, 5}), 4, 1);
    EXPECT_EQ(once.pixels, (Bytes{1, 2, 1, 2}));
    EXPECT_EQ(twice.pixels, once.pixels);
    EXPECT_TRUE(twice.warnings.empty());
}

TEST(LZWDecoderTest, CodeEqualToNextFreeIsPreviousStringPlusItsFirstIndex) {
    // 1, then code 6 (not yet in the table): "1 1"; then 7 = "1 1" + 1 again.
    const DecodeResult r = Decode(Frame(2, {4, 1, 6, 7, 5}), 6, 1);
    EXPECT_EQ(r.pixels, (Bytes{1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(r.warnings.empty());
}

TEST(LZWDecoderTest, EndCodeRightAfterClearIsStoredAsItsLowByte) {
    // With 8-bit codes the end code 257 after a clear is a pixel (257 & 0xFF = 1); decoding
    // goes on with the codes after it.
    const DecodeResult r = Decode(Frame(8, {256, 257, 3, 4, 257}), 3, 1);
    EXPECT_EQ(r.pixels, (Bytes{1, 3, 4}));
    EXPECT_EQ(r.error, "");
}

TEST(LZWDecoderTest, FullTableStopsGrowingUntilTheNextClear) {
    // A deferred-clear encoder keeps using the full table: the decoder must add no entry
    // after 4095 and stay at 12 bits, or the indices go wrong.
    std::mt19937 rng(7);
    const Bytes pixels = RandomPixels(rng, 60000, 256, 0);
    const Bytes bytes = FrameData(8, PackCodes(8, EncodeCodes(pixels, 8, false)));
    const DecodeResult r = Decode(bytes, 300, 200);
    EXPECT_EQ(r.pixels, pixels);
    EXPECT_EQ(r.position, static_cast<std::int64_t>(bytes.size()));
    EXPECT_TRUE(r.warnings.empty());
    ExpectSameDecode(r, Reference(bytes, 300, 200));
}

TEST(LZWDecoderTest, ClearWhenFullAndEveryCodeSizeRoundTrip) {
    // Sizes 0 and 1 are below what the format allows: their first free code already needs a
    // wider code than the width rule gives, so they only meet the reference decode below.
    std::mt19937 rng(11);
    for (int minCodeSize : {2, 3, 5, 8, 9, 11}) {
        SCOPED_TRACE(minCodeSize);
        const int colours = std::min(1 << minCodeSize, 256);
        const Bytes pixels = RandomPixels(rng, 30000, colours, 60);
        const Bytes bytes =
            FrameData(minCodeSize, PackCodes(minCodeSize, EncodeCodes(pixels, minCodeSize)));
        const DecodeResult r = Decode(bytes, 150, 200);
        EXPECT_EQ(r.pixels, pixels);
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_EQ(r.position, static_cast<std::int64_t>(bytes.size()));
    }
}

TEST(LZWDecoderTest, SubBlocksOfTwoBytesOrMoreKeepTheBitStream) {
    std::mt19937 rng(3);
    const Bytes pixels = RandomPixels(rng, 5000, 16, 50);
    const Bytes packed = PackCodes(4, EncodeCodes(pixels, 4));
    for (std::size_t blockSize : {2u, 3u, 7u, 254u}) {
        SCOPED_TRACE(blockSize);
        const Bytes bytes = FrameData(4, packed, blockSize);
        const DecodeResult r = Decode(bytes, 100, 50);
        EXPECT_EQ(r.pixels, pixels);
        EXPECT_EQ(r.position, static_cast<std::int64_t>(bytes.size()));
    }
}

// --- The frame loop ---

TEST(LZWDecoderTest, InterlacedRowsFollowTheFourPasses) {
    EXPECT_EQ(lzwtest::InterlacedRowOrder(3), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(lzwtest::InterlacedRowOrder(5), (std::vector<int>{0, 4, 2, 1, 3}));
    // Every height up to 40, and some past the 64 rows of one word of the reorder's row marks.
    std::vector<int> heights(40);
    std::iota(heights.begin(), heights.end(), 1);
    heights.insert(heights.end(), {63, 64, 65, 127, 129, 200, 255});
    for (const int height : heights) {
        SCOPED_TRACE(height);
        // Decode-order row i holds the value i in each of its 3 pixels.
        Bytes linear;
        for (int i = 0; i < height; ++i)
            linear.insert(linear.end(), 3, static_cast<std::uint8_t>(i));
        const Bytes bytes = FrameData(8, PackCodes(8, EncodeCodes(linear, 8)));
        const DecodeResult r = Decode(bytes, 3, height, true);
        const std::vector<int> order = lzwtest::InterlacedRowOrder(height);
        Bytes want(linear.size());
        for (int i = 0; i < height; ++i)
            for (int x = 0; x < 3; ++x)
                want[static_cast<std::size_t>(order[static_cast<std::size_t>(i)] * 3 + x)] =
                    static_cast<std::uint8_t>(i);
        EXPECT_EQ(r.pixels, want);
        ExpectSameDecode(r, Reference(bytes, 3, height, true));
    }
}

TEST(LZWDecoderTest, WideInterlacedFrameIsReorderedInSlices) {
    std::mt19937 rng(5);
    const Bytes pixels = RandomPixels(rng, 5000 * 11, 200, 80);
    const Bytes bytes = FrameData(8, PackCodes(8, EncodeCodes(pixels, 8)));
    ExpectSameDecode(Decode(bytes, 5000, 11, true), Reference(bytes, 5000, 11, true));
}

TEST(LZWDecoderTest, DamageAndEarlyEndsKeepTheFillValue) {
    struct Case {
        const char* name;
        Bytes bytes;
        int width;
        Bytes pixels;
        std::vector<std::string> warnings;
        std::int64_t position;  // -1: the end of the bytes
    };
    const Bytes full = Frame(2, {4, 1, 2, 3, 5});
    // A sub-block announcing more bytes than the stream holds.
    Bytes cut = FrameData(2, PackCodes(2, {4, 1, 2, 3, 0, 1, 2, 3, 5}), 255, false);
    cut[1] = 200;
    const std::vector<Case> cases = {
        {"NoMinimumCodeSize", {}, 4, {9, 9, 9, 9}, {}, -1},
        {"EndCodeBeforeAllPixels", full, 6, {1, 2, 3, 9, 9, 9}, {}, -1},
        {"CutInsideSubBlock",
         cut,
         12,
         {1, 2, 3, 0, 1, 2, 3, 9, 9, 9, 9, 9},
         {"Premature end of data"},
         -1},
        // The 7 padding bits after the codes are two more codes of 0 (3 and 4 bits wide).
        {"TerminatorWithoutEndCode",
         FrameData(2, PackCodes(2, {4, 1, 2})),
         5,
         {1, 2, 0, 0, 9},
         {"Decoder bit buffer under-run"},
         -1},
        // The 4-bit code needs a refill, which finds no length byte.
        {"NoTerminatorNoEndCode",
         FrameData(2, PackCodes(2, {4, 1, 2}), 255, false),
         5,
         {1, 2, 0, 9, 9},
         {},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult r = Decode(c.bytes, c.width, 1, false, 9);
        EXPECT_EQ(r.pixels, c.pixels);
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.position,
                  c.position < 0 ? static_cast<std::int64_t>(c.bytes.size()) : c.position);
        ExpectSameDecode(r, Reference(c.bytes, c.width, 1, false, 9));
    }
}

TEST(LZWDecoderTest, MorePixelsThanTheFrameLeavesTheRestUnread) {
    // 1 then "1 1": the second string is cut after one index; the closing read takes the other
    // index from the stack and the end code stays in the stream.
    const Bytes bytes = Frame(2, {4, 1, 6, 5});
    const DecodeResult r = Decode(bytes, 2, 1);
    EXPECT_EQ(r.pixels, (Bytes{1, 1}));
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.position, static_cast<std::int64_t>(bytes.size() - 1));  // before the terminator
    ExpectSameDecode(r, Reference(bytes, 2, 1));
}

TEST(LZWDecoderTest, CorruptTablesRaiseCircularEntry) {
    struct Case {
        const char* name;
        std::vector<int> codes;
    };
    const std::vector<Case> cases = {
        // 6 right after the clear is handed out raw; entry 6 then gets itself as prefix.
        {"SelfPrefix", {4, 6, 0, 6, 5}},
        // Entries 6 and 7 name each other as prefix: the walk would never end.
        {"TwoEntryCycle", {4, 7, 6, 0, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Frame(2, c.codes);
        const DecodeResult r = Decode(bytes, 100, 1, false, 3);
        EXPECT_EQ(r.error, "Circular decoder table entry");
        ExpectSameDecode(r, Reference(bytes, 100, 1, false, 3));
    }
}

TEST(LZWDecoderTest, RefusesMinimumCodeSizeAboveEleven) {
    for (int size : {12, 13, 255}) {
        SCOPED_TRACE(size);
        Bytes bytes = Frame(2, {4, 1, 5});
        bytes[0] = static_cast<std::uint8_t>(size);
        TMemoryStream stream(bytes);
        Bytes pixels(3);
        EXPECT_THROW_MSG(TLZWDecoder::DecodeFrame(stream, pixels.data(), 3, 1, false, 0, nullptr),
                         GIFException, "Invalid LZW code size");
    }
}

TEST(LZWDecoderTest, FetchCodeHandsOutTheClearFirstAndCodesLeastSignificantBitFirst) {
    // Bits from the low end of 0b01'001'001, then 0b1: 001, 001, then 01 + 1 = 101.
    TMemoryStream stream(Bytes{2, 2, 0b01001001, 0b1, 0});
    const TLZWDecoder::TWarningSink none;
    TLZWDecoder decoder(stream, none);
    decoder.Start(decoder.ReadByte());
    EXPECT_EQ(decoder.FetchCode(3), 4);  // the pending clear, no bits taken
    EXPECT_EQ(decoder.FetchCode(3), 1);
    EXPECT_EQ(decoder.FetchCode(3), 1);
    EXPECT_EQ(decoder.FetchCode(3), 5);
}

// --- The fast frame loop against the reference decode ---

TEST(LZWDecoderTest, FastLoopMatchesReferenceOnMutatedStreams) {
    std::mt19937 rng(20241222);
    std::uniform_int_distribution<int> percent(0, 99);
    int decodedWithError = 0;
    for (int round = 0; round < 1500; ++round) {
        const int minCodeSize = std::uniform_int_distribution<int>(0, 11)(rng);
        const int colours = std::min(1 << minCodeSize, 256);
        const int width = std::uniform_int_distribution<int>(1, 40)(rng);
        const int height = std::uniform_int_distribution<int>(1, 30)(rng);
        const Bytes pixels =
            RandomPixels(rng, static_cast<std::size_t>(width * height), colours, percent(rng));
        std::vector<int> codes = EncodeCodes(pixels, minCodeSize, percent(rng) < 70);
        // Random codes anywhere: beyond the next free code, clears, end codes.
        const int mutations = percent(rng) < 30 ? 0 : std::uniform_int_distribution<int>(1, 4)(rng);
        for (int m = 0; m < mutations && codes.size() > 1; ++m) {
            const auto at = std::uniform_int_distribution<std::size_t>(1, codes.size() - 1)(rng);
            codes[at] = std::uniform_int_distribution<int>(
                0, (1 << std::min(12, minCodeSize + 3)) - 1)(rng);
        }
        Bytes data = PackCodes(minCodeSize, codes);
        // Bit flips in the packed data.
        if (!data.empty() && percent(rng) < 30) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, data.size() - 1)(rng);
            data[at] ^= static_cast<std::uint8_t>(1 << (percent(rng) % 8));
        }
        const std::size_t blockSize =
            percent(rng) < 20 ? std::uniform_int_distribution<std::size_t>(1, 4)(rng) : 255;
        Bytes bytes = FrameData(minCodeSize, data, blockSize, percent(rng) < 85);
        if (percent(rng) < 25)
            bytes.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size())(rng));
        if (percent(rng) < 20) bytes.push_back(0x3B);
        const bool interlaced = percent(rng) < 30;
        const auto fill = static_cast<std::uint8_t>(percent(rng));
        SCOPED_TRACE(round);
        const DecodeResult want = Reference(bytes, width, height, interlaced, fill);
        ExpectSameDecode(Decode(bytes, width, height, interlaced, fill), want);
        if (!want.error.empty()) ++decodedWithError;
        if (HasFailure()) break;
    }
    EXPECT_GT(decodedWithError, 0);  // the corrupt-table paths were reached too
}

}  // namespace
