// Canvas copies between indexed bitmaps of one layout: indices kept exactly, outside is black.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// Two equal entries (0 and 1), then black at 2 and white at 3.
std::vector<TPaletteEntry> TableWithDuplicates() {
    return {{200, 10, 10, 0}, {200, 10, 10, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}};
}

// Reads the stored index instead of the colour, because entries 0 and 1 look the same through
// GetPixelColor. For x = 9 at 1 bit it takes byte 1 and shifts by 6; for x = 3 at 4 bits it takes
// the low half of byte 1. The default branch assumes one byte a pixel, so it fits pf8bit only.
unsigned IndexOf(const TBitmap& bitmap, std::int32_t x, std::int32_t y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    const auto ux = static_cast<std::size_t>(x);
    switch (bitmap.BitsPerPixel()) {
        case 1:
            return (static_cast<unsigned>(row[ux / 8]) >> (7 - ux % 8)) & 1u;
        case 4:
            return ux % 2 == 0 ? row[ux / 2] >> 4u : row[ux / 2] & 0x0Fu;
        default:
            return row[ux];
    }
}

TEST(CanvasCopyTest, IndexedCopiesKeepEveryIndex) {
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        const int bits = ::BitsPerPixel(format);
        TBitmap source(13, 3, format);
        // A 1-bit pixel reaches only entries 0 and 1, so that format keeps the table it was made
        // with.
        if (bits > 1) source.SetColorTable(TableWithDuplicates());
        // Indices cycle through 0..9 (0..1 for 1 bit): the duplicate entries 0 and 1 and the
        // indices past the 4-entry table survive only an index-for-index copy.
        const unsigned count = bits == 1 ? 2 : 10;
        // Indices are packed by hand, since setting pixels by colour could not tell entry 0 from 1
        // or reach an index past the table.
        for (std::int32_t y = 0; y < 3; ++y) {
            std::uint8_t* row = source.ScanLine(y);
            for (std::int32_t x = 0; x < 13; ++x) {
                const auto index = static_cast<unsigned>(x + y) % count;
                const auto ux = static_cast<std::size_t>(x);
                if (bits == 8) row[ux] = static_cast<std::uint8_t>(index);
                if (bits == 4)
                    row[ux / 2] =
                        static_cast<std::uint8_t>(ux % 2 == 0 ? (row[ux / 2] & 0x0F) | (index << 4)
                                                              : (row[ux / 2] & 0xF0) | index);
                // Only ones are written; the zeros rely on a new bitmap starting cleared.
                if (bits == 1 && index != 0)
                    row[ux / 8] = static_cast<std::uint8_t>(row[ux / 8] | (0x80u >> (ux % 8)));
            }
        }
        TBitmap dest;
        // Assign followed by resizing gives dest the source's format and table at a smaller size.
        dest.Assign(&source);
        dest.SetHeight(2);
        dest.SetWidth(9);
        // Starting at x = 3 puts the copy off a byte boundary at 1 and 4 bits, so pixels must be
        // shifted into place. At 4 and 8 bits dest (0, 0) receives source (3, 1), index 4, which
        // is already past the table.
        dest.Canvas().CopyRect(Rect(0, 0, 9, 2), source.Canvas(), Rect(3, 1, 12, 3));
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(IndexOf(dest, x, y), IndexOf(source, x + 3, y + 1)) << x << "," << y;
    }
}

TEST(CanvasCopyTest, IndexedSourceOutsideThePictureIsTheBlackEntry) {
    for (TPixelFormat format : {TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        TBitmap source(4, 4, format);
        source.SetColorTable(TableWithDuplicates());
        TBitmap dest;
        dest.Assign(&source);
        // Dest (x, y) reads source (x - 2, y - 1): (0, 0) and (1, 2) fall outside, while (2, 1)
        // reads (0, 0). Dest starts with index 0 everywhere, which is not black here, so a 2 can
        // only come from the copy.
        dest.Canvas().CopyRect(Rect(0, 0, 4, 4), source.Canvas(), Rect(-2, -1, 2, 3));
        EXPECT_EQ(IndexOf(dest, 0, 0), 2u);  // outside: the black entry
        EXPECT_EQ(IndexOf(dest, 1, 2), 2u);
        EXPECT_EQ(IndexOf(dest, 2, 1), 0u);  // inside: the source's index 0
        EXPECT_EQ(dest.GetPixelColor(0, 0), clBlack);
    }
}

}  // namespace
