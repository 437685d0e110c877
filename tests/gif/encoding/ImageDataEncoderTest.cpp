// The contract both image data encoders (LZW and run-length) keep: the frame without pixels,
// the colour limit, the partial block a bad pixel leaves, and interlaced rows in pass order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gif/encoding/LZWEncoder.h"
#include "gif/encoding/RLEEncoder.h"
#include "gif/model/GIFException.h"
#include "platform/io/Stream.h"
#include "tests/gif/encoding/ImageDataCodes.h"
#include "tests/support/ExpectThrowMsg.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using imagedata::Unblock;

template <typename TEncoder>
class ImageDataEncoderTest : public testing::Test {
  protected:
    static Bytes Encode(const Bytes& pixels, int width, int height, int bits,
                        bool interlaced = false, int colorLimit = 256) {
        TMemoryStream stream;
        TEncoder encoder;
        encoder.EncodeFrame(stream, static_cast<std::uint8_t>(bits), width, height, interlaced,
                            pixels.empty() ? nullptr : pixels.data(), colorLimit);
        return stream.Bytes();
    }
};

class EncoderNames {
  public:
    template <typename T>
    static std::string GetName(int) {
        if constexpr (std::is_same_v<T, TLZWEncoder>) return "LZW";
        return "RLE";
    }
};

using Encoders = testing::Types<TLZWEncoder, TRLEEncoder>;
TYPED_TEST_SUITE(ImageDataEncoderTest, Encoders, EncoderNames);

TYPED_TEST(ImageDataEncoderTest, NoPixelsGiveTheEndCodeAlone) {
    // No clear code: one sub-block with the end code, at the start width.
    EXPECT_EQ(this->Encode({}, 0, 0, 8), (Bytes{0x08, 0x02, 0x01, 0x01, 0x00}));
    EXPECT_EQ(this->Encode({}, 5, 0, 4), (Bytes{0x04, 0x01, 0x11, 0x00}));
}

TYPED_TEST(ImageDataEncoderTest, ChecksPixelsAgainstTheColorLimit) {
    EXPECT_NO_THROW(this->Encode({0, 1, 4, 2}, 4, 1, 3, false, 5));
    EXPECT_NO_THROW(this->Encode({0, 4, 4, 4, 2}, 5, 1, 3, false, 5));
    EXPECT_THROW_MSG(this->Encode({0, 1, 5, 2}, 4, 1, 3, false, 5), GIFException,
                     "Color not in color table");
    EXPECT_THROW_MSG(this->Encode({0, 4, 4, 5, 5}, 5, 1, 3, false, 5), GIFException,
                     "Color not in color table");
    EXPECT_THROW_MSG(this->Encode({5, 1}, 2, 1, 3, false, 5), GIFException,
                     "Color not in color table");
}

TYPED_TEST(ImageDataEncoderTest, BadPixelLeavesPartialBlockWithoutTerminator) {
    // 100 good pixels, then a bad one: the whole bytes of the codes emitted so far are written as
    // one sub-block; no end code, no terminator.
    Bytes pixels(101);
    for (int i = 0; i < 100; ++i)
        pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 16);
    pixels[100] = 16;
    TMemoryStream stream;
    TypeParam encoder;
    EXPECT_THROW_MSG(encoder.EncodeFrame(stream, 4, 101, 1, false, pixels.data(), 16), GIFException,
                     "Color not in color table");
    const Bytes& written = stream.Bytes();
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written[0], 4);
    EXPECT_EQ(written[1], written.size() - 2);

    // The same bytes start the data of the frame cut before the bad pixel.
    const Bytes good = this->Encode(Bytes(pixels.begin(), pixels.begin() + 100), 100, 1, 4);
    const Bytes goodData = Unblock(good);
    const Bytes partial(written.begin() + 2, written.end());
    ASSERT_LE(partial.size(), goodData.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), goodData.begin()));
}

TYPED_TEST(ImageDataEncoderTest, InterlacedFrameEncodesRowsInPassOrder) {
    // Encoding interlaced equals encoding the rows reordered into pass order, not interlaced
    // (for the run-length encoder, runs carry on from one stored row to the next).
    struct Case {
        const char* name;
        int width, bits;
        std::vector<int> passOrder;
        bool random;
    };
    const Case cases[] = {
        {"RandomPixels", 13, 3, {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9}, true},
        {"RunsAcrossRows", 9, 2, {0, 8, 4, 12, 2, 6, 10, 1, 3, 5, 7, 9, 11}, false},
        {"OneRow", 5, 2, {0}, true},
        {"ThreeRows", 4, 2, {0, 2, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.width;
        const int h = static_cast<int>(c.passOrder.size());
        Bytes pixels(static_cast<std::size_t>(w * h));
        std::mt19937 random(9);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(y * w + x)] =
                    c.random ? static_cast<std::uint8_t>(random() % (1u << c.bits))
                             : static_cast<std::uint8_t>(y % 3 == 0 ? 2 : x / 4);
        Bytes reordered;
        for (int row : c.passOrder)
            reordered.insert(reordered.end(), pixels.begin() + row * w,
                             pixels.begin() + (row + 1) * w);
        EXPECT_EQ(this->Encode(pixels, w, h, c.bits, true),
                  this->Encode(reordered, w, h, c.bits, false));
    }
}

}  // namespace
