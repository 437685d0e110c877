// Tests of the icon reader: a hand-made palette icon, a 32-bit icon written by Qt, damage.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/core/Exceptions.h"
#include "platform/formats/Icon.h"
#include "platform/graphics/Canvas.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TestData.h"

namespace {

// A 2 x 2 icon with 1 bit per pixel: two colours, the top-right pixel transparent.
const std::vector<std::uint8_t> kTinyIcon = {
    // Directory: reserved 0, type 1, one image.
    0, 0, 1, 0, 1, 0,
    // Entry: 2 x 2, 2 colours, reserved, planes 1, 1 bit, 64 bytes of image at offset 22.
    2, 2, 2, 0, 1, 0, 1, 0, 64, 0, 0, 0, 22, 0, 0, 0,
    // Info header: size 40, width 2, height 4 (XOR + AND), planes 1, 1 bit, no compression.
    40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    // Colours (blue, green, red, 0): 0 = red, 1 = white.
    0, 0, 255, 0, 255, 255, 255, 0,
    // XOR rows bottom-up, padded to 4 bytes: bottom row 0 1, top row 1 0.
    0x40, 0, 0, 0, 0x80, 0, 0, 0,
    // AND rows bottom-up: bottom row opaque, top row's right pixel transparent.
    0x00, 0, 0, 0, 0x40, 0, 0, 0};

std::unique_ptr<TIcon> Load(const std::vector<std::uint8_t>& bytes) {
    auto stream = MakeMemoryStream(bytes);
    auto icon = std::make_unique<TIcon>();
    icon->LoadFromStream(*stream);
    return icon;
}

TEST(IconTest, ReadsPaletteImageWithMask) {
    auto stream = MakeMemoryStream(kTinyIcon);
    TIcon icon;
    icon.LoadFromStream(*stream);
    ASSERT_EQ(icon.Width(), 2);
    ASSERT_EQ(icon.Height(), 2);
    EXPECT_EQ(icon.Image()->GetPixelColor(0, 0), clWhite);
    EXPECT_EQ(icon.Image()->GetPixelColor(0, 1), RGBColor(255, 0, 0));
    EXPECT_EQ(icon.Image()->GetPixelColor(1, 1), clWhite);
    EXPECT_TRUE(icon.IsTransparent(1, 0));
    EXPECT_FALSE(icon.IsTransparent(0, 0));
    // Drawing leaves the canvas under transparent pixels alone.
    TBitmap target(4, 4, TPixelFormat::pf24bit);
    target.Canvas().Brush.Color = RGBColor(0, 0, 255);
    target.Canvas().FillRect(Rect(0, 0, 4, 4));
    target.Canvas().StretchDraw(Rect(0, 0, 4, 4), icon);
    EXPECT_EQ(target.GetPixelColor(0, 0), clWhite);
    EXPECT_EQ(target.GetPixelColor(3, 0), RGBColor(0, 0, 255));
    EXPECT_EQ(target.GetPixelColor(0, 3), RGBColor(255, 0, 0));
}

TEST(IconTest, ReadsTrueColourIconWrittenByQt) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(0, 128, 0, 255));
    image.setPixel(3, 4, qRgba(0, 0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "ICO"));
    const auto icon = Load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(icon->Width(), 16);
    EXPECT_EQ(icon->Height(), 16);
    EXPECT_EQ(icon->Image()->GetPixelColor(0, 0), RGBColor(0, 128, 0));
    EXPECT_TRUE(icon->IsTransparent(3, 4));
    EXPECT_FALSE(icon->IsTransparent(4, 4));
}

TEST(IconTest, EveryCutOfTheFileIsRefusedWithTheIconError) {
    for (std::size_t length = 0; length < kTinyIcon.size(); ++length) {
        SCOPED_TRACE(length);
        auto stream =
            MakeMemoryStream({kTinyIcon.begin(), kTinyIcon.begin() + static_cast<long>(length)});
        TIcon icon;
        EXPECT_THROW_MSG(icon.LoadFromStream(*stream), EInvalidGraphic, "Symbol ist ungültig");
        EXPECT_TRUE(icon.Empty());
    }
}

TEST(IconTest, RefusesDamagedHeaders) {
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint8_t value;
    };
    for (const Case& c :
         {Case{"CursorType", 2, 2}, Case{"NoImages", 4, 0}, Case{"OffsetBeyondFile", 18, 200},
          Case{"SizeBeyondFile", 14, 250}, Case{"ZeroWidth", 26, 0}, Case{"OddHeight", 30, 3},
          Case{"ThreeBits", 36, 3}, Case{"Compressed", 38, 1}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = kTinyIcon;
        bytes[c.offset] = c.value;
        auto stream = MakeMemoryStream(bytes);
        TIcon icon;
        EXPECT_THROW_MSG(icon.LoadFromStream(*stream), EInvalidGraphic, "Symbol ist ungültig");
    }
    const auto icon = Load(kTinyIcon);
    EXPECT_THROW_MSG(icon->SetHeight(4), EInvalidGraphic,
                     "Die Größe eines Symbols kann nicht geändert werden");
    RegisterIcon();
    EXPECT_EQ(TPicture::FindFileFormat("ICO"), &IconGraphicClass());
    TPicture::ResetRegistryForTests();
}

TEST(IconTest, CopiesShareBitmapAndMaskAndSaveTheLoadedBytes) {
    const auto icon = Load(kTinyIcon);
    TIcon copy;
    copy.Assign(icon.get());
    EXPECT_EQ(copy.Image(), icon->Image());
    EXPECT_TRUE(copy.IsTransparent(1, 0));
    EXPECT_FALSE(copy.IsTransparent(0, 0));
    TMemoryStream saved;
    copy.SaveToStream(saved);
    EXPECT_EQ(saved.Bytes(), kTinyIcon);
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_TRUE(copy.IsTransparent(0, 0));
    EXPECT_EQ(copy.Width(), 0);
    // A bitmap is no place for an icon's transparency: the conversion error, as before.
    TBitmap bitmap;
    EXPECT_THROW(bitmap.Assign(icon.get()), EConvertError);
}

TEST(IconTest, RefusesAFileBeyondTheCapBeforeReadingIt) {
    std::vector<std::uint8_t> huge(TIcon::kMaxFileBytes + 1, 0);
    std::copy(kTinyIcon.begin(), kTinyIcon.end(), huge.begin());
    auto stream = MakeMemoryStream(huge);
    TIcon icon;
    EXPECT_THROW_MSG(icon.LoadFromStream(*stream), EInvalidGraphic, "Symbol ist ungültig");
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_TRUE(icon.Empty());
}

}  // namespace
