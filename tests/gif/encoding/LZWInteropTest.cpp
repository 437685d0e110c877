// The LZW encoder against giflib: the same image data bytes, and giflib decodes ours exactly.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "gif/encoding/LZWEncoder.h"
#include "tests/support/GiflibOracle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Content { Flat, Gradient, Random, Stripes };

// One generated frame. The field bits sets the number of colors, 1 << bits, and is also the code
// size given to the encoder. It must stay within 1 to 8, as pixels are stored in single bytes.
struct InteropCase {
    const char* name;
    int width, height, bits;
    bool interlaced;
    Content content;
};

// Test listings show the case's name, not its bytes.
void PrintTo(const InteropCase& c, std::ostream* out) { *out << c.name; }

Bytes MakePixels(const InteropCase& c) {
    const int colors = 1 << c.bits;
    Bytes pixels(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
    // The seed comes from the case's own numbers, so a case gets the same pixels on every run and
    // a failure can be repeated. For 3 x 5 at 2 bits it is 93 + 35 + 2 = 130.
    std::mt19937 random(static_cast<unsigned>(c.width * 31 + c.height * 7 + c.bits));
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            int v = 0;
            switch (c.content) {
                case Content::Flat:
                    // The highest index the bit count allows, 255 at 8 bits, which lies just below
                    // the color limit passed to the encoder.
                    v = colors - 1;
                    break;
                case Content::Gradient:
                    // Each row climbs through all colors when it is wide enough, and every third
                    // row shifts the ramp by one. At width 800 and 8 bits, x = 400 gives 128 in
                    // row 0 and 129 in row 3; the remainder wraps 256 back to 0.
                    v = (x * colors / c.width + y / 3) % colors;
                    break;
                case Content::Random:
                    v = static_cast<int>(random() % static_cast<unsigned>(colors));
                    break;
                case Content::Stripes:
                    // Blocks of 5 x 3 pixels share one value. At x = 12, y = 3 it is 2 ^ 1 = 3, at
                    // x = 12, y = 7 it is 2 ^ 2 = 0; the remainder keeps larger results within the
                    // colors.
                    v = ((x / 5) ^ (y / 3)) % colors;
                    break;
            }
            // Pixels are stored top to bottom for interlaced cases too; putting the rows into pass
            // order is left to the encoders.
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) +
                   static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
        }
    }
    return pixels;
}

class LZWInterop : public testing::TestWithParam<InteropCase> {};

// Makes two independent checks per case: equal bytes from both encoders, then a decode back to the
// input. The second would still catch an error if both encoders shared it.
TEST_P(LZWInterop, MatchesGiflibAndDecodesExactly) {
    const InteropCase& c = GetParam();
    const Bytes pixels = MakePixels(c);
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.EncodeFrame(stream, static_cast<std::uint8_t>(c.bits), c.width, c.height, c.interlaced,
                        pixels.data(), 1 << c.bits);
    const Bytes& ours = stream.Bytes();

    // Greedy LZW with the same width and clear rules gives one code sequence, whatever the
    // string table's layout, so giflib's encoder must produce the very same bytes.
    const Bytes theirs =
        oracle::GiflibEncodeImageData(pixels.data(), c.width, c.height, c.bits, c.interlaced);
    // The sizes are compared separately so that a failure prints two numbers; the contents go
    // through EXPECT_TRUE, which does not dump megabytes of bytes.
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs) << "image data differs from giflib's";

    const oracle::DecodedGif decoded =
        oracle::GiflibDecode(oracle::WrapImageData(ours, c.width, c.height, c.bits, c.interlaced));
    // Has to stop the test on failure, since the next lines index Frames[0].
    ASSERT_EQ(decoded.Frames.size(), 1u);
    EXPECT_EQ(decoded.Frames[0].Interlaced, c.interlaced);
    // The input is in top to bottom order, so for an interlaced case this also proves that the
    // rows were sent in the pass order giflib expects.
    EXPECT_TRUE(decoded.Frames[0].Indices == pixels) << "giflib decodes other indices";
}

// The sizes include edges of the format: 5 is the smallest height at which all four interlace
// passes hold a row (0, then 4, then 2, then 1 and 3), and a single column makes every row one
// pixel long.
INSTANTIATE_TEST_SUITE_P(
    Spread, LZWInterop,
    testing::Values(InteropCase{"OnePixelOneBit", 1, 1, 1, false, Content::Flat},
                    InteropCase{"OnePixelEightBits", 1, 1, 8, false, Content::Random},
                    InteropCase{"TinyInterlaced", 3, 5, 2, true, Content::Random},
                    InteropCase{"TwoBitGradient", 64, 64, 2, false, Content::Gradient},
                    InteropCase{"ThreeBitStripesInterlaced", 97, 33, 3, true, Content::Stripes},
                    InteropCase{"FourBitRandom", 320, 200, 4, false, Content::Random},
                    InteropCase{"FiveBitGradientInterlaced", 255, 257, 5, true, Content::Gradient},
                    InteropCase{"SixBitRandomInterlaced", 400, 300, 6, true, Content::Random},
                    InteropCase{"SevenBitStripes", 640, 480, 7, false, Content::Stripes},
                    InteropCase{"EightBitFlat", 1000, 1000, 8, false, Content::Flat},
                    InteropCase{"EightBitGradient", 800, 600, 8, false, Content::Gradient},
                    InteropCase{"OneBitRandomWide", 4096, 3, 1, false, Content::Random},
                    InteropCase{"OneColumnTall", 1, 5000, 8, true, Content::Random},
                    // Megapixel frames that refill the string table hundreds of times.
                    InteropCase{"EightBitRandomFourMegapixels", 2000, 2000, 8, false,
                                Content::Random},
                    InteropCase{"EightBitStripesInterlacedSixMegapixels", 3000, 2000, 8, true,
                                Content::Stripes}),
    [](const testing::TestParamInfo<InteropCase>& caseInfo) {
        // GoogleTest builds the test's name from this, so each case name must be unique and free
        // of spaces and punctuation.
        return std::string(caseInfo.param.name);
    });

TEST(LZWInteropTest, SharedFilesReencodeToGiflibBytes) {
    for (const char* name : {"hippopotamus.regular.gif", "bricks-dither.gif", "hat.gif",
                             "harvesters.gif", "pjw-thumbnail.gif"}) {
        SCOPED_TRACE(name);
        const oracle::DecodedGif gif =
            oracle::GiflibDecodeFile(std::string(PARCELLON_TESTDATA_DIR) + "/gif/" + name);
        // A failure here leaves the whole test, so the files after this one in the list are not
        // tried.
        ASSERT_FALSE(gif.Frames.empty());
        const oracle::DecodedFrame& frame = gif.Frames[0];
        TMemoryStream stream;
        TLZWEncoder encoder;
        // Always uses 8 bits and a limit of 256, so every byte value is accepted whatever the size
        // of the file's palette. Only the first frame is encoded, not interlaced, and the result
        // is compared with giflib's encoding of the same indices, not with the data stored in the
        // file.
        encoder.EncodeFrame(stream, 8, frame.Width, frame.Height, false, frame.Indices.data(), 256);
        EXPECT_TRUE(stream.Bytes() == oracle::GiflibEncodeImageData(frame.Indices.data(),
                                                                    frame.Width, frame.Height, 8,
                                                                    false));
    }
}

}  // namespace
