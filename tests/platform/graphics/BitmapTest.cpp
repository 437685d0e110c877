// TBitmap storage: formats, strides, shared pixels, resizing and in-place conversion.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"

// Rows are rounded up to whole 32-bit groups: 33 pixels of 1 bit need two groups, so 8 bytes, and
// 3 pixels of 24 bits are 72 bits, so 12 bytes. pf15bit stores 16 bits a pixel, which is why 3 of
// them take 8 bytes.
TEST(BitmapTest, StrideIsPaddedToFourBytes) {
    struct Case {
        TPixelFormat format;
        std::int32_t width;
        std::size_t stride;
    };
    const Case cases[] = {{TPixelFormat::pf1bit, 1, 4},  {TPixelFormat::pf1bit, 33, 8},
                          {TPixelFormat::pf4bit, 9, 8},  {TPixelFormat::pf8bit, 5, 8},
                          {TPixelFormat::pf15bit, 3, 8}, {TPixelFormat::pf24bit, 3, 12},
                          {TPixelFormat::pf24bit, 1, 4}, {TPixelFormat::pf32bit, 3, 12}};
    for (const Case& c : cases) {
        TBitmap bitmap(c.width, 2, c.format);
        EXPECT_EQ(bitmap.Stride(), c.stride) << static_cast<int>(c.format) << " " << c.width;
        EXPECT_EQ(bitmap.Pixels().size(), c.stride * 2);
    }
}

TEST(BitmapTest, PixelColoursRoundTripInEveryTrueColourFormat) {
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        TBitmap bitmap(4, 3, format);
        bitmap.SetPixelColor(2, 1, RGBColor(10, 200, 30));
        EXPECT_EQ(bitmap.GetPixelColor(2, 1), RGBColor(10, 200, 30));
        EXPECT_EQ(bitmap.GetPixelColor(0, 0), clBlack);
    }
    TBitmap bits15(2, 2, TPixelFormat::pf15bit);
    bits15.SetPixelColor(1, 1, RGBColor(255, 0, 255));
    EXPECT_EQ(bits15.GetPixelColor(1, 1), RGBColor(255, 0, 255));
    // Five bits a channel: 255 becomes 31, giving red 31 << 10 plus blue 31, 0x7C1F. Pixel 1 takes
    // bytes 2 and 3, low byte first.
    EXPECT_EQ(bits15.ScanLine(1)[2] | (bits15.ScanLine(1)[3] << 8), 0x7C1F);
}

TEST(BitmapTest, IndexedPixelsPackMostSignificantFirst) {
    TBitmap bits1(10, 1, TPixelFormat::pf1bit);
    bits1.SetPixelColor(0, 0, clWhite);
    bits1.SetPixelColor(9, 0, clWhite);
    EXPECT_EQ(bits1.ScanLine(0)[0], 0x80);
    // Pixel 9 is the second pixel of byte 1, so its bit is 0x80 >> 1.
    EXPECT_EQ(bits1.ScanLine(0)[1], 0x40);
    TBitmap bits4(3, 1, TPixelFormat::pf4bit);
    bits4.SetPixelColor(0, 0, clWhite);              // entry 15 of the standard 16 colours
    bits4.SetPixelColor(1, 0, RGBColor(255, 0, 0));  // entry 9
    EXPECT_EQ(bits4.ScanLine(0)[0], 0xF9);
}

TEST(BitmapTest, AssignSharesUntilWritten) {
    TBitmap a(3, 3, TPixelFormat::pf8bit);
    a.ScanLine(1)[1] = 42;
    TBitmap b;
    b.Assign(&a);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(b.ColorTable(), a.ColorTable());
    // The addresses must be compared before the write below, which gives b pixels of its own.
    EXPECT_EQ(b.Pixels().data(), a.Pixels().data());
    b.ScanLine(1)[1] = 7;
    EXPECT_EQ(a.ScanLine(1)[1], 42);
    EXPECT_EQ(b.ScanLine(1)[1], 7);
}

TEST(BitmapTest, ResizingKeepsFormatPaletteAndTopLeftPixels) {
    TBitmap bitmap(4, 4, TPixelFormat::pf8bit);
    bitmap.SetColorTable({{1, 2, 3, 0}, {4, 5, 6, 0}});
    bitmap.ScanLine(0)[0] = 1;
    bitmap.ScanLine(3)[3] = 1;
    bitmap.SetHeight(2);
    // Widening from 4 to 6 pixels takes the stride from 4 to 8 bytes, so rows have to be carried
    // over one by one; a block copy would put old row 1 inside new row 0.
    bitmap.SetWidth(6);
    EXPECT_EQ(bitmap.Width(), 6);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(bitmap.ColorTable().size(), 2u);
    EXPECT_EQ(bitmap.ScanLine(0)[0], 1);
    EXPECT_EQ(bitmap.ScanLine(1)[5], 0);
}

TEST(BitmapTest, ConvertsInPlaceBetweenFormats) {
    TBitmap bitmap(2, 1, TPixelFormat::pf24bit);
    bitmap.SetPixelColor(0, 0, RGBColor(255, 255, 255));
    bitmap.SetPixelColor(1, 0, RGBColor(12, 34, 56));
    bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(bitmap.GetPixelColor(1, 0), RGBColor(12, 34, 56));
    // One bit leaves just black and white, so the exact colour of pixel 1 has to be checked before
    // this step; being dark, it ends as black.
    bitmap.SetPixelFormat(TPixelFormat::pf1bit);
    EXPECT_EQ(bitmap.GetPixelColor(0, 0), clWhite);
    EXPECT_EQ(bitmap.GetPixelColor(1, 0), clBlack);
}

TEST(BitmapTest, RefusesPixelMemoryBeyondTheLimit) {
    // 70000 x 70000 x 4 is 19,600,000,000 bytes; worked out in 32 bits the size would wrap to a
    // much smaller number.
    EXPECT_THROW(TBitmap(70000, 70000, TPixelFormat::pf32bit), EOutOfResources);
    EXPECT_THROW(TBitmap(-1, 2, TPixelFormat::pf8bit), EInvalidGraphic);
}

TEST(BitmapTest, ResizingThroughZeroWidthKeepsItsFormat) {
    TBitmap bitmap(3, 2, TPixelFormat::pf24bit);
    bitmap.SetWidth(0);
    EXPECT_TRUE(bitmap.Empty());
    bitmap.SetWidth(5);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    // The height is not set again, so reading row 1 also shows that both rows outlived the zero
    // width.
    EXPECT_EQ(bitmap.GetPixelColor(4, 1), clBlack);
}
