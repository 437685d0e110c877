// Canvas copies: equal rectangles copy pixels, source pixels outside the picture are black.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// Gives each position its own colour, so a copy shifted by one pixel shows up, and a blue of 100
// keeps true-colour pixels from being black. Positions stay distinct only up to 255 pixels a side,
// where the casts begin to wrap. In an indexed format the table limits what is stored, so compare
// with the source's GetPixelColor, not with the formula.
std::unique_ptr<TBitmap> Numbered(std::int32_t w, std::int32_t h, TPixelFormat format) {
    auto bitmap = std::make_unique<TBitmap>(w, h, format);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            bitmap->SetPixelColor(
                x, y,
                RGBColor(static_cast<std::uint8_t>(x + 1), static_cast<std::uint8_t>(y + 1), 100));
    return bitmap;
}

}  // namespace

TEST(CanvasTest, CopyRectCopiesThePixelsOfEqualRectangles) {
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        const auto owned = Numbered(10, 8, format);
        TBitmap& source = *owned;
        TBitmap dest(4, 3, format);
        // Right and bottom edges are exclusive: 5 to 9 and 4 to 7 make 4 x 3 pixels, the last
        // being source (8, 6).
        dest.Canvas().CopyRect(Rect(0, 0, 4, 3), source.Canvas(), Rect(5, 4, 9, 7));
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(dest.GetPixelColor(x, y), source.GetPixelColor(x + 5, y + 4));
    }
}

TEST(CanvasTest, SourceOutsideThePictureIsBlack) {
    const auto owned = Numbered(4, 4, TPixelFormat::pf24bit);
    TBitmap& source = *owned;
    TBitmap dest(4, 4, TPixelFormat::pf24bit);
    // White beforehand, so that black outside the picture proves the copy wrote there instead of
    // skipping those pixels.
    dest.Canvas().Brush.Color = clWhite;
    dest.Canvas().FillRect(Rect(0, 0, 4, 4));
    // Dest (x, y) reads source (x - 2, y + 2): columns 0 and 1 lie left of the picture, and rows 2
    // and 3 lie below it, so (3, 2) would need source row 4 of a picture ending at 3.
    dest.Canvas().CopyRect(Rect(0, 0, 4, 4), source.Canvas(), Rect(-2, 2, 2, 6));
    EXPECT_EQ(dest.GetPixelColor(0, 0), clBlack);
    EXPECT_EQ(dest.GetPixelColor(1, 1), clBlack);
    EXPECT_EQ(dest.GetPixelColor(2, 0), source.GetPixelColor(0, 2));
    EXPECT_EQ(dest.GetPixelColor(3, 1), source.GetPixelColor(1, 3));
    EXPECT_EQ(dest.GetPixelColor(3, 2), clBlack);
}

TEST(CanvasTest, CopiesBetweenFormatsByColour) {
    const auto owned = Numbered(3, 3, TPixelFormat::pf24bit);
    TBitmap& source = *owned;
    // At width 3 both formats have 12-byte rows, yet pixel 2 starts at byte 6 in one and byte 8 in
    // the other; copying raw rows would fit in size but give wrong colours.
    TBitmap dest(3, 3, TPixelFormat::pf32bit);
    dest.Canvas().CopyRect(Rect(0, 0, 3, 3), source.Canvas(), Rect(0, 0, 3, 3));
    EXPECT_EQ(dest.GetPixelColor(2, 1), source.GetPixelColor(2, 1));
}

TEST(CanvasTest, IndexedCopyKeepsIndices) {
    TBitmap source(4, 1, TPixelFormat::pf8bit);
    source.ScanLine(0)[3] = 200;
    TBitmap dest;
    dest.Assign(&source);
    dest.SetWidth(2);
    // Source column 3 lands in column 1, carrying its index 200 unchanged.
    dest.Canvas().CopyRect(Rect(0, 0, 2, 1), source.Canvas(), Rect(2, 0, 4, 1));
    EXPECT_EQ(dest.ScanLine(0)[1], 200);
}

TEST(CanvasTest, MaskedCopyKeepsTheDestinationUnderSetBitsAtAnyScale) {
    // Source 3 x 1: colours 1, 2, 3; the mask marks its middle pixel.
    const auto owned = Numbered(3, 1, TPixelFormat::pf8bit);
    TBitmap& source = *owned;
    // 0x40 is binary 01000000, so only pixel 1 is set. The input row has 2 bytes while a TBitmap
    // row has 4, so rows cannot be taken over as one block.
    const std::vector<std::uint8_t> bits{0x40, 0x00};  // one row, padded to 16 bits
    const std::unique_ptr<TBitmap> mask = CreateMonochromeBitmap(3, 1, bits);
    ASSERT_EQ(mask->PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(mask->GetPixelColor(1, 0), clWhite);
    EXPECT_EQ(mask->GetPixelColor(0, 0), clBlack);
    const TColor keep = RGBColor(9, 9, 9);
    // Stretched to 6, each source pixel and its mask bit cover two columns: 2 and 3 keep the old
    // colour, the other four take the source's.
    for (const bool stretched : {false, true}) {
        SCOPED_TRACE(stretched);
        const std::int32_t width = stretched ? 6 : 3;
        TBitmap dest(width, 1, TPixelFormat::pf24bit);
        dest.Canvas().Brush.Color = keep;
        dest.Canvas().FillRect(Rect(0, 0, width, 1));
        dest.Canvas().MaskedCopyRect(Rect(0, 0, width, 1), source.Canvas(), Rect(0, 0, 3, 1),
                                     *mask);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t sx = stretched ? x / 2 : x;
            EXPECT_EQ(dest.GetPixelColor(x, 0), sx == 1 ? keep : source.GetPixelColor(sx, 0)) << x;
        }
    }
}

TEST(CanvasTest, MonochromeBitmapsTakeRowsPaddedTo16Bits) {
    // 17 pixels need 4 bytes a row; the second row starts at byte 4.
    const std::vector<std::uint8_t> bits{0x80, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00};
    const std::unique_ptr<TBitmap> mask = CreateMonochromeBitmap(17, 2, bits);
    EXPECT_EQ(mask->GetPixelColor(0, 0), clWhite);
    EXPECT_EQ(mask->GetPixelColor(16, 0), clWhite);
    EXPECT_EQ(mask->GetPixelColor(15, 1), clWhite);
    EXPECT_EQ(mask->GetPixelColor(1, 0), clBlack);
    // Three rows would need 12 bytes, but only 8 are given.
    EXPECT_THROW((void)CreateMonochromeBitmap(17, 3, bits), EInvalidGraphic);
}

TEST(CanvasTest, DrawingTellsTheBitmapsOwner) {
    TBitmap bitmap(2, 2, TPixelFormat::pf24bit);
    int changes = 0;
    bitmap.OnChange = [&](TObject*) { ++changes; };
    bitmap.Canvas().FillRect(Rect(0, 0, 1, 1));
    const auto owned = Numbered(2, 2, TPixelFormat::pf24bit);
    bitmap.Canvas().CopyRect(Rect(0, 0, 2, 2), owned->Canvas(), Rect(0, 0, 2, 2));
    // One notice for each canvas call, however many pixels it covers. Filling the numbered bitmap
    // adds none, as it is a separate object.
    EXPECT_EQ(changes, 2);
    // The handle of a canvas tells whether it still exists.
    std::weak_ptr<const void> handle;
    {
        TBitmap gone(1, 1, TPixelFormat::pf24bit);
        // Kept as a weak pointer, the handle does not prolong the canvas's life, so it expires
        // once the bitmap leaves the block.
        handle = gone.Canvas().Handle();
        EXPECT_FALSE(handle.expired());
    }
    EXPECT_TRUE(handle.expired());
}
