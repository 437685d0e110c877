// Tests of parcellon-cli cut over many pictures: every picture format, damaged files, a failure
// among good pictures, the output folder and its name clashes, jobs and the progress line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "tests/support/GIFBytes.h"
#include "tests/support/GiflibOracle.h"
#include "tests/support/PictureEncoders.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/tools/RunCommand.h"
#include "tools/cli/CutBatch.h"
#include "tools/cli/ProgressLine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A smooth picture (JPEG keeps it close) whose colours still say where they are.
std::unique_ptr<TBitmap> Gradient(std::int32_t width, std::int32_t height) {
    // The casts to a byte wrap above 255, so the colours stay smooth only for small pictures. At
    // 60 x 40 the largest red is 59 * 2 = 118, the largest green 39 * 3 = 117, and blue runs from
    // 128 - 39 = 89 to 128 + 59 = 187.
    auto picture = std::make_unique<TBitmap>(width, height, TPixelFormat::pf24bit);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            picture->SetPixelColor(
                x, y,
                RGBColor(static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3),
                         static_cast<std::uint8_t>(128 + x - y)));
    return picture;
}

// Saves a copy, so the caller's picture stays as it was. The file keeps the picture's own pixel
// format, which is how EightBitBitmap gets an 8-bit file out of the same function.
Bytes BitmapFileBytes(const TBitmap& picture) {
    TBitmap copy;
    copy.Assign(&picture);
    TMemoryStream stream;
    copy.SaveToStream(stream);
    return stream.Bytes();
}

// The gradient loses colours when it is reduced to 8 bits. That does not disturb the test, because
// the reference is decoded from these finished bytes and not from the gradient.
Bytes EightBitBitmap() {
    TBitmap picture;
    picture.Assign(Gradient(60, 40).get());
    picture.SetPixelFormat(TPixelFormat::pf8bit);
    return BitmapFileBytes(picture);
}

// 60 x 40 with every kind of alpha, interlaced.
Bytes InterlacedPNGWithAlpha() {
    // Samples run row by row, four per pixel in the order red, green, blue, alpha, which makes 60
    // * 40 * 4 = 9600 bytes. The first three stay below 256 by themselves (at most 59 * 4 = 236,
    // 39 * 6 = 234 and 98). Only alpha is taken modulo 256: pixel (1, 0) gets 37 and pixel (7, 0)
    // gets 259 % 256 = 3.
    TPNGLayout layout{60, 40, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, {}, {}, {}, {}};
    for (std::uint32_t y = 0; y < layout.Height; ++y)
        for (std::uint32_t x = 0; x < layout.Width; ++x)
            for (const std::uint32_t v : {x * 4, y * 6, x + y, (x * 37 + y * 11) % 256})
                layout.Samples.push_back(static_cast<std::uint8_t>(v));
    return EncodePNG(layout);
}

// Exif orientation 6 asks the viewer to turn the stored picture a quarter turn clockwise. The
// pixels are still stored 60 x 40, so a reader that ignores the tag gives the wrong width and
// height as well as the wrong colours.
Bytes JPEGTurnedRight() {
    return WithApp1(EncodeJPEG(*Gradient(60, 40)), ExifOrientationPayload(6, false));
}

// The picture cut is expected to cut, decoded independently of the command: by Qt's readers
// (BMP, JPEG, PNG) or giflib (GIF), never by our own decoders.
using TReference = std::function<std::unique_ptr<TBitmap>(const Bytes& bytes)>;

// The picture as Qt's reader of that format decodes it, turned upright by its Exif orientation,
// with transparent pixels laid over white the way the cut documents it:
// (colour × alpha + 255 × (255 − alpha) + 127) / 255.
std::unique_ptr<TBitmap> QtDecoded(const Bytes& bytes, const char* format) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    // The buffer reads from data without owning it, and the reader from the buffer, so both must
    // live until read() has returned.
    QBuffer buffer(&data);
    QImageReader reader(&buffer, format);
    // Qt leaves this off by default. Without it the JPEG with orientation 6 would come out 60 x 40
    // here and miss the 40 x 60 its case expects.
    reader.setAutoTransform(true);
    // ARGB32 keeps colours not multiplied by alpha, which the blending below needs; a
    // premultiplied format would apply alpha twice.
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. After a
    // failed read the function goes on with an image of size 0 x 0, and the caller's size check
    // then ends the test.
    EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
    auto picture = std::make_unique<TBitmap>(image.width(), image.height(), TPixelFormat::pf24bit);
    // Adding 127 before the division rounds to the nearest value. Colour 100 at alpha 128 gives
    // (12800 + 32385 + 127) / 255 = 177. Alpha 255 returns the colour unchanged and alpha 0 gives
    // 255, so both ends are exact.
    auto over = [](int c, int a) {
        return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int a = qAlpha(p);
            picture->SetPixelColor(
                x, y, RGBColor(over(qRed(p), a), over(qGreen(p), a), over(qBlue(p), a)));
        }
    return picture;
}

std::unique_ptr<TBitmap> QtBitmap(const Bytes& bytes) { return QtDecoded(bytes, "bmp"); }
std::unique_ptr<TBitmap> QtJPEG(const Bytes& bytes) { return QtDecoded(bytes, "jpeg"); }
std::unique_ptr<TBitmap> QtPNG(const Bytes& bytes) { return QtDecoded(bytes, "png"); }

// The first frame of a GIF file as giflib decodes it, placed on the logical screen: the
// colours of its indices in its own table or the global one.
std::unique_ptr<TBitmap> GiflibFirstFrame(const Bytes& bytes) {
    const oracle::DecodedGif gif = oracle::GiflibDecode(bytes);
    auto picture = std::make_unique<TBitmap>(gif.Width, gif.Height, TPixelFormat::pf24bit);
    // at() throws for a file without frames, and the lookups below do so for an index outside the
    // table, so a bad reference fails the test instead of reading stray memory.
    const oracle::DecodedFrame& frame = gif.Frames.at(0);
    // A frame's own table replaces the global one completely; the two are not merged.
    const auto& colors = frame.LocalColors.empty() ? gif.GlobalColors : frame.LocalColors;
    for (int y = 0; y < frame.Height; ++y)
        for (int x = 0; x < frame.Width; ++x) {
            // Indices are stored row by row in the frame's own coordinates: in a frame 4 wide,
            // pixel (1, 1) is index 1 * 4 + 1 = 5. Left and Top then move it to its place on the
            // screen.
            const auto& c =
                colors.at(frame.Indices.at(static_cast<std::size_t>(y * frame.Width + x)));
            picture->SetPixelColor(frame.Left + x, frame.Top + y, RGBColor(c[0], c[1], c[2]));
        }
    return picture;
}

Bytes SharedGif(const char* name) {
    return ReadFileBytes(TestDataPath(std::string("gif/") + name));
}

// One picture format with what its cut must give. The bytes come from a function, so a picture is
// built inside the running test and not while the cases are listed; lambdas without captures
// convert to that pointer type.
struct FormatCase {
    const char* name;
    const char* fileName;
    Bytes (*bytes)();
    // Gets the very bytes that were written to disk, so both decoders start from the same file.
    TReference reference;
    TPixelFormat sectionFormat;
    // Written out by hand and compared with the reference first, so a reference that decoded to
    // the wrong size is caught before its pixels are trusted.
    std::int32_t width;  // of the upright picture
    std::int32_t height;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// Holds no state of its own: each case works in a fresh TempDir, so cases cannot see each other's
// files.
class CutBatchFormats : public testing::TestWithParam<FormatCase> {};

// Each format in a 2 x 2 cut: the sections are the picture's pixels as another decoder gives them,
// in 24 bits unless the picture is a Windows bitmap of another depth.
TEST_P(CutBatchFormats, CutsThePictureAsItsDecoderReadsIt) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const Bytes bytes = c.bytes();
    const std::string picture = dir.File(c.fileName);
    WriteFileBytes(picture, bytes);
    const CliResult result = RunCommand({"cut", picture, "--grid", "2x2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The stem keeps its upper or lower case while the new extensions are always lower case:
    // CAMERA.JPEG gives CAMERA_a.bmp.
    const std::string stem = std::filesystem::path(c.fileName).stem().string();
    std::string expected;
    // The order is part of the check: section by section, with the bitmap before the GIF, eight
    // lines in all. The files lie beside the picture because no --out is given.
    for (const char letter : {'a', 'b', 'c', 'd'})
        for (const char* extension : {".bmp", ".gif"})
            expected += dir.File(stem + "_" + letter + extension) + "\n";
    EXPECT_EQ(result.out, expected);

    const std::unique_ptr<TBitmap> upright = c.reference(bytes);
    ASSERT_EQ(upright->Width(), c.width);
    ASSERT_EQ(upright->Height(), c.height);
    // The sections meet at the middle, and each inner edge goes 20 pixels beyond it, an overlap
    // the command adds without being asked. For 160 x 120 the middle is (80, 60), so section a
    // covers 0 to 100 by 0 to 80 and section b starts at x = 60.
    const std::int32_t w = c.width / 2;
    const std::int32_t h = c.height / 2;
    const TRect sources[] = {Rect(0, 0, w + 20, h + 20), Rect(w - 20, 0, c.width, h + 20),
                             Rect(0, h - 20, w + 20, c.height),
                             Rect(w - 20, h - 20, c.width, c.height)};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        TBitmap section;
        // The order of sources must match the letters, which go row by row: a top left, b top
        // right, c bottom left, d bottom right.
        section.LoadFromFile(dir.File(stem + "_" + static_cast<char>('a' + k) + ".bmp"));
        EXPECT_EQ(section.PixelFormat(), c.sectionFormat);
        ASSERT_EQ(section.Width(), sources[k].Width());
        ASSERT_EQ(section.Height(), sources[k].Height());
        // Takes a sample of pixels to stay quick: a 50 x 40 section is checked at 10 columns and 6
        // rows. The colours must be equal, for JPEG too, with no tolerance. ASSERT stops at the
        // first difference, so a wrong section does not flood the log.
        for (std::int32_t y = 0; y < section.Height(); y += 7)
            for (std::int32_t x = 0; x < section.Width(); x += 5)
                ASSERT_EQ(section.GetPixelColor(x, y),
                          upright->GetPixelColor(sources[k].Left + x, sources[k].Top + y))
                    << x << "," << y;
        // The GIF is checked only by its signature, since its colours may be reduced. The size
        // check must come first, because the string is built from six bytes.
        const Bytes gif = ReadFileBytes(dir.File(stem + "_" + static_cast<char>('a' + k) + ".gif"));
        ASSERT_GE(gif.size(), 6u);
        EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
    }
}

// The last argument turns each case into a test name. GoogleTest wants these unique and made of
// letters, digits and underscores, so a new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(
    All, CutBatchFormats,
    testing::Values(
        FormatCase{"Bitmap24", "photo.bmp", [] { return BitmapFileBytes(*Gradient(60, 40)); },
                   QtBitmap, TPixelFormat::pf24bit, 60, 40},
        FormatCase{"Bitmap8KeepsItsDepth", "palette.bmp", EightBitBitmap, QtBitmap,
                   TPixelFormat::pf8bit, 60, 40},
        FormatCase{"JPEG", "camera.jpg", [] { return EncodeJPEG(*Gradient(60, 40)); }, QtJPEG,
                   TPixelFormat::pf24bit, 60, 40},
        FormatCase{"JPEGUpperCaseExtension", "CAMERA.JPEG",
                   [] { return EncodeJPEG(*Gradient(60, 40)); }, QtJPEG, TPixelFormat::pf24bit, 60,
                   40},
        // Stored 60 x 40, shown upright 40 x 60: the sections are cut from the upright picture.
        FormatCase{"JPEGWithExifOrientation", "turned.jpg", JPEGTurnedRight, QtJPEG,
                   TPixelFormat::pf24bit, 40, 60},
        FormatCase{"PNGInterlacedWithAlpha", "screen.png", InterlacedPNGWithAlpha, QtPNG,
                   TPixelFormat::pf24bit, 60, 40},
        FormatCase{"GIFPhotograph", "bricks.gif", [] { return SharedGif("bricks-nodither.gif"); },
                   GiflibFirstFrame, TPixelFormat::pf24bit, 160, 120},
        FormatCase{"GIFInterlaced", "hippo.GIF",
                   [] { return SharedGif("hippopotamus.interlaced.gif"); }, GiflibFirstFrame,
                   TPixelFormat::pf24bit, 36, 28},
        // An animation gives its first frame (which has a table of its own).
        FormatCase{"GIFAnimation", "anim.gif", [] { return SharedGif("animated-red-blue.gif"); },
                   GiflibFirstFrame, TPixelFormat::pf24bit, 64, 48}),
    [](const testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

// Directory order is unspecified, hence the sort, and generic_string gives forward slashes on
// every platform; both let tests compare with literal lists. Folders themselves are not listed, so
// an empty output folder leaves no trace in the result.
std::vector<std::string> FilesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        if (entry.is_regular_file())
            names.push_back(entry.path().lexically_relative(dir.Path()).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// One unreadable picture and the text its error line must carry. Here the bytes are held by value,
// so they are built together with the list of cases.
struct DamageCase {
    const char* name;
    const char* fileName;
    Bytes bytes;
    const char* message;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class CutBatchDamage : public testing::TestWithParam<DamageCase> {};

// The picture has to fail before the first section file is created: afterwards the folder must
// hold the input and nothing else, not even an empty or half-written output.
TEST_P(CutBatchDamage, FailsWithOneLineAndWritesNothing) {
    const DamageCase& c = GetParam();
    TempDir dir;
    const std::string picture = dir.File(c.fileName);
    WriteFileBytes(picture, c.bytes);
    const CliResult result = RunCommand({"cut", picture});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, ErrorLine(picture, c.message));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{c.fileName});
}

// Takes its bytes by value, so the caller's stay whole. The length must not exceed the size, since
// resize would then append zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// One flipped bit makes the stored and the computed checksum differ while the file keeps its
// length. Counted from the chunk's type field, 4 bytes of type and 13 of data come first, so the
// CRC is bytes 17 to 20 and this changes its last one.
Bytes FlipPNGCrc(Bytes png) {
    png[FindPNGChunk(png, "IHDR") + 20] ^= 1;
    return png;
}

// Messages are compared whole, so the German and English wordings are both part of what is tested.
// BitmapCutShort leaves 100 bytes where the pixels alone take 180 * 40 = 7200. JPEGCutInData
// encodes twice to learn the size, which relies on the encoder giving the same length each time.
// GIFWithoutFrames is well formed, and its message comes from having nothing to cut, not from
// damaged data.
INSTANTIATE_TEST_SUITE_P(
    All, CutBatchDamage,
    testing::Values(
        DamageCase{"BitmapNotABitmap",
                   "photo.bmp",
                   {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                   "Bitmap ist ungültig."},
        DamageCase{"BitmapCutShort", "short.bmp", Cut(BitmapFileBytes(*Gradient(60, 40)), 100),
                   "Bitmap ist ungültig."},
        DamageCase{"JPEGEmpty", "empty.jpg", {}, "Empty input file."},
        DamageCase{"JPEGCutInHeader", "cut.jpg", Cut(EncodeJPEG(*Gradient(60, 40)), 20),
                   "Premature end of JPEG file."},
        // libjpeg would pad the missing scans with grey and only warn.
        DamageCase{"JPEGCutInData", "short.jpg",
                   Cut(EncodeJPEG(*Gradient(60, 40)), EncodeJPEG(*Gradient(60, 40)).size() - 40),
                   "Premature end of JPEG file."},
        DamageCase{"JPEGNotAJPEG",
                   "text.jpeg",
                   {'h', 'e', 'l', 'l', 'o'},
                   "Not a JPEG file: starts with 0x68 0x65."},
        DamageCase{"PNGEmpty", "empty.png", {}, "PNG-Fehler: Read Error."},
        DamageCase{"PNGCrc", "crc.png", FlipPNGCrc(InterlacedPNGWithAlpha()),
                   "PNG-Fehler: IHDR: CRC error."},
        DamageCase{"PNGCutInData", "cut.png", Cut(InterlacedPNGWithAlpha(), 200),
                   "PNG-Fehler: Read Error."},
        DamageCase{"GIFNotAGIF",
                   "fake.gif",
                   {'G', 'I', 'X', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
                   "Invalid GIF signature."},
        // Cut in its colour table; one cut in the image data is read with a warning and the
        // missing pixels as index 0, as the reader takes damage it can live with.
        DamageCase{"GIFCutShort", "cut.gif", Cut(SharedGif("bricks-nodither.gif"), 100),
                   "Premature end of data."},
        DamageCase{"GIFEmpty", "empty.gif", {}, "Premature end of data."},
        DamageCase{"GIFWithoutFrames", "noframes.gif",
                   gifbytes::Builder().Header().Screen(8, 8, 0x80).Trailer().Bytes_(),
                   "the picture is empty, there is nothing to cut."},
        // What no class is registered for meets the bitmap reader, as in the window.
        DamageCase{"UnknownExtension", "picture.tiff", Bytes(20, 'I'), "Bitmap ist ungültig."},
        DamageCase{"NoExtensionNotABitmap", "scan", Bytes(20, 'x'), "Bitmap ist ungültig."}),
    [](const testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

// The lines of out that name files of the picture stem, in their order.
std::vector<std::string> LinesOf(const std::string& out, const std::string& stem) {
    // The underscore after the stem keeps a picture called first from claiming the lines of one
    // called firstborn. The text must end with a newline, as the step to the next line relies on
    // finding one.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        if (std::filesystem::path(line).filename().string().starts_with(stem + "_"))
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The names a cut without --grid prints for one picture: sections a to f, each as bitmap and GIF,
// so twelve in the order they are printed.
std::vector<std::string> SixSections(const std::string& folderAndStem) {
    std::vector<std::string> names;
    for (const char letter : std::string("abcdef"))
        for (const char* extension : {".bmp", ".gif"})
            names.push_back(folderAndStem + "_" + letter + extension);
    return names;
}

TEST(CutBatchTest, AGifFrameSmallerThanItsScreenIsCutOnTheScreen) {
    TempDir dir;
    // Screen 8 x 6 with four global colours (i, i + 1, i + 2); the first frame 4 x 2 at (3, 1),
    // then a second frame the cut leaves alone.
    const Bytes gif = gifbytes::Builder()
                          .Header()
                          .Screen(8, 6, 0x81)
                          .Image(3, 1, 4, 2, 0x00, {1, 2, 3, 1, 3, 3, 2, 2})
                          .Image(0, 0, 8, 6, 0x00, Bytes(48, 0))
                          .Trailer();
    WriteFileBytes(dir.File("small.gif"), gif);
    // A 1x1 grid gives a single section covering the whole picture, so coordinates in small_a.bmp
    // are screen coordinates.
    const CliResult result = RunCommand({"cut", dir.File("small.gif"), "--grid", "1x1"});
    ASSERT_EQ(result.status, 0) << result.err;
    TBitmap section;
    section.LoadFromFile(dir.File("small_a.bmp"));
    EXPECT_EQ(section.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(section.Width(), 8);
    ASSERT_EQ(section.Height(), 6);
    // The frame's rows are {1, 2, 3, 1} and {3, 3, 2, 2}, starting at (3, 1). Screen pixel (4, 2)
    // is frame pixel (1, 1) with index 3, so its colour is (3, 4, 5); (6, 2) is frame pixel (3, 1)
    // with index 2. The second frame is all index 0 and covers the screen, so drawing it as well
    // would turn every one of these into (0, 1, 2).
    EXPECT_EQ(section.GetPixelColor(3, 1), RGBColor(1, 2, 3));
    EXPECT_EQ(section.GetPixelColor(6, 1), RGBColor(1, 2, 3));
    EXPECT_EQ(section.GetPixelColor(4, 2), RGBColor(3, 4, 5));
    EXPECT_EQ(section.GetPixelColor(6, 2), RGBColor(2, 3, 4));
}

TEST(CutBatchTest, AFailingPictureIsReportedAndTheOthersGoOn) {
    // Runs once with a single worker and once with one for each picture, as the failure must not
    // stop the others either way.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        WriteFileBytes(dir.File("first.bmp"), BitmapFileBytes(*Gradient(60, 40)));
        WriteFileBytes(dir.File("broken.png"), Cut(InterlacedPNGWithAlpha(), 200));
        WriteFileBytes(dir.File("third.jpg"), EncodeJPEG(*Gradient(60, 40)));
        const CliResult result = RunCommand({"cut", dir.File("first.bmp"), dir.File("broken.png"),
                                             dir.File("third.jpg"), "--jobs", jobs});
        // One failure is enough for exit status 1, even though the other two pictures were cut.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "parcellon-cli: " + dir.File("broken.png") + ": PNG-Fehler: Read Error.\n");
        // Each picture's files in their own order, whatever ran beside them.
        EXPECT_EQ(LinesOf(result.out, "first"), SixSections(dir.File("first")));
        EXPECT_EQ(LinesOf(result.out, "third"), SixSections(dir.File("third")));
        EXPECT_EQ(LinesOf(result.out, "broken"), std::vector<std::string>{});
        // Three inputs, and two good pictures with 6 sections in 2 formats each: 3 + 2 * 12 = 27.
        EXPECT_EQ(FilesIn(dir).size(), 3u + 24u);
        // Only with one job is it certain which picture is printed first; with three the pictures
        // may finish in any order.
        if (std::string(jobs) == "1") {
            EXPECT_THAT(result.out, testing::StartsWith(dir.File("first_a.bmp") + "\n"));
        }
    }
}

TEST(CutBatchTest, RectMustLieWithinEachPicture) {
    TempDir dir;
    WriteFileBytes(dir.File("large.bmp"), BitmapFileBytes(*Gradient(60, 40)));
    WriteFileBytes(dir.File("small.bmp"), BitmapFileBytes(*Gradient(30, 20)));
    // The rectangle fits the 60 x 40 picture, touching its lower edge, but not the 30 x 20 one. It
    // is checked against each picture separately, so the large one is still cut and the message
    // gives the size of the one that failed.
    const CliResult result = RunCommand({"cut", dir.File("large.bmp"), dir.File("small.bmp"),
                                         "--grid", "1x1", "--rect", "0,0,50,40"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, dir.File("large_a.bmp") + "\n" + dir.File("large_a.gif") + "\n");
    EXPECT_EQ(result.err, "parcellon-cli: " + dir.File("small.bmp") +
                              ": --rect 0,0,50,40 must be non-empty and lie within the picture "
                              "(30 x 20)\n");
}

TEST(CutBatchTest, EveryPictureFailingExitsWithOne) {
    TempDir dir;
    WriteFileBytes(dir.File("a.png"), {});
    WriteFileBytes(dir.File("b.jpg"), {});
    // One job makes the order of the two error lines certain. This call also covers the --jobs=1
    // spelling, where other tests pass the number as an argument of its own.
    const CliResult result = RunCommand({"cut", dir.File("a.png"), dir.File("b.jpg"), "--jobs=1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "parcellon-cli: " + dir.File("a.png") +
                              ": PNG-Fehler: Read Error.\nparcellon-cli: " + dir.File("b.jpg") +
                              ": Empty input file.\n");
}

TEST(CutBatchTest, OutFolderTakesTheSectionsOfPicturesFromSeveralFolders) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "holiday");
    std::filesystem::create_directories(dir.Path() / "screens");
    // The output folder has to exist beforehand; the command refuses a missing one, as the
    // MissingOutFolder case below shows.
    std::filesystem::create_directories(dir.Path() / "out");
    WriteFileBytes(dir.File("holiday/beach.jpg"), EncodeJPEG(*Gradient(60, 40)));
    WriteFileBytes(dir.File("screens/desk.png"), InterlacedPNGWithAlpha());
    const CliResult result =
        RunCommand({"cut", dir.File("holiday/beach.jpg"), dir.File("screens/desk.png"), "--out",
                    dir.File("out"), "--grid", "1x2", "--jobs", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    // With two jobs the lines of the pictures may mix, so only the order within one picture is
    // checked here. The file list that follows covers the other picture and shows that nothing was
    // written beside the sources.
    EXPECT_EQ(LinesOf(result.out, "beach"),
              (std::vector<std::string>{dir.File("out/beach_a.bmp"), dir.File("out/beach_a.gif"),
                                        dir.File("out/beach_b.bmp"), dir.File("out/beach_b.gif")}));
    EXPECT_EQ(FilesIn(dir),
              (std::vector<std::string>{"holiday/beach.jpg", "out/beach_a.bmp", "out/beach_a.gif",
                                        "out/beach_b.bmp", "out/beach_b.gif", "out/desk_a.bmp",
                                        "out/desk_a.gif", "out/desk_b.bmp", "out/desk_b.gif",
                                        "screens/desk.png"}));
}

TEST(CutBatchTest, NameClashesAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "a");
    std::filesystem::create_directories(dir.Path() / "b");
    std::filesystem::create_directories(dir.Path() / "out");
    for (const char* name : {"a/photo.bmp", "photo.bmp", "photo_a.bmp"})
        WriteFileBytes(dir.File(name), BitmapFileBytes(*Gradient(60, 40)));
    WriteFileBytes(dir.File("b/photo.png"), InterlacedPNGWithAlpha());
    WriteFileBytes(dir.File("photo.jpg"), EncodeJPEG(*Gradient(60, 40)));
    // Taken after all inputs are in place; each refused command must leave exactly this list.
    const std::vector<std::string> before = FilesIn(dir);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string out = dir.File("out");
    // Output names come from the stem alone, so photo.bmp and photo.jpg both lead to photo_a.bmp.
    // Only the first clash is reported, although every section would clash. SamePictureTwice
    // spells one path in two ways, so comparing the paths as text would miss it.
    const Case cases[] = {
        {"TwoFoldersIntoOneOutFolder",
         {dir.File("a/photo.bmp"), dir.File("b/photo.png"), "--out", out},
         "parcellon-cli: " + dir.File("out/photo_a.bmp") + ": " + dir.File("a/photo.bmp") +
             " and " + dir.File("b/photo.png") + " would both write it.\n"},
        {"OneFolderTwoFormats",
         {dir.File("photo.bmp"), dir.File("photo.jpg")},
         "parcellon-cli: " + dir.File("photo_a.bmp") + ": " + dir.File("photo.bmp") + " and " +
             dir.File("photo.jpg") + " would both write it.\n"},
        {"SamePictureTwice",
         {dir.File("a/photo.bmp"), dir.File("a/../a/photo.bmp")},
         "parcellon-cli: " + dir.File("a/../a/photo_a.bmp") + ": " + dir.File("a/photo.bmp") +
             " and " + dir.File("a/../a/photo.bmp") + " would both write it.\n"},
        // The outputs of the first would replace the second while a worker reads it.
        {"SectionOverAnotherPicture",
         {dir.File("photo.bmp"), dir.File("photo_a.bmp")},
         "parcellon-cli: " + dir.File("photo_a.bmp") + ": cutting " + dir.File("photo.bmp") +
             " would replace this picture, which is being cut too.\n"},
        {"MissingOutFolder",
         {dir.File("photo.bmp"), "--out", dir.File("nowhere")},
         "parcellon-cli: " + dir.File("nowhere") + ": the output folder does not exist.\n"},
    };
    // All cases share one folder, which works because none of them may write; a file left by one
    // would also fail those after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"cut"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = RunCommand(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(FilesIn(dir), before);
    }
}

TEST(CutBatchTest, ProgressLineOnlyOnATerminalAndForSeveralPictures) {
    TempDir dir;
    // One job makes the pictures finish one by one, so the counts in the progress line appear in a
    // known order.
    std::vector<std::string> args{"cut", "--grid", "1x1", "--jobs", "1"};
    for (const char* name : {"one.bmp", "two.bmp", "three.bmp"}) {
        WriteFileBytes(dir.File(name), BitmapFileBytes(*Gradient(30, 20)));
        args.push_back(dir.File(name));
    }
    const CliResult terminal = RunCommand(args, true);
    ASSERT_EQ(terminal.status, 0);
    // Drawn at the start, wiped with spaces around every path line, ended once.
    EXPECT_THAT(terminal.err, testing::StartsWith("\r0/3 pictures"));
    EXPECT_THAT(terminal.err, testing::EndsWith(", 0.0 s left\n"));
    EXPECT_THAT(terminal.err, testing::HasSubstr("\r1/3 pictures, "));
    EXPECT_THAT(terminal.err, testing::HasSubstr("\r3/3 pictures, "));
    // The text 0/3 pictures is 12 characters long, so wiping it takes a return, 12 spaces and
    // another return. The path line can then start in a clean first column.
    EXPECT_THAT(terminal.err, testing::HasSubstr("\r0/3 pictures\r            \r"));
    // The drawing uses only carriage returns; the single newline is the one that ends the line
    // after the last picture.
    EXPECT_EQ(std::count(terminal.err.begin(), terminal.err.end(), '\n'), 1);
    EXPECT_EQ(LinesOf(terminal.out, "two"),
              (std::vector<std::string>{dir.File("two_a.bmp"), dir.File("two_a.gif")}));

    // The sections of the first run are still there, and writing over them is no error. The last
    // call has a terminal but just one picture, so it shows no progress either.
    EXPECT_EQ(RunCommand(args, false).err, "");
    EXPECT_EQ(RunCommand({"cut", dir.File("one.bmp")}, true).err, "");
}

TEST(CutBatchTest, ProgressTextCountsAndEstimates) {
    // With no picture done there is nothing to estimate from, so the time is left out, even though
    // 0.0 is passed.
    EXPECT_EQ(cli::ProgressText(0, 240, 0.0), "0/240 pictures");
    EXPECT_EQ(cli::ProgressText(12, 240, 1.26), "12/240 pictures, 1.3 s left");
    EXPECT_EQ(cli::ProgressText(240, 240, 0.0), "240/240 pictures, 0.0 s left");
    // A slightly negative estimate is shown as 0.0, without a minus sign.
    EXPECT_EQ(cli::ProgressText(3, 4, -0.01), "3/4 pictures, 0.0 s left");
}

TEST(CutBatchTest, ProgressLineWipesWhatItDrew) {
    std::ostringstream terminal;
    cli::TProgressLine progress(terminal, 10, true);
    progress.Show();
    progress.Hide();
    // The second Hide finds nothing drawn and must write nothing, or the expected text would hold
    // a second wipe. The wipe is 13 spaces, the length of 0/10 pictures.
    progress.Hide();
    EXPECT_EQ(terminal.str(), "\r0/10 pictures\r             \r");
    std::ostringstream file;
    cli::TProgressLine hidden(file, 10, false);
    // With the last argument false the whole sequence of calls leaves the stream empty, so callers
    // need not ask whether there is a terminal.
    hidden.Show();
    hidden.PictureDone();
    hidden.Finish();
    EXPECT_EQ(file.str(), "");
}

}  // namespace

namespace {

// Pictures wait while those in flight would need more memory than the batch may take: with
// room for one picture's need at a time, four jobs cut one picture after another, and a
// picture needing more than the whole budget still runs (alone).
TEST(CutBatchMemoryTest, PicturesWaitForTheMemoryTheyNeed) {
    // The huge picture stands between ordinary ones, so it has to wait for those before it, and
    // the one after it has to wait in turn.
    const std::vector<cli::TCutTarget> targets = {
        {"a", "a"}, {"b", "b"}, {"c", "c"}, {"huge", "huge"}, {"d", "d"}};
    struct Case {
        const char* name;
        std::uint64_t budget;
        int mostAtOnce;
    };
    // Each ordinary picture needs 100, so a budget of 150 admits one but not two (200). A budget
    // of 0 means no limit.
    for (const Case& c : {Case{"RoomForOne", 150, 1}, Case{"RoomForAll", 0, 4}}) {
        SCOPED_TRACE(c.name);
        std::atomic<int> inFlight = 0;
        std::atomic<int> most = 0;
        std::atomic<int> done = 0;
        // Stands in for the real cutting and only counts. Several workers call it at once, hence
        // the atomic counters.
        const cli::TCutPicture cut = [&](const cli::TCutTarget&, const TFileWrittenEvent&) {
            const int now = ++inFlight;
            int seen = most.load();
            // Raises most to now unless another thread has already stored more. A failed exchange
            // reloads seen: with now = 3 and seen = 2, if another thread stores 4 first, seen
            // becomes 4 and the loop ends.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Keeps the picture in flight long enough for other workers to start theirs; without
            // the pause, pictures might never overlap and the peak would prove nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --inFlight;
            ++done;
        };
        cli::TCutMemory memory;
        memory.Budget = c.budget;
        memory.Need = [](const cli::TCutTarget& target) -> std::uint64_t {
            return target.Picture == "huge" ? 1000 : 100;
        };
        std::ostringstream out;
        std::ostringstream err;
        cli::TConsole console{out, err, false};
        EXPECT_EQ(cli::CutPictures(targets, 4, cut, console, memory), 0u);
        // All five must have run. The huge one needs 1000 against a budget of 150, so this also
        // shows that it is not left waiting forever.
        EXPECT_EQ(done.load(), 5);
        // With a budget the peak is exact. Without one it depends on how the threads are
        // scheduled, so two at once is all that can be demanded.
        if (c.budget > 0)
            EXPECT_EQ(most.load(), c.mostAtOnce);
        else
            EXPECT_GE(most.load(), 2) << "no budget, no waiting";
    }
}

// A picture's need grows with its pixels and depth, and a progressive JPEG's coefficients.
TEST(CutBatchMemoryTest, TheNeedComesFromTheHeader) {
    // The base is one and a half times the pixel data: 100 * 100 * 3 bytes = 30000, which gives
    // 45000. At 32 bits it is 40000 and so 60000.
    EXPECT_EQ(cli::CutMemoryNeed(100, 100, 24, false, 0), 45000u);
    EXPECT_EQ(cli::CutMemoryNeed(100, 100, 8, false, 0), 45000u) << "cut as 24 bits";
    EXPECT_EQ(cli::CutMemoryNeed(100, 100, 32, false, 0), 60000u);
    // The progressive picture adds 6 bytes per pixel, 60000 here, and the last argument is added
    // as it is: 45000 + 60000 + 500 = 105500.
    EXPECT_EQ(cli::CutMemoryNeed(100, 100, 24, true, 500), 105500u);
    // With a width of 0 the pixel part vanishes and only the last argument remains.
    EXPECT_EQ(cli::CutMemoryNeed(0, 100, 24, false, 500), 500u);
}

}  // namespace
