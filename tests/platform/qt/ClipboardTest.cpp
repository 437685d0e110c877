// Tests of the clipboards: pictures as images at their own size, and named data formats.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/io/Stream.h"
#include "platform/os/Clipboard.h"
#include "platform/qt/QtClipboard.h"

namespace {

// Red grows with x and green with y, so a shifted or mirrored picture shows up as a wrong colour.
// The casts keep the low 8 bits: red wraps from x = 13 (260 becomes 4) and green from y = 9 (270
// becomes 14), so colours repeat in larger bitmaps.
std::unique_ptr<TBitmap> MakeBitmap(int width, int height, TPixelFormat format) {
    auto bitmap = std::make_unique<TBitmap>(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixelColor(x, y,
                                  RGBColor(static_cast<std::uint8_t>(x * 20),
                                           static_cast<std::uint8_t>(y * 30), 128));
    return bitmap;
}

// Each typed test runs once per clipboard type, with a new clipboard object each time. The tests
// write this->FClipboard because the base class depends on the template parameter, and a plain
// name would not be looked up there.
template <class Clipboard>
class ClipboardTest : public testing::Test {
  protected:
    Clipboard FClipboard;
};

using Clipboards = testing::Types<TMemoryClipboard, TQtClipboard>;
TYPED_TEST_SUITE(ClipboardTest, Clipboards);

TYPED_TEST(ClipboardTest, BitmapComesBackAtItsOwnSize) {
    for (TPixelFormat format :
         {TPixelFormat::pf8bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        const std::unique_ptr<TBitmap> bitmap = MakeBitmap(7, 5, format);
        this->FClipboard.Assign(*bitmap);
        EXPECT_TRUE(this->FClipboard.HasFormat(CF_BITMAP));
        std::unique_ptr<TBitmap> back = this->FClipboard.GetBitmap();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Width(), 7);
        EXPECT_EQ(back->Height(), 5);
        // The expected colour is read back from the source bitmap instead of being computed, so
        // the check also holds where a palette format stores only a nearby colour.
        EXPECT_EQ(back->GetPixelColor(3, 2), bitmap->GetPixelColor(3, 2));
    }
}

TYPED_TEST(ClipboardTest, NamedFormatsCarryBytes) {
    const TClipboardFormat gif = this->FClipboard.RegisterFormat("GIF Image");
    EXPECT_EQ(this->FClipboard.RegisterFormat("GIF Image"), gif);
    EXPECT_GE(gif, kFirstRegisteredClipboardFormat);
    this->FClipboard.SetData(gif, {'G', 'I', 'F', '8', '9', 'a'});
    EXPECT_TRUE(this->FClipboard.HasFormat(gif));
    // Qt has one clipboard for the whole program, so a bitmap set by an earlier test may still be
    // on it. It is gone here because SetData outside a session replaces all that was there.
    EXPECT_FALSE(this->FClipboard.HasFormat(CF_BITMAP));
    EXPECT_EQ(this->FClipboard.GetData(gif),
              (std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a'}));
    this->FClipboard.Clear();
    EXPECT_FALSE(this->FClipboard.HasFormat(gif));
    // An empty clipboard gives a null pointer, not an empty bitmap, so callers have to check the
    // result.
    EXPECT_EQ(this->FClipboard.GetBitmap(), nullptr);
}

}  // namespace

namespace {

TYPED_TEST(ClipboardTest, AnOpenSessionOffersSeveralFormats) {
    // Going through the base class checks the session rules on the common interface, whichever
    // clipboard is behind it.
    TClipboard& clipboard = this->FClipboard;
    const TClipboardFormat gif = clipboard.RegisterFormat("GIF Image");
    const TClipboardFormat other = clipboard.RegisterFormat("Other");
    // The free function and the clipboard's own method share their numbers, so a format registered
    // through one can be used with the other.
    EXPECT_EQ(RegisterClipboardFormat("GIF Image"), gif);
    // Set before the session opens, so that its absence at the end shows that the session emptied
    // the clipboard.
    clipboard.SetData(other, {1});
    clipboard.Open();
    EXPECT_EQ(TClipboard::Opened(), &clipboard);
    clipboard.SetData(gif, {'G'});  // the session's first Set empties the clipboard
    const std::unique_ptr<TBitmap> bitmap = MakeBitmap(2, 2, TPixelFormat::pf24bit);
    clipboard.SetBitmap(*bitmap);  // later ones add
    clipboard.Close();
    EXPECT_EQ(TClipboard::Opened(), nullptr);
    EXPECT_TRUE(clipboard.HasFormat(gif));
    EXPECT_TRUE(clipboard.HasFormat(CF_BITMAP));
    EXPECT_FALSE(clipboard.HasFormat(other));
    EXPECT_EQ(clipboard.GetData(gif), std::vector<std::uint8_t>{'G'});
    // Outside a session each Set replaces everything again.
    clipboard.SetData(other, {2});
    EXPECT_FALSE(clipboard.HasFormat(gif));
    EXPECT_FALSE(clipboard.HasFormat(CF_BITMAP));
}

}  // namespace

namespace {

// Waits (serving events) until the bitmap on the clipboard is encoded for other programs.
bool WaitForEncodings() {
    QElapsedTimer clock;
    clock.start();
    while (!TQtClipboard::BitmapEncoded() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more because the loop may also have ended at the 30 second limit.
    return TQtClipboard::BitmapEncoded();
}

TEST(QtClipboardTest, BitmapIsOfferedOnlyInTheEncodedImageTypes) {
    for (TPixelFormat format : {TPixelFormat::pf8bit, TPixelFormat::pf24bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::unique_ptr<TBitmap> bitmap = MakeBitmap(9, 6, format);
        TQtClipboard clipboard;
        clipboard.SetBitmap(*bitmap);
        ASSERT_TRUE(WaitForEncodings());
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        // Qt's own image type would make Qt offer every format it writes, encoded on demand.
        QStringList images;
        // Only picture types are collected, so other formats beside them do not matter. Qt's own
        // type is collected too, which makes the comparison below fail if it is offered. That
        // comparison also fixes the order, BMP before PNG.
        for (const QString& type : data->formats())
            if (type.startsWith(QStringLiteral("image/")) ||
                type == QStringLiteral("application/x-qt-image"))
                images << type;
        EXPECT_EQ(images, QStringList({QStringLiteral("image/bmp"), QStringLiteral("image/png")}));
        EXPECT_EQ(TQtClipboard::BitmapTypes(),
                  (std::vector<std::string>{"image/bmp", "image/png"}));

        // The bitmap file is the picture as our writer writes it, palette and all.
        const QByteArray bmp = data->data(QStringLiteral("image/bmp"));
        TMemoryStream written;
        TBitmap copy;
        copy.Assign(bitmap.get());
        copy.SaveToStream(written);
        // The expected bytes come from saving a copy through SaveToStream, so the two must agree
        // byte for byte, headers included.
        EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin(), bmp.end()), written.Bytes());
        const QImage png = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
        ASSERT_EQ(png.size(), QSize(9, 6));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                const TColor c = bitmap->GetPixelColor(x, y);
                // TColor keeps red in its lowest byte, then green, then blue. In the 24-bit bitmap
                // the pixel at (8, 5) has red 8 * 20 = 160, green 5 * 30 = 150 and blue 128, so c
                // is 0x8096A0 and the expected value is qRgb(160, 150, 128).
                ASSERT_EQ(png.pixel(x, y), qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF))
                    << x << "," << y;
            }
        // Within the program the bitmap comes back exactly, pixel format and colour table.
        const std::unique_ptr<TBitmap> back = clipboard.GetBitmap();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->PixelFormat(), format);
        EXPECT_EQ(back->ColorTable().size(), bitmap->ColorTable().size());
        EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(9, 6));
    }
}

TEST(QtClipboardTest, ReplacingABitmapStillBeingEncodedLetsItGo) {
    // Large enough that its encoding is still at work when the next Set replaces it.
    const std::unique_ptr<TBitmap> large = MakeBitmap(3000, 2000, TPixelFormat::pf24bit);
    TQtClipboard clipboard;
    // The second and third rounds replace a bitmap with another one, and the SetData after the
    // loop replaces the last with plain bytes, so both kinds of replacement are covered.
    for (int i = 0; i < 3; ++i) clipboard.SetBitmap(*large);
    clipboard.SetData(clipboard.RegisterFormat("GIF Image"), {'G'});
    // No bitmap is on the clipboard any more, so an encoding of a replaced one must not count as
    // done, even if it finishes late.
    EXPECT_FALSE(TQtClipboard::BitmapEncoded());
    EXPECT_FALSE(clipboard.HasFormat(CF_BITMAP));
    // Registering the name again returns the number used for SetData above, so this reads back the
    // same entry.
    EXPECT_EQ(clipboard.GetData(clipboard.RegisterFormat("GIF Image")),
              std::vector<std::uint8_t>{'G'});
}

}  // namespace
