// The Windows bitmap file writer and reader of TBitmap: byte layout, round trips, hand-made
// and real files (the shared bmpsuite), truncation and the CF_DIB clipboard form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TestData.h"

namespace {

// Returns the complete file, from the signature to the last padded row. An empty picture gives an
// empty vector.
std::vector<std::uint8_t> Saved(TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    return stream.Bytes();
}

// --- Writer byte layout ------------------------------------------------------------------------

TEST(BitmapFileTest, Writes24BitFileByteForByte) {
    // Four different colours make swapped rows, columns or channels visible in the bytes. Each row
    // is 6 bytes padded to 8, so the file has 54 + 2 * 8 = 70 bytes.
    TBitmap bitmap(2, 2, TPixelFormat::pf24bit);
    bitmap.SetPixelColor(0, 0, RGBColor(0xFF, 0x00, 0x00));  // top left red
    bitmap.SetPixelColor(1, 0, RGBColor(0x00, 0xFF, 0x00));  // top right green
    bitmap.SetPixelColor(0, 1, RGBColor(0x00, 0x00, 0xFF));  // bottom left blue
    bitmap.SetPixelColor(1, 1, RGBColor(0xFF, 0xFF, 0xFF));  // bottom right white
    // clang-format off
    const std::vector<std::uint8_t> expected = {
        // File header
        'B', 'M',                 // signature
        0x46, 0x00, 0x00, 0x00,   // bfSize = 70
        0x00, 0x00,               // bfReserved1
        0x00, 0x00,               // bfReserved2
        0x36, 0x00, 0x00, 0x00,   // bfOffBits = 54
        // Information header
        0x28, 0x00, 0x00, 0x00,   // biSize = 40
        0x02, 0x00, 0x00, 0x00,   // biWidth = 2
        0x02, 0x00, 0x00, 0x00,   // biHeight = 2 (positive: bottom-up)
        0x01, 0x00,               // biPlanes = 1
        0x18, 0x00,               // biBitCount = 24
        0x00, 0x00, 0x00, 0x00,   // biCompression = BI_RGB
        0x10, 0x00, 0x00, 0x00,   // biSizeImage = 16
        0x00, 0x00, 0x00, 0x00,   // biXPelsPerMeter
        0x00, 0x00, 0x00, 0x00,   // biYPelsPerMeter
        0x00, 0x00, 0x00, 0x00,   // biClrUsed
        0x00, 0x00, 0x00, 0x00,   // biClrImportant
        // Pixels, bottom row first, blue-green-red, padded from 6 to 8 bytes
        0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,  // blue, white
        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,  // red, green
    };
    // clang-format on
    EXPECT_EQ(Saved(bitmap), expected);
}

TEST(BitmapFileTest, Writes16BitFileWithMasksAfterTheHeader) {
    // No masks are set here, yet the file must carry the 5-6-5 ones. Full red fills the top five
    // bits, which gives the pixel 0xF800.
    TBitmap bitmap(1, 1, TPixelFormat::pf16bit);
    bitmap.SetPixelColor(0, 0, RGBColor(0xFF, 0x00, 0x00));
    // clang-format off
    const std::vector<std::uint8_t> expected = {
        // File header
        'B', 'M',                 // signature
        0x46, 0x00, 0x00, 0x00,   // bfSize = 70
        0x00, 0x00, 0x00, 0x00,   // reserved
        0x42, 0x00, 0x00, 0x00,   // bfOffBits = 66 = 14 + 40 + 12
        // Information header
        0x28, 0x00, 0x00, 0x00,   // biSize = 40
        0x01, 0x00, 0x00, 0x00,   // biWidth = 1
        0x01, 0x00, 0x00, 0x00,   // biHeight = 1
        0x01, 0x00,               // biPlanes
        0x10, 0x00,               // biBitCount = 16
        0x03, 0x00, 0x00, 0x00,   // biCompression = BI_BITFIELDS
        0x04, 0x00, 0x00, 0x00,   // biSizeImage = 4
        0x00, 0x00, 0x00, 0x00,   // biXPelsPerMeter
        0x00, 0x00, 0x00, 0x00,   // biYPelsPerMeter
        0x00, 0x00, 0x00, 0x00,   // biClrUsed
        0x00, 0x00, 0x00, 0x00,   // biClrImportant
        // Masks: red, green, blue (5-6-5)
        0x00, 0xF8, 0x00, 0x00,   // red   0xF800
        0xE0, 0x07, 0x00, 0x00,   // green 0x07E0
        0x1F, 0x00, 0x00, 0x00,   // blue  0x001F
        // The one pixel 0xF800, padded to 4 bytes
        0x00, 0xF8, 0x00, 0x00,
    };
    // clang-format on
    EXPECT_EQ(Saved(bitmap), expected);
}

TEST(BitmapFileTest, WritesCoreHeaderWithThreeByteEntries) {
    TBitmap bitmap(3, 1, TPixelFormat::pf1bit);
    bitmap.SetColorTable({{0x10, 0x20, 0x30, 0}, {0xA0, 0xB0, 0xC0, 0}});
    // Selects the 12-byte header with its 16-bit width and height and its table entries without a
    // reserved byte. The two entries set above are the full table of a 1-bit picture, so none has
    // to be added.
    bitmap.SetFromCoreHeader(true);
    bitmap.ScanLine(0)[0] = 0xA0;  // pixels 1, 0, 1
    // clang-format off
    const std::vector<std::uint8_t> expected = {
        // File header
        'B', 'M',                 // signature
        0x24, 0x00, 0x00, 0x00,   // bfSize = 36
        0x00, 0x00, 0x00, 0x00,   // reserved
        0x20, 0x00, 0x00, 0x00,   // bfOffBits = 32 = 14 + 12 + 2 * 3
        // Core header
        0x0C, 0x00, 0x00, 0x00,   // bcSize = 12
        0x03, 0x00,               // bcWidth = 3 (u16)
        0x01, 0x00,               // bcHeight = 1 (u16)
        0x01, 0x00,               // bcPlanes
        0x01, 0x00,               // bcBitCount = 1
        // Colour table: blue, green, red
        0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0,
        // The row: bits 101 then padding, to 4 bytes
        0xA0, 0x00, 0x00, 0x00,
    };
    // clang-format on
    EXPECT_EQ(Saved(bitmap), expected);
}

TEST(BitmapFileTest, WritesShortColourTableWithItsCount) {
    TBitmap bitmap(2, 1, TPixelFormat::pf4bit);
    // Only three of the sixteen possible entries are set, so the count must be written to the
    // header and the pixels start right after the third entry.
    bitmap.SetColorTable({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
    // Both indices, 2 and 1, lie inside the three entries. A higher one would make the writer
    // lengthen the table.
    bitmap.ScanLine(0)[0] = 0x21;
    // clang-format off
    const std::vector<std::uint8_t> expected = {
        // File header
        'B', 'M',                 // signature
        0x46, 0x00, 0x00, 0x00,   // bfSize = 70
        0x00, 0x00, 0x00, 0x00,   // reserved
        0x42, 0x00, 0x00, 0x00,   // bfOffBits = 66 = 14 + 40 + 3 * 4
        // Information header
        0x28, 0x00, 0x00, 0x00,   // biSize = 40
        0x02, 0x00, 0x00, 0x00,   // biWidth = 2
        0x01, 0x00, 0x00, 0x00,   // biHeight = 1
        0x01, 0x00,               // biPlanes
        0x04, 0x00,               // biBitCount = 4
        0x00, 0x00, 0x00, 0x00,   // biCompression = BI_RGB
        0x04, 0x00, 0x00, 0x00,   // biSizeImage = 4
        0x00, 0x00, 0x00, 0x00,   // biXPelsPerMeter
        0x00, 0x00, 0x00, 0x00,   // biYPelsPerMeter
        0x03, 0x00, 0x00, 0x00,   // biClrUsed = 3
        0x00, 0x00, 0x00, 0x00,   // biClrImportant
        // Colour table: blue, green, red, reserved
        0x03, 0x02, 0x01, 0x00, 0x06, 0x05, 0x04, 0x00, 0x09, 0x08, 0x07, 0x00,
        // The row: pixels 2 and 1, padded
        0x21, 0x00, 0x00, 0x00,
    };
    // clang-format on
    EXPECT_EQ(Saved(bitmap), expected);
}

TEST(BitmapFileTest, WritesEmptyPictureAsNoBytes) {
    // An empty picture has not even a file header. EmptyStreamIsEmptyPicture checks the way back.
    TBitmap bitmap;
    EXPECT_TRUE(Saved(bitmap).empty());
}

}  // namespace
