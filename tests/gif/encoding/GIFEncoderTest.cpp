// The encoders' shared pixel walk: plain rows, and interlaced rows in pass order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/encoding/GIFEncoder.h"
#include "platform/io/Stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Records the walk's rows through the base class's AdvancePixel.
class RowRecorder : public TGIFEncoder {
  public:
    std::vector<int> rows;
    void EncodePixels() override {
        do {
            const auto offset = FCurrentPixel - FSourcePixels;
            const int row = static_cast<int>(offset / FRowLength);
            if (rows.empty() || rows.back() != row) rows.push_back(row);
            ++FCurrentPixel;
        } while (AdvancePixel());
    }
};

TEST(GIFEncoderTest, WalksInterlacedRowsInPassOrder) {
    const struct {
        int height;
        std::vector<int> rows;
    } cases[] = {{1, {0}},          {2, {0, 1}},          {3, {0, 2, 1}},
                 {4, {0, 2, 1, 3}}, {5, {0, 4, 2, 1, 3}}, {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.height));
        const Bytes pixels(static_cast<std::size_t>(3 * c.height), 0);
        RowRecorder recorder;
        TMemoryStream stream;
        recorder.EncodeFrame(stream, 2, 3, c.height, true, pixels.data(), 4);
        EXPECT_EQ(recorder.rows, c.rows);
    }
}

TEST(GIFEncoderTest, PlainWalkVisitsEveryPixelOnce) {
    const Bytes pixels(12, 0);
    RowRecorder recorder;
    TMemoryStream stream;
    recorder.EncodeFrame(stream, 2, 4, 3, false, pixels.data(), 4);
    EXPECT_EQ(recorder.rows, (std::vector<int>{0, 1, 2}));
}

}  // namespace
