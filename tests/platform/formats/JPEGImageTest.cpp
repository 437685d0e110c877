// Tests of the JPEG picture: decoding against Qt's own reader, errors, registration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/formats/JPEGImage.h"
#include "platform/graphics/Canvas.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/PictureEncoders.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

// Encodes gradients as JPEG in memory, decodes them with TJPEGImage or DecodeJPEG and compares the
// pixels with Qt's reading of the same bytes. Damaged and shortened copies of such files check the
// error text and that a failed load leaves the picture alone. For orientation, WithApp1 puts an
// Exif payload into the file, while the tag parser is also tested directly on altered payload
// bytes. The last test goes through the format registry of TPicture, which is shared by the
// process, and so resets it at its end.
std::vector<std::uint8_t> EncodeJPEG(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 95 on Qt's scale of 0 to 100. The check is an EXPECT because ASSERT macros do not
    // compile in a function that returns a value.
    EXPECT_TRUE(image.save(&buffer, "JPG", 95));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The three channels change at different rates and in different directions, so a mirrored, turned
// or channel-swapped picture does not match. The values stay within 0 to 255 for the sizes used
// here: at 61 x 43 the last pixel is red 240, green 210, blue 135. The picture is drawn in RGB32
// and converted last, so the grey variant shows the same gradient.
QImage Gradient(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, 255 - x * 2));
    return image.convertToFormat(format);
}

// Samples every third pixel in both directions and allows each channel to differ by 2, since two
// decoders may round differently. A failing ASSERT leaves this helper only; the calling test goes
// on with its next statement.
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
        TMemoryStream saved;
        jpeg.SaveToStream(saved);
        // Saving gives back the file as loaded; a fresh encoding of the lossy picture could not be
        // relied on to match byte for byte.
        EXPECT_EQ(saved.Bytes(), bytes);
    }
}

// A file libjpeg refuses or reports damaged fails with libjpeg's own message, and the picture
// stays as it was.
TEST(JPEGImageTest, RefusesDamagedDataAndKeepsThePicture) {
    const std::vector<std::uint8_t> good = EncodeJPEG(Gradient(16, 16, QImage::Format_RGB32));
    TJPEGImage jpeg;
    auto stream = MakeMemoryStream(good);
    jpeg.LoadFromStream(*stream);
    std::vector<std::uint8_t> corrupt = good;
    // A byte of the entropy-coded data made a marker: libjpeg warns and goes on.
    corrupt[corrupt.size() - 12] = 0xFF;
    // 0xFF 0xD0 is a restart marker. In scan data a literal 0xFF must be followed by 0, so libjpeg
    // takes the pair for a marker and finds the segment ended early. The file still closes with
    // its two-byte end marker, with eight bytes between it and the damage.
    corrupt[corrupt.size() - 11] = 0xD0;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // The rows run against one picture that already holds the good file. The third message quotes
    // the first two bytes found: 'B' is 0x42 and 'M' is 0x4d. CorruptData shows that a libjpeg
    // warning, after which decoding could go on, counts as a failure too.
    const Case cases[] = {
        {"Empty", {}, "Empty input file"},
        {"OnlyTheStart", {0xFF, 0xD8}, "Premature end of JPEG file"},
        {"NotAJPEG", {'B', 'M', 0, 0, 0, 0}, "Not a JPEG file: starts with 0x42 0x4d"},
        {"CutInTheHeader", std::vector<std::uint8_t>(good.begin(), good.begin() + 20),
         "Premature end of JPEG file"},
        {"CutInTheData", std::vector<std::uint8_t>(good.begin(), good.end() - 40),
         "Premature end of JPEG file"},
        {"CorruptData", corrupt, "Corrupt JPEG data: premature end of data segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stream on every call: the matcher calls again to explain a mismatch.
        EXPECT_THROW_MSG(jpeg.LoadFromStream(*MakeMemoryStream(c.bytes)), EInvalidGraphic,
                         c.message);
        // Still the width of the good file, so the failed load replaced nothing.
        EXPECT_EQ(jpeg.Width(), 16);
    }
    EXPECT_THROW_MSG(jpeg.SetWidth(3), EInvalidGraphic,
                     "Die Größe eines JPEG-Bildes kann nicht geändert werden");
}

// A file cut anywhere is never a picture: libjpeg would pad the missing scans with grey.
TEST(JPEGImageTest, CutFilesFailCleanly) {
    const std::vector<std::uint8_t> good = EncodeJPEG(Gradient(40, 30, QImage::Format_RGB32));
    // Steps of 7 keep the test short. The length stays below the full size, so at least the last
    // byte of the end marker is missing.
    for (std::size_t length = 0; length < good.size(); length += 7) {
        SCOPED_TRACE(length);
        auto stream = MakeMemoryStream({good.begin(), good.begin() + static_cast<long>(length)});
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromStream(*stream);
            ADD_FAILURE() << "a cut file decoded";
        } catch (const EInvalidGraphic& e) {
            // The message is libjpeg's text without a prefix of our own, unlike the PNG errors. An
            // exception of another type is not caught here and fails the test.
            EXPECT_THAT(e.what(), testing::Not(testing::StartsWith("JPEG-Fehler")));
            EXPECT_TRUE(jpeg.Empty());
        }
    }
}

// One Exif orientation, 1 to 8, and the byte order in which its payload is written.
struct OrientationCase {
    const char* name;
    int orientation;
    bool bigEndian;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const OrientationCase& c, std::ostream* out) { *out << c.name; }

class JPEGImageOrientation : public testing::TestWithParam<OrientationCase> {};

// Qt's reader, told to apply the file's transformation, is the reference for all eight.
TEST_P(JPEGImageOrientation, TurnsThePictureUprightLikeQt) {
    const OrientationCase& c = GetParam();
    const std::vector<std::uint8_t> bytes =
        WithApp1(EncodeJPEG(Gradient(40, 24, QImage::Format_RGB32)),
                 ExifOrientationPayload(c.orientation, c.bigEndian));
    const std::unique_ptr<TBitmap> ours = DecodeJPEG(bytes);
    // Orientations 5 to 8 swap the axes: 40 x 24 as stored becomes 24 x 40. Values 2 to 4 mirror
    // or turn by 180 degrees and keep the size.
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(ours->Width(), turned ? 24 : 40);
    EXPECT_EQ(ours->Height(), turned ? 40 : 24);
    QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "JPG");
    // Off by default; without it the reference would stay as stored and differ for the values from
    // 2 up.
    reader.setAutoTransform(true);
    const QImage reference = reader.read();
    ASSERT_FALSE(reference.isNull());
    ExpectClose(*ours, reference);
}

// Nine cases for eight values, because 6 runs in both byte orders.
INSTANTIATE_TEST_SUITE_P(All, JPEGImageOrientation,
                         testing::Values(OrientationCase{"AsStored", 1, false},
                                         OrientationCase{"MirroredLeftRight", 2, false},
                                         OrientationCase{"UpsideDown", 3, true},
                                         OrientationCase{"MirroredTopBottom", 4, false},
                                         OrientationCase{"Transposed", 5, true},
                                         OrientationCase{"TurnedRight", 6, false},
                                         OrientationCase{"TurnedRightBigEndian", 6, true},
                                         OrientationCase{"Transversed", 7, false},
                                         OrientationCase{"TurnedLeft", 8, true}),
                         [](const testing::TestParamInfo<OrientationCase>& p) {
                             // googletest accepts letters, digits and underscores in these names
                             // and needs them to be unique.
                             return std::string(p.param.name);
                         });

TEST(JPEGImageTest, ReadsTheOrientationTagWithBoundsChecks) {
    // ExifOrientationPayload(6, false) is laid out: "Exif" 0 0 (0-5); TIFF header "II", 42,
    // directory offset 8 (6-13); entry count 1 (14-15); the entry: tag (16-17), type
    // (18-19), count (20-23), value (24-27); next directory 0 (28-31).
    const std::vector<std::uint8_t> good = ExifOrientationPayload(6, false);
    // Returns a copy of the good payload with some bytes overwritten from the given offset. The
    // copy does not grow, so the offset plus the new bytes must stay within its 32 bytes.
    auto changed = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> payload = good;
        std::copy(bytes.begin(), bytes.end(), payload.begin() + static_cast<long>(at));
        return payload;
    };
    // A directory with another tag before the orientation, and room for both entries.
    std::vector<std::uint8_t> twoEntries =
        changed(14, {2, 0, 0x0F, 0x01, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    // 16 bytes up to the entries, two entries of 12 and 4 for the next directory make 44. The
    // resize must precede the copy below, which writes bytes 28 to 39, beyond the original 32.
    twoEntries.resize(16 + 24 + 4);
    const std::vector<std::uint8_t> orientationEntry(good.begin() + 16, good.begin() + 28);
    std::copy(orientationEntry.begin(), orientationEntry.end(), twoEntries.begin() + 28);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        int orientation;
    };
    // Orientation 1, as stored, is the answer to whatever cannot be read. Directory offsets count
    // from the TIFF header at byte 6, so offset 25 lands on byte 31, the last one, where the
    // two-byte entry count no longer fits. EntryCutShort lacks the last byte of its entry, and
    // NotAShort has type 4 where a short is 3. A count of 200 still gives 6, because the tag is
    // found in the first entry.
    const Case cases[] = {
        {"LowByteFirst", good, 6},
        {"HighByteFirst", ExifOrientationPayload(8, true), 8},
        {"AfterAnotherTag", twoEntries, 6},
        {"CountBeyondTheEntries", changed(14, {200, 0}), 6},
        {"OtherSegment", changed(0, {'h', 't', 't', 'p'}), 1},
        {"ExifWithoutTiffHeader", std::vector<std::uint8_t>(good.begin(), good.begin() + 12), 1},
        {"UnknownByteOrder", changed(6, {'I', 'M'}), 1},
        {"WrongMagic", changed(8, {43, 0}), 1},
        {"DirectoryPastTheEnd", changed(10, {0xF0, 0xFF, 0xFF, 0xFF}), 1},
        {"DirectoryAtTheLastByte", changed(10, {25, 0, 0, 0}), 1},
        {"EntryCutShort", std::vector<std::uint8_t>(good.begin(), good.begin() + 27), 1},
        {"NotAShort", changed(18, {4, 0}), 1},
        {"CountZero", changed(20, {0, 0, 0, 0}), 1},
        {"ValueZero", changed(24, {0, 0}), 1},
        {"ValueNine", changed(24, {9, 0}), 1},
        {"TagAbsent", changed(16, {0x13, 0x01}), 1},
        {"Empty", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExifOrientation(c.payload), c.orientation);
    }
}

TEST(JPEGImageTest, UsesTheExifSegmentAmongOthersAndIgnoresADamagedOne) {
    const std::vector<std::uint8_t> plain = EncodeJPEG(Gradient(40, 24, QImage::Format_RGB32));
    const std::vector<std::uint8_t> xmp = {'h', 't', 't', 'p', ':', '/', '/', 0};
    // The XMP segment comes first in the file, the Exif one after it.
    const std::unique_ptr<TBitmap> turned =
        DecodeJPEG(WithApp1(WithApp1(plain, ExifOrientationPayload(8, false)), xmp));
    EXPECT_EQ(turned->Width(), 24);
    std::vector<std::uint8_t> damaged = ExifOrientationPayload(6, false);
    // 20 bytes end after the entry's tag and type, before its count and value.
    damaged.resize(20);
    const std::unique_ptr<TBitmap> asStored = DecodeJPEG(WithApp1(plain, damaged));
    const std::unique_ptr<TBitmap> reference = DecodeJPEG(plain);
    ASSERT_EQ(asStored->Width(), 40);
    // Both sides come from the same decoder, so the match is exact. With both ends given,
    // std::equal also compares the lengths.
    EXPECT_TRUE(std::equal(asStored->Pixels().begin(), asStored->Pixels().end(),
                           reference->Pixels().begin(), reference->Pixels().end()));
}

TEST(JPEGImageTest, RegistersForBothExtensionsAndDrawsThroughThePicture) {
    RegisterJPEGImage();
    // The lookup works with or without the leading dot and in either case.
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
    // Blue is at least 255 - 19 * 2 = 217 across this gradient, so a drawn pixel cannot be black.
    EXPECT_NE(target.GetPixelColor(9, 4), clBlack);
    TBitmap bitmap;
    bitmap.Assign(picture.Graphic());
    EXPECT_EQ(bitmap.Pixels().data(),
              dynamic_cast<const TJPEGImage&>(*picture.Graphic()).Bitmap()->Pixels().data())
        << "shared, not copied";
    // The registry outlives the test, so the entry is removed before other tests run.
    TPicture::ResetRegistryForTests();
}

}  // namespace
