// Tests of the JPEG picture: decoding against Qt's own reader, errors, registration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstdlib>

#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/JPEGImage.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

// Encodes generated gradients to JPEG with Qt at quality 95 and feeds the bytes to TJPEGImage
// through memory streams. The colour test lets QImage decode the same bytes and compares the two
// results, so what compression lost plays no part and only a difference between the decoders
// counts. The damaged and cut inputs are mostly made by shortening the same encoder output. The
// last test goes through the static format registry of TPicture, so it registers the class first
// and resets the registry at the end.
std::vector<std::uint8_t> EncodeJPEG(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG", 95));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The factors keep each channel within 8 bits at the sizes used here: at 61 x 43 red reaches 60 *
// 4 = 240, green 42 * 5 = 210 and blue falls to 255 - 120 = 135. From x = 64 on red would wrap to
// 0 in qRgb.
QImage Gradient(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, 255 - x * 2));
    return image.convertToFormat(format);
}

// The sizes are compared first so that the pixel reads stay inside both pictures. ASSERT leaves
// only this helper, so the first bad pixel ends the comparison while the calling test goes on. A
// channel may differ by 2, which allows for rounding between decoders: 120 against 122 passes, 123
// fails.
void ExpectClose(const TBitmap& ours, const QImage& theirs) {
    ASSERT_EQ(ours.Width(), theirs.width());
    ASSERT_EQ(ours.Height(), theirs.height());
    for (int y = 0; y < theirs.height(); y += 3)
        for (int x = 0; x < theirs.width(); x += 3) {
            const TColor c = ours.GetPixelColor(x, y);
            const QRgb q = theirs.pixel(x, y);
            ASSERT_LE(std::abs(GetRValue(c) - qRed(q)), 2) << x << "," << y;
            ASSERT_LE(std::abs(GetGValue(c) - qGreen(q)), 2) << x << "," << y;
            ASSERT_LE(std::abs(GetBValue(c) - qBlue(q)), 2) << x << "," << y;
        }
}

TEST(JPEGImageTest, DecodesColourAndGreyPicturesLikeQt) {
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(static_cast<int>(format));
        // Neither 61 nor 43 is a multiple of 8, so the decoder has to drop the part of the edge
        // blocks that lies outside the picture.
        const std::vector<std::uint8_t> bytes = EncodeJPEG(Gradient(61, 43, format));
        auto stream = MakeMemoryStream(bytes);
        TJPEGImage jpeg;
        jpeg.LoadFromStream(*stream);
        EXPECT_FALSE(jpeg.Empty());
        EXPECT_EQ(jpeg.Width(), 61);
        EXPECT_EQ(jpeg.Height(), 43);
        QImage reference;
        ASSERT_TRUE(reference.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPG"));
        ExpectClose(*jpeg.Bitmap(), reference);
        // An unchanged picture is saved as the very bytes it was loaded from; encoding it again
        // would cost a second lossy compression.
        TMemoryStream saved;
        jpeg.SaveToStream(saved);
        EXPECT_EQ(saved.Bytes(), bytes);
    }
}

TEST(JPEGImageTest, RefusesDamagedDataAndKeepsThePicture) {
    const std::vector<std::uint8_t> good = EncodeJPEG(Gradient(16, 16, QImage::Format_RGB32));
    TJPEGImage jpeg;
    auto stream = MakeMemoryStream(good);
    jpeg.LoadFromStream(*stream);
    // Unlike TBitmap, which takes an empty stream as an empty picture, the JPEG reader must refuse
    // it. The other entries are a lone start marker, the start of a bitmap file and a good file
    // cut off after 20 bytes.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {0xFF, 0xD8},
        {'B', 'M', 0, 0, 0, 0},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 20),
    };
    for (const auto& bytes : bad) {
        SCOPED_TRACE(bytes.size());
        auto badStream = MakeMemoryStream(bytes);
        EXPECT_THAT([&] { jpeg.LoadFromStream(*badStream); },
                    testing::ThrowsMessage<EInvalidGraphic>(testing::StartsWith("JPEG-Fehler #")));
        // The same object takes each bad input in turn, so the width of 16 shows that the first
        // picture survives a failed load.
        EXPECT_EQ(jpeg.Width(), 16);
    }
    EXPECT_THROW_MSG(jpeg.SetWidth(3), EInvalidGraphic,
                     "Die Größe eines JPEG-Bildes kann nicht geändert werden");
}

TEST(JPEGImageTest, CutFilesDecodeOrFailCleanly) {
    const std::vector<std::uint8_t> good = EncodeJPEG(Gradient(40, 30, QImage::Format_RGB32));
    // Steps of 7 keep the number of decodes low and still cut the file in its headers, its tables
    // and its scan data.
    for (std::size_t length = 0; length < good.size(); length += 7) {
        SCOPED_TRACE(length);
        auto stream = MakeMemoryStream({good.begin(), good.begin() + static_cast<long>(length)});
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromStream(*stream);
            EXPECT_EQ(jpeg.Width(), 40);  // libjpeg pads a cut scan with grey
        } catch (const EInvalidGraphic& e) {
            EXPECT_THAT(e.what(), testing::StartsWith("JPEG-Fehler #"));
            // The object is new for each length, so a failed load must leave it empty rather than
            // half filled.
            EXPECT_TRUE(jpeg.Empty());
        }
    }
}

TEST(JPEGImageTest, RegistersForBothExtensionsAndDrawsThroughThePicture) {
    RegisterJPEGImage();
    // Neither the case of the extension nor a leading dot matters to the lookup.
    EXPECT_EQ(TPicture::FindFileFormat("JPG"), &JPEGGraphicClass());
    EXPECT_EQ(TPicture::FindFileFormat(".jpeg"), &JPEGGraphicClass());
    TempDir dir;
    const std::string path = dir.File("photo.JPG");
    WriteFileBytes(path, EncodeJPEG(Gradient(20, 10, QImage::Format_RGB32)));
    TPicture picture;
    picture.LoadFromFile(path);
    EXPECT_EQ(picture.Width(), 20);
    TBitmap target(10, 5, TPixelFormat::pf24bit);
    target.Canvas().StretchDraw(Rect(0, 0, 10, 5), *picture.Graphic());
    // The source corner is not black, since its blue is 255 - 19 * 2 = 217, so a black pixel here
    // would mean that the stretch did not reach the last column and row.
    EXPECT_NE(target.GetPixelColor(9, 4), clBlack);
    // The registry outlives this test; without the reset later tests would still find the JPEG
    // class.
    TPicture::ResetRegistryForTests();
}

}  // namespace
