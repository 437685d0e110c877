// Tests of the bitmap-to-image conversion: every pixel format, and the region renderer
// against the canvas's own nearest-neighbour stretch.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/qt/QtImage.h"

namespace {

// Draws a computed pattern in each of seven pixel formats, sends it through the image conversion
// and the region renderer, and compares the results pixel by pixel. Expected colours are read back
// from a bitmap rather than taken from the pattern's arithmetic, so a format that cannot hold a
// colour exactly is judged by what it stored. The last test covers the edges: a region past the
// view, an empty bitmap and a null image.
std::unique_ptr<TBitmap> Pattern(int width, int height, TPixelFormat format) {
    auto bitmap = std::make_unique<TBitmap>(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixelColor(
                x, y,
                RGBColor(static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 53),
                         static_cast<std::uint8_t>((x ^ y) * 16)));
    return bitmap;
}

// qRgb sets alpha to 255, so comparing with QImage::pixel also demands an opaque image.
QRgb Rgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

struct FormatCase {
    const char* name;
    TPixelFormat format;
};

class QtImageFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(QtImageFormats, ImageShowsTheBitmapsColours) {
    const std::unique_ptr<TBitmap> owned = Pattern(13, 7, GetParam().format);
    TBitmap& bitmap = *owned;
    const QImage image = ImageFromBitmap(bitmap);
    ASSERT_EQ(image.size(), QSize(13, 7));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(image.pixel(x, y), Rgb(bitmap.GetPixelColor(x, y))) << x << "," << y;
}

TEST_P(QtImageFormats, RenderedRegionMatchesTheCanvasStretch) {
    const std::unique_ptr<TBitmap> owned = Pattern(13, 7, GetParam().format);
    TBitmap& bitmap = *owned;
    struct View {
        int width, height;
        QRect region;
    };
    // Same size, enlarged and shrunk views, by whole and fractional factors; 5x14 narrows the
    // width while doubling the height. The 19x10 region ends exactly at the view's right and
    // bottom edges.
    for (const View& v : {View{13, 7, QRect(0, 0, 13, 7)}, View{130, 70, QRect(17, 5, 60, 40)},
                          View{39, 21, QRect(0, 0, 39, 21)}, View{3, 1, QRect(0, 0, 3, 1)},
                          View{19, 10, QRect(4, 3, 15, 7)}, View{6, 3, QRect(1, 1, 4, 2)},
                          View{5, 14, QRect(1, 2, 4, 9)}}) {
        SCOPED_TRACE(std::to_string(v.width) + "x" + std::to_string(v.height));
        TBitmap stretched(v.width, v.height, TPixelFormat::pf24bit);
        stretched.Canvas().StretchDraw(Rect(0, 0, v.width, v.height), bitmap);
        // Image coordinates count from the region's corner: for the region at (17, 5), image pixel
        // (0, 0) must equal pixel (17, 5) of the whole stretched view.
        const QImage image = RenderStretched(bitmap, QSize(v.width, v.height), v.region);
        ASSERT_EQ(image.size(), v.region.size());
        for (int y = 0; y < v.region.height(); ++y)
            for (int x = 0; x < v.region.width(); ++x)
                ASSERT_EQ(image.pixel(x, y),
                          Rgb(stretched.GetPixelColor(v.region.left() + x, v.region.top() + y)))
                    << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(All, QtImageFormats,
                         testing::Values(FormatCase{"Bits1", TPixelFormat::pf1bit},
                                         FormatCase{"Bits4", TPixelFormat::pf4bit},
                                         FormatCase{"Bits8", TPixelFormat::pf8bit},
                                         FormatCase{"Bits15", TPixelFormat::pf15bit},
                                         FormatCase{"Bits16", TPixelFormat::pf16bit},
                                         FormatCase{"Bits24", TPixelFormat::pf24bit},
                                         FormatCase{"Bits32", TPixelFormat::pf32bit}),
                         [](const testing::TestParamInfo<FormatCase>& p) {
                             return std::string(p.param.name);
                         });

TEST(QtImageTest, RegionBeyondTheViewIsBlackAndEmptyBitmapGivesNullImage) {
    const std::unique_ptr<TBitmap> owned = Pattern(4, 4, TPixelFormat::pf24bit);
    const TBitmap& bitmap = *owned;
    // The 4x4 bitmap doubles to 8x8, so view pixel (6, 6) shows source pixel (3, 3), while the
    // region's last pixel is view (9, 9), beyond the view's last at 7. Source (3, 3) is drawn as
    // (114, 159, 0), which cannot pass for the black outside.
    const QImage image = RenderStretched(bitmap, QSize(8, 8), QRect(6, 6, 4, 4));
    EXPECT_EQ(image.pixel(0, 0), Rgb(bitmap.GetPixelColor(3, 3)));
    EXPECT_EQ(image.pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_TRUE(ImageFromBitmap(TBitmap()).isNull());
    EXPECT_EQ(BitmapFromImage(QImage()), nullptr);
    const std::unique_ptr<TBitmap> back = BitmapFromImage(ImageFromBitmap(bitmap));
    ASSERT_NE(back, nullptr);
    // Pixel (2, 1) is drawn as (75, 53, 48), three different channels, so swapped red and blue
    // would show.
    EXPECT_EQ(back->GetPixelColor(2, 1), bitmap.GetPixelColor(2, 1));
}

}  // namespace
