// The encoders' shared pixel walk: plain frames, and interlaced rows in pass order, pixel by
// pixel (AdvancePixel) and a stretch at a time (AdvanceStretch, as the encoders take it).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gif/encoding/GIFEncoder.h"
#include "platform/io/Stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Records the offset of every pixel the walk visits, through AdvancePixel.
class PixelRecorder : public TGIFEncoder {
  public:
    std::vector<long> offsets;
    void EncodePixels() override {
        do {
            offsets.push_back(static_cast<long>(FCurrentPixel - FSourcePixels));
            ++FCurrentPixel;
        } while (AdvancePixel());
    }
};

// Records each stretch of the walk as [first offset, end offset), through AdvanceStretch.
class StretchRecorder : public TGIFEncoder {
  public:
    std::vector<std::pair<long, long>> stretches;
    void EncodePixels() override {
        do {
            stretches.emplace_back(static_cast<long>(FCurrentPixel - FSourcePixels),
                                   static_cast<long>(FStretchEnd - FSourcePixels));
            FCurrentPixel = FStretchEnd;
        } while (AdvanceStretch());
    }
};

struct WalkCase {
    int height;
    std::vector<int> rows;
};

// Rows of the four passes (every 8th from 0, every 8th from 4, every 4th from 2, every 2nd
// from 1), written out.
const WalkCase kInterlacedCases[] = {
    {1, {0}},
    {2, {0, 1}},
    {3, {0, 2, 1}},
    {4, {0, 2, 1, 3}},
    {5, {0, 4, 2, 1, 3}},
    {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
    {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
};

TEST(GIFEncoderTest, AdvancePixelWalksInterlacedRowsInPassOrder) {
    const int width = 3;
    for (const WalkCase& c : kInterlacedCases) {
        SCOPED_TRACE("height " + std::to_string(c.height));
        const Bytes pixels(static_cast<std::size_t>(width * c.height), 0);
        PixelRecorder recorder;
        TMemoryStream stream;
        recorder.EncodeFrame(stream, 2, width, c.height, true, pixels.data(), 4);
        std::vector<long> expected;
        for (int row : c.rows)
            for (int x = 0; x < width; ++x) expected.push_back(row * width + x);
        EXPECT_EQ(recorder.offsets, expected);
    }
}

TEST(GIFEncoderTest, AdvanceStretchGivesOneStretchPerInterlacedRow) {
    const int width = 5;
    for (const WalkCase& c : kInterlacedCases) {
        SCOPED_TRACE("height " + std::to_string(c.height));
        const Bytes pixels(static_cast<std::size_t>(width * c.height), 0);
        StretchRecorder recorder;
        TMemoryStream stream;
        recorder.EncodeFrame(stream, 2, width, c.height, true, pixels.data(), 4);
        std::vector<std::pair<long, long>> expected;
        for (int row : c.rows) expected.emplace_back(row * width, (row + 1) * width);
        EXPECT_EQ(recorder.stretches, expected);
    }
}

TEST(GIFEncoderTest, PlainWalkIsOneStretchVisitingEveryPixelOnce) {
    const Bytes pixels(12, 0);
    PixelRecorder pixelRecorder;
    TMemoryStream stream;
    pixelRecorder.EncodeFrame(stream, 2, 4, 3, false, pixels.data(), 4);
    EXPECT_EQ(pixelRecorder.offsets, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    StretchRecorder stretchRecorder;
    TMemoryStream other;
    stretchRecorder.EncodeFrame(other, 2, 4, 3, false, pixels.data(), 4);
    EXPECT_EQ(stretchRecorder.stretches, (std::vector<std::pair<long, long>>{{0, 12}}));
}

TEST(GIFEncoderTest, FrameWithoutPixelsIsNotWalked) {
    // Zero width or height: the pixel loop is never entered, only the end code is written.
    for (const auto& [width, height] : {std::pair{0, 4}, std::pair{4, 0}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const Bytes pixels(4, 0);
        StretchRecorder recorder;
        TMemoryStream stream;
        recorder.EncodeFrame(stream, 2, width, height, true, pixels.data(), 4);
        EXPECT_TRUE(recorder.stretches.empty());
    }
}

}  // namespace
