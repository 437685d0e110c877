// Tests of the tile export: section bitmaps, the written files, and failures part-way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cutter/TileExport.h"
#include "gif/display/GIFRegistration.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "platform/io/FileNames.h"
#include "platform/io/Stream.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/FullDiskFileStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

// A picture of the format whose pixel bytes (and padding) are noise, so every misplaced
// byte shows.
std::unique_ptr<TBitmap> NoisePicture(std::int32_t width, std::int32_t height, TPixelFormat format,
                                      std::uint32_t seed) {
    // The generator is seeded with a fixed number, so equal arguments give byte-for-byte equal
    // pictures. CasePicture relies on this: a second call makes the untouched twin a test compares
    // against.
    auto picture = std::make_unique<TBitmap>(width, height, format);
    std::mt19937 random(seed);
    for (std::uint8_t& byte : picture->MutablePixels())
        byte = static_cast<std::uint8_t>(random() & 0xFFu);
    return picture;
}

// The pixel bits of a row, without its padding.
std::vector<std::uint8_t> RowPixels(const TBitmap& bitmap, std::int32_t y) {
    // Worked in bits because rows of 1 and 4 bits per pixel need not end on a byte: 37 pixels of 1
    // bit are 37 bits, that is 4 whole bytes and 5 bits over.
    const std::size_t bits =
        static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.BitsPerPixel());
    const std::uint8_t* row = bitmap.ScanLine(y);
    std::vector<std::uint8_t> pixels(row, row + bits / 8);
    // Keeps the leading bits of the last, partly used byte and clears the rest, which are padding.
    // With 5 bits over, 0xFF00 >> 5 is 0x07F8, whose low byte 0xF8 masks the top five bits.
    // Without this, noise in the padding would make equal rows differ.
    if (bits % 8 != 0)
        pixels.push_back(static_cast<std::uint8_t>(row[bits / 8] & (0xFF00u >> (bits % 8))));
    return pixels;
}

// Everything of two bitmaps that a bitmap file carries, padding aside.
void ExpectSameBitmap(const TBitmap& actual, const TBitmap& expected) {
    // The size checks are fatal because the row loop below reads both bitmaps by the same y and
    // the widths decide how many bytes are compared. A fatal failure leaves only this helper; the
    // calling test carries on with its next statement.
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    EXPECT_EQ(actual.PixelFormat(), expected.PixelFormat());
    EXPECT_EQ(actual.ColorTable(), expected.ColorTable());
    EXPECT_EQ(actual.BitFields(), expected.BitFields());
    EXPECT_EQ(actual.HasExplicitBitFields(), expected.HasExplicitBitFields());
    EXPECT_EQ(actual.FromCoreHeader(), expected.FromCoreHeader());
    for (std::int32_t y = 0; y < actual.Height(); ++y) {
        // Compares raw pixel bits, not colours, so two palette entries of the same colour still
        // count as different pixels.
        ASSERT_EQ(RowPixels(actual, y), RowPixels(expected, y)) << "row " << y;
    }
}

// The section bitmap made the long way: a copy of the whole picture, height then width set
// to the section, then the canvas copy.
std::unique_ptr<TBitmap> ReferenceSection(TBitmap& picture, const TRect& source) {
    auto section = std::make_unique<TBitmap>();
    // The copy brings over format, colour table, masks and header form, so the resized bitmap is
    // the yardstick for those properties as well as for the pixels.
    section->Assign(&picture);
    section->SetHeight(source.Height());
    section->SetWidth(source.Width());
    section->Canvas().CopyRect(Rect(0, 0, source.Width(), source.Height()), picture.Canvas(),
                               source);
    return section;
}

// One parameter of SectionBitmapTest. The name becomes the suffix of the test's name, so it must
// be unique in the list and made of letters and digits only.
struct FormatCase {
    const char* name;
    TPixelFormat format;
    bool fromCoreHeader;
};

class SectionBitmapTest : public testing::TestWithParam<FormatCase> {};

// The picture of a case: noise pixels, its own palette (with a repeated entry) where the
// format has one, explicit 5-6-5 masks for 16 bits, and the header form.
std::unique_ptr<TBitmap> CasePicture(const FormatCase& c) {
    // A width of 37 is no multiple of 8 or 2, so the 1-bit and 4-bit rows end inside a byte and
    // the last partial byte gets tested too.
    auto picture = NoisePicture(37, 23, c.format, 7);
    picture->SetFromCoreHeader(c.fromCoreHeader);
    if (picture->BitsPerPixel() <= 8) {
        // One entry for each possible index: 2, 16 or 256 for 1, 4 or 8 bits. The products below
        // wrap at 256 through the cast, so entry 37 starts with 259 - 256 = 3.
        std::vector<TPaletteEntry> table(std::size_t{1} << picture->BitsPerPixel());
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                        static_cast<std::uint8_t>(i / 2), 0};
        // With a repeated colour, code that looks indices up by colour would pick the wrong one of
        // the two. At 1 bit both entries become equal, so only the comparison of raw bits can tell
        // the pixels apart.
        table.back() = table.front();
        picture->SetColorTable(table);
    }
    // The masks split the 16 bits without gap or overlap: the top 5, the middle 6 and the lowest
    // 5.
    if (c.format == TPixelFormat::pf16bit) picture->SetBitFields({0xF800, 0x07E0, 0x001F}, true);
    return picture;
}

TEST_P(SectionBitmapTest, EqualsAResizedCopyFilledByCopyRect) {
    const FormatCase& c = GetParam();
    const auto picture = CasePicture(c);
    const TRect sources[] = {
        Rect(3, 2, 30, 20),     // inside
        Rect(-20, -20, 17, 3),  // reaching past the top-left corner
        Rect(25, 15, 60, 43),   // reaching past the bottom-right corner
        Rect(40, 30, 45, 33),   // wholly outside
        Rect(0, 0, 37, 23),     // the whole picture
    };
    for (const TRect& source : sources) {
        SCOPED_TRACE(testing::Message() << "source " << source.Left << "," << source.Top << ","
                                        << source.Right << "," << source.Bottom);
        const auto section = MakeSectionBitmap(*picture, source);
        ExpectSameBitmap(*section, *ReferenceSection(*picture, source));
    }
    // A section without columns keeps the format too, and matches the reference bitmap
    // resized to width 0 the same way.
    const auto empty = MakeSectionBitmap(*picture, Rect(5, 5, 5, 9));
    ExpectSameBitmap(*empty, *ReferenceSection(*picture, Rect(5, 5, 5, 9)));
    EXPECT_EQ(empty->Width(), 0);
    EXPECT_EQ(empty->Height(), 4);
    EXPECT_EQ(empty->PixelFormat(), picture->PixelFormat());
    EXPECT_EQ(empty->ColorTable(), picture->ColorTable());
    // The picture itself is left as it was.
    ExpectSameBitmap(*picture, *CasePicture(c));
}

// The core header form is paired with one palette format and one without a palette, since the flag
// has to be carried over in both.
INSTANTIATE_TEST_SUITE_P(
    All, SectionBitmapTest,
    testing::Values(FormatCase{"OneBit", TPixelFormat::pf1bit, false},
                    FormatCase{"FourBit", TPixelFormat::pf4bit, false},
                    FormatCase{"EightBit", TPixelFormat::pf8bit, false},
                    FormatCase{"EightBitCoreHeader", TPixelFormat::pf8bit, true},
                    FormatCase{"FifteenBit", TPixelFormat::pf15bit, false},
                    FormatCase{"SixteenBitMasks", TPixelFormat::pf16bit, false},
                    FormatCase{"TwentyFourBit", TPixelFormat::pf24bit, false},
                    FormatCase{"TwentyFourBitCoreHeader", TPixelFormat::pf24bit, true},
                    FormatCase{"ThirtyTwoBit", TPixelFormat::pf32bit, false}),
    [](const testing::TestParamInfo<FormatCase>& testInfo) {
        return std::string(testInfo.param.name);
    });

// Unlike the comparison with the reference, this test spells the expected colour out, so an error
// shared by MakeSectionBitmap and CopyRect would show here.
TEST(SectionBitmapOutsideTest, PixelsOutsideThePictureAreBlack) {
    const auto picture = NoisePicture(10, 6, TPixelFormat::pf24bit, 3);
    const auto section = MakeSectionBitmap(*picture, Rect(-4, -2, 14, 8));
    for (std::int32_t y = 0; y < section->Height(); ++y) {
        for (std::int32_t x = 0; x < section->Width(); ++x) {
            // The section is 18 x 10 and starts 4 columns left of and 2 rows above the picture.
            // Section pixel (4, 2) is therefore picture pixel (0, 0) and (13, 7) is (9, 5); a
            // border of 4 columns and 2 rows is left on each side.
            const bool inside = x >= 4 && x < 14 && y >= 2 && y < 8;
            EXPECT_EQ(section->GetPixelColor(x, y),
                      inside ? picture->GetPixelColor(x - 4, y - 2) : clBlack)
                << x << "," << y;
        }
    }
}

// --- Written files ----------------------------------------------------------------------

// The names of the files in a folder, sorted.
std::vector<std::string> FolderContents(const std::filesystem::path& folder) {
    // Lists direct entries of any kind, subfolders included but not entered. The iterator promises
    // no order, hence the sort; callers must compare with a list in plain byte order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// Checks that a written section file holds the picture's pixels of the section's source
// (black outside the picture) in the picture's format and colour table.
void ExpectSectionFile(const std::string& fileName, const TBitmap& picture, const TRect& source) {
    // The trace puts the file name into each failure message, since callers run this helper for
    // many files in a row.
    SCOPED_TRACE(fileName);
    TBitmap written;
    written.LoadFromFile(fileName);
    // Fatal, because the pixel loops below take their limits from the written file and would only
    // repeat the same mismatch for every pixel. Source coordinates may lie outside the picture;
    // GetPixelColor is then asked for the outside colour.
    ASSERT_EQ(written.Width(), source.Width());
    ASSERT_EQ(written.Height(), source.Height());
    EXPECT_EQ(written.PixelFormat(), picture.PixelFormat());
    EXPECT_EQ(written.ColorTable(), picture.ColorTable());
    EXPECT_EQ(written.FromCoreHeader(), picture.FromCoreHeader());
    for (std::int32_t y = 0; y < written.Height(); ++y)
        for (std::int32_t x = 0; x < written.Width(); ++x)
            ASSERT_EQ(written.GetPixelColor(x, y),
                      picture.GetPixelColor(source.Left + x, source.Top + y))
                << x << "," << y;
    // Indexed pictures keep their indices, not only their colours.
    if (picture.BitsPerPixel() == 8) {
        // The colour check above passes when an index was swapped for another one of the same
        // colour, so the bytes are compared too. This works for 8 bits only, where one byte of the
        // row is one pixel.
        for (std::int32_t y = 0; y < written.Height(); ++y) {
            const std::int32_t py = source.Top + y;
            // Rows and columns outside the picture have no index to compare with, and reading them
            // through ScanLine would leave the pixel memory.
            if (py < 0 || py >= picture.Height()) continue;
            for (std::int32_t x = 0; x < written.Width(); ++x) {
                const std::int32_t px = source.Left + x;
                if (px < 0 || px >= picture.Width()) continue;
                ASSERT_EQ(written.ScanLine(y)[x], picture.ScanLine(py)[px]) << x << "," << y;
            }
        }
    }
}

// The GIF twin of a section's bitmap file name: photo_a.bmp -> photo_a.gif.
std::string GifTwin(const std::string& bitmapFileName) {
    // Replaces just the last three characters, so it accepts bare names and full paths alike, but
    // the name must end in a three-letter extension.
    return bitmapFileName.substr(0, bitmapFileName.size() - 3) + "gif";
}

// Each bitmap file name followed by its GIF twin: the order the export writes them in.
std::vector<std::string> WithGifs(const std::vector<std::string>& bitmapFileNames) {
    std::vector<std::string> names;
    for (const std::string& name : bitmapFileNames) {
        names.push_back(name);
        names.push_back(GifTwin(name));
    }
    return names;
}

// Checks a written section GIF: version 87a, one frame of the section's size with no local
// table, one global table marked sorted, and every pixel in the colour the default
// conversion gives the picture's pixel: the palette colour for palette pictures, the
// web-cube colour (each channel 51 x ((v + 3) div 51)) otherwise.
void ExpectSectionGif(const std::string& fileName, const TBitmap& picture, const TRect& source) {
    // Looks at the raw bytes first, for what the loaded image would not show directly, and then at
    // the decoded picture.
    SCOPED_TRACE(fileName);
    const std::vector<std::uint8_t> bytes = ReadFileBytes(fileName);
    // The signature (6 bytes) and the screen descriptor (7 bytes) make 13; the check is fatal
    // because bytes up to index 10 are read next.
    ASSERT_GE(bytes.size(), 13u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    // Byte 10 holds the flags of the screen descriptor: 0x80 says that a global colour table
    // follows, 0x08 that it is sorted. Both must be set; the other bits, such as the table size,
    // are masked out.
    EXPECT_EQ(bytes[10] & 0x88, 0x88) << "a global table, sorted by use";
    TGIFImage gif;
    gif.LoadFromFile(fileName);
    // Must hold before FrameAt(0) is used. The frame's own size is compared below, as the loops
    // take their limits from it.
    ASSERT_EQ(gif.Frames().ItemCount(), 1);
    TGIFSubImage& frame = *gif.Frames().FrameAt(0);
    EXPECT_EQ(frame.LocalColors().EntryCount(), 0);
    ASSERT_EQ(frame.FrameWidth(), source.Width());
    ASSERT_EQ(frame.FrameHeight(), source.Height());
    const bool palette = picture.BitsPerPixel() <= 8;
    // The sum is an int, so 255 + 3 does not wrap. Examples: 47 gives 50 / 51 = 0 and so 0, 48
    // gives 51, 100 gives 103 / 51 = 2 and so 102, and 255 gives 5 x 51 = 255. Black stays black,
    // so pixels outside the picture need no special case.
    auto level = [](std::uint8_t v) { return static_cast<std::uint8_t>(51 * ((v + 3) / 51)); };
    for (std::int32_t y = 0; y < frame.FrameHeight(); ++y) {
        for (std::int32_t x = 0; x < frame.FrameWidth(); ++x) {
            const TColor color = picture.GetPixelColor(source.Left + x, source.Top + y);
            const std::uint8_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
            const TGIFColor expected =
                palette ? TGIFColor{r, g, b} : TGIFColor{level(r), level(g), level(b)};
            // The indices lie row by row without padding, so pixel (x, y) is at y x width + x.
            const std::uint8_t index =
                frame.PixelIndices()[static_cast<std::size_t>(y * frame.FrameWidth() + x)];
            // Guards the table access on the next line. The comparison goes through the table, so
            // the order of its entries is left open; only the resulting colour counts.
            ASSERT_LT(index, gif.GlobalColors().EntryCount());
            ASSERT_EQ(gif.GlobalColors().Entries()[index], expected) << x << "," << y;
        }
    }
}

// One export to run and what it must leave behind. The lists files and sizes run in parallel and
// each needs one entry per section, columns x rows in all, because the test reads both with the
// same index.
struct ExportCase {
    const char* name;
    const char* pictureName;
    TPixelFormat format;
    std::int32_t width;
    std::int32_t height;
    TRect selection;
    std::int32_t columns;
    std::int32_t rows;
    // Bitmap names only, relative to the test's folder; the GIF names are derived with WithGifs.
    std::vector<std::string> files;  // in the order written
    // Written out by hand, not computed. Each size is the whole-number share of the selection plus
    // 20 for every neighbouring section on that axis. A 400 x 600 selection in 2 x 3 gives shares
    // of 200 x 200: each section is 200 + 20 = 220 wide, the outer rows are 220 high, and the
    // middle row, with two neighbours, is 240.
    std::vector<TPoint> sizes;       // width, height of each file's picture
};

class TileExportFilesTest : public testing::TestWithParam<ExportCase> {};

// Runs one export and checks it from three sides: the reported names and their order, the exact
// contents of the folder, and the pixels of each bitmap and GIF.
TEST_P(TileExportFilesTest, WritesEverySectionAsBitmapFile) {
    const ExportCase& c = GetParam();
    TempDir dir;
    const auto picture = NoisePicture(c.width, c.height, c.format, 11);
    if (c.format == TPixelFormat::pf8bit) {
        // 255 - i differs for every i, so the 256 colours are all distinct and a wrong index also
        // shows as a wrong colour.
        std::vector<TPaletteEntry> table(256);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = {static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3),
                        static_cast<std::uint8_t>(i * 5), 0};
        picture->SetColorTable(table);
    }
    std::vector<std::string> reported;
    TTileExportHooks hooks;
    // The vector has no lock, so the test depends on the export not reporting two files at the
    // same time.
    hooks.OnFileWritten = [&](const std::string& fileName) { reported.push_back(fileName); };

    ExportTiles(*picture, c.selection, c.columns, c.rows, dir.File(c.pictureName), hooks);

    // Two lists are needed: the hook reports full paths in writing order, while FolderContents
    // gives bare names in sorted order.
    std::vector<std::string> expected;
    for (const std::string& name : c.files) expected.push_back(dir.File(name));
    EXPECT_EQ(reported, WithGifs(expected));
    std::vector<std::string> sorted = WithGifs(c.files);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(FolderContents(dir.Path()), sorted) << "no temporary file may stay behind";

    // The layout is asked again for the source rectangles. As the export may share its mistakes,
    // the sizes are held against the hand-written ones of the case.
    const std::vector<TSection> sections = LayoutSections(c.selection, c.columns, c.rows);
    // Fatal, since k indexes the expected names and sizes as well as the sections.
    ASSERT_EQ(sections.size(), c.files.size());
    for (std::size_t k = 0; k < sections.size(); ++k) {
        EXPECT_EQ(sections[k].Width(), c.sizes[k].X);
        EXPECT_EQ(sections[k].Height(), c.sizes[k].Y);
        ExpectSectionFile(expected[k], *picture, sections[k].Source);
        ExpectSectionGif(GifTwin(expected[k]), *picture, sections[k].Source);
    }
}

// The cases vary one thing at a time: grid, file name, size or format. Names show that only the
// last extension is dropped (holiday.part.bmp gives holiday.part_a.bmp), that a missing one is
// added and that the new one is lower case. Shares are whole-number divisions: 401 in two columns
// gives 200, so 220 wide, and 160 in three rows gives 53, so 73 and 93 high.
INSTANTIATE_TEST_SUITE_P(
    All, TileExportFilesTest,
    testing::Values(
        ExportCase{"WorkedExample",
                   "photo.bmp",
                   TPixelFormat::pf24bit,
                   520,
                   660,
                   Rect(100, 50, 500, 650),
                   2,
                   3,
                   {"photo_a.bmp", "photo_b.bmp", "photo_c.bmp", "photo_d.bmp", "photo_e.bmp",
                    "photo_f.bmp"},
                   {{220, 220}, {220, 220}, {220, 240}, {220, 240}, {220, 220}, {220, 220}}},
        ExportCase{"OneByOneIsTheSelection",
                   "photo.bmp",
                   TPixelFormat::pf24bit,
                   50,
                   40,
                   Rect(3, 4, 33, 24),
                   1,
                   1,
                   {"photo_a.bmp"},
                   {{30, 20}}},
        ExportCase{"OneByTwoOn300x200",
                   "photo.bmp",
                   TPixelFormat::pf24bit,
                   300,
                   200,
                   Rect(0, 0, 300, 200),
                   1,
                   2,
                   {"photo_a.bmp", "photo_b.bmp"},
                   {{300, 120}, {300, 120}}},
        ExportCase{"OddWidthInTwoColumns",
                   "photo.bmp",
                   TPixelFormat::pf24bit,
                   401,
                   100,
                   Rect(0, 0, 401, 100),
                   2,
                   2,
                   {"photo_a.bmp", "photo_b.bmp", "photo_c.bmp", "photo_d.bmp"},
                   {{220, 70}, {220, 70}, {220, 70}, {220, 70}}},
        ExportCase{"SeveralDots",
                   "holiday.part.bmp",
                   TPixelFormat::pf24bit,
                   60,
                   60,
                   Rect(0, 0, 60, 60),
                   1,
                   2,
                   {"holiday.part_a.bmp", "holiday.part_b.bmp"},
                   {{60, 50}, {60, 50}}},
        ExportCase{"NoDot",
                   "scan",
                   TPixelFormat::pf24bit,
                   30,
                   30,
                   Rect(0, 0, 30, 30),
                   1,
                   1,
                   {"scan_a.bmp"},
                   {{30, 30}}},
        ExportCase{"UpperCaseExtension",
                   "PHOTO.BMP",
                   TPixelFormat::pf24bit,
                   30,
                   30,
                   Rect(0, 0, 30, 30),
                   1,
                   1,
                   {"PHOTO_a.bmp"},
                   {{30, 30}}},
        // w = 4 and h = 3 at the picture's corner: overlaps reach outside, which is black.
        ExportCase{"NarrowSectionsOutsideAreBlack",
                   "photo.bmp",
                   TPixelFormat::pf24bit,
                   8,
                   9,
                   Rect(0, 0, 8, 9),
                   2,
                   3,
                   {"photo_a.bmp", "photo_b.bmp", "photo_c.bmp", "photo_d.bmp", "photo_e.bmp",
                    "photo_f.bmp"},
                   {{24, 23}, {24, 23}, {24, 43}, {24, 43}, {24, 23}, {24, 23}}},
        ExportCase{"EightBitKeepsPalette",
                   "photo.bmp",
                   TPixelFormat::pf8bit,
                   130,
                   170,
                   Rect(5, 5, 125, 165),
                   2,
                   3,
                   {"photo_a.bmp", "photo_b.bmp", "photo_c.bmp", "photo_d.bmp", "photo_e.bmp",
                    "photo_f.bmp"},
                   {{80, 73}, {80, 73}, {80, 93}, {80, 93}, {80, 73}, {80, 73}}},
        ExportCase{"ThirtyTwoBitStaysThirtyTwoBit",
                   "photo.bmp",
                   TPixelFormat::pf32bit,
                   90,
                   70,
                   Rect(0, 0, 90, 70),
                   2,
                   2,
                   {"photo_a.bmp", "photo_b.bmp", "photo_c.bmp", "photo_d.bmp"},
                   {{65, 55}, {65, 55}, {65, 55}, {65, 55}}}),
    [](const testing::TestParamInfo<ExportCase>& testInfo) {
        return std::string(testInfo.param.name);
    });

// Real files of every kind the reader loads: each section file comes back in the picture's
// own format, palette and header form.
TEST(TileExportRealFilesTest, SectionsKeepFormatPaletteAndHeaderForm) {
    for (const char* name :
         {"pal1.bmp", "pal4.bmp", "pal4rle.bmp", "pal8.bmp", "pal8os2.bmp", "rgb16.bmp",
          "rgb16-565.bmp", "rgb24.bmp", "rgb32.bmp", "rgb32bf.bmp"}) {
        SCOPED_TRACE(name);
        // A new folder for each picture, because all of them export under the same name and
        // leftovers of one could pass for files of the next.
        TempDir dir;
        TBitmap picture;
        picture.LoadFromFile(Utf8FromPath(TestDataPath(std::string("bmpsuite/g/") + name)));
        const TRect selection = Rect(0, 0, picture.Width(), picture.Height());
        // The whole picture is selected and no hooks are passed, so this runs the export with its
        // default file creation and GIF encoder.
        ExportTiles(picture, selection, 2, 2, dir.File("picture.bmp"));
        const std::vector<TSection> sections = LayoutSections(selection, 2, 2);
        for (const TSection& section : sections) {
            // Builds the name from the section's own number, so the check does not depend on the
            // order of the sections in the list.
            const std::string fileName =
                SectionFileName(dir.File("picture.bmp"), section.Number, "bmp");
            ExpectSectionFile(fileName, picture, section.Source);
            // Loaded a second time because ExpectSectionFile does not compare the masks, which
            // matter for the 16-bit and 32-bit pictures.
            TBitmap written;
            written.LoadFromFile(fileName);
            EXPECT_EQ(written.BitFields(), picture.BitFields());
        }
    }
}

TEST(TileExportFilesReplaceTest, ReplacesExistingFilesWithoutAsking) {
    TempDir dir;
    // The old file is no bitmap and, with 5000 bytes, longer than the 30 rows of 120 pixel bytes
    // that replace it. Loading it in the check below can only succeed if its content was really
    // exchanged.
    WriteFileBytes(dir.Path() / "photo_a.bmp", std::vector<std::uint8_t>(5000, 0xAB));
    const auto picture = NoisePicture(40, 30, TPixelFormat::pf24bit, 5);
    ExportTiles(*picture, Rect(0, 0, 40, 30), 1, 1, dir.File("photo.bmp"));
    ExpectSectionFile(dir.File("photo_a.bmp"), *picture, Rect(0, 0, 40, 30));
    // Saving again overwrites the same files.
    ExportTiles(*picture, Rect(0, 0, 40, 30), 1, 1, dir.File("photo.bmp"));
    // Still one bitmap and one GIF after two runs: no numbered copies, backups or temporary files.
    EXPECT_EQ(FolderContents(dir.Path()), (std::vector<std::string>{"photo_a.bmp", "photo_a.gif"}));
}

// --- Failures ----------------------------------------------------------------------------

struct Recorder {
    std::vector<std::string> files;
    TTileExportHooks Hooks() {
        TTileExportHooks hooks;
        // The hook keeps a pointer to this recorder, so the recorder must stay in place and
        // outlive every export that uses the hooks.
        hooks.OnFileWritten = [this](const std::string& fileName) { files.push_back(fileName); };
        return hooks;
    }
};

TEST(TileExportFailureTest, DiskFullOnThirdSectionKeepsEarlierAndExistingFiles) {
    TempDir dir;
    const auto picture = NoisePicture(200, 300, TPixelFormat::pf24bit, 9);
    const TRect selection = Rect(0, 0, 200, 300);
    // Stands in for a file of an earlier export. Its unusual length and content make any change to
    // it visible.
    const std::vector<std::uint8_t> oldThird(777, 0x5C);
    WriteFileBytes(dir.Path() / "photo_c.bmp", oldThird);

    Recorder recorder;
    TTileExportHooks hooks = recorder.Hooks();
    // Files are made on workers, several at once: the third section's bitmap file is picked
    // by its temporary name, which begins with the target's.
    const std::string third = dir.File("photo_c.bmp") + ".";
    // Workers may call this at the same time. It needs no lock because it only reads the prefix
    // and creates a new stream on each call. The dot at the end of the prefix limits the match to
    // temporary files of photo_c.bmp; photo_c.gif does not match.
    hooks.CreateFile = [&](const std::string& fileName) -> std::unique_ptr<TFileStream> {
        if (fileName.starts_with(third))
            return std::make_unique<TFullDiskFileStream>(fileName, 1000);
        return std::make_unique<TFileStream>(fileName, TFileMode::fmCreate);
    };
    // Written as try and catch instead of EXPECT_THROW_MSG because the file name carried by the
    // exception is checked as well.
    try {
        ExportTiles(*picture, selection, 2, 3, dir.File("photo.bmp"), hooks);
        // Records the failure without leaving the test, so the state of the folder is still
        // examined below.
        ADD_FAILURE() << "the full disk went unnoticed";
    } catch (const EWriteError& e) {
        EXPECT_STREQ(e.what(), "Stream-Write-Fehler");
        // The name must be that of the target the user knows, not the temporary name under which
        // the stream was opened.
        EXPECT_EQ(e.FileName(), dir.File("photo_c.bmp")) << "the error names its file";
    }

    // Sections after the third may already be in work when the write fails. Neither the reports
    // nor the folder may show any trace of them.
    EXPECT_EQ(recorder.files, WithGifs({dir.File("photo_a.bmp"), dir.File("photo_b.bmp")}))
        << "no later file may be put in place";
    EXPECT_EQ(FolderContents(dir.Path()),
              (std::vector<std::string>{"photo_a.bmp", "photo_a.gif", "photo_b.bmp", "photo_b.gif",
                                        "photo_c.bmp"}))
        << "the temporary file is removed";
    // The files finished before the error have to be complete and correct, not just present.
    const std::vector<TSection> sections = LayoutSections(selection, 2, 3);
    ExpectSectionFile(dir.File("photo_a.bmp"), *picture, sections[0].Source);
    ExpectSectionFile(dir.File("photo_b.bmp"), *picture, sections[1].Source);
    ExpectSectionGif(dir.File("photo_a.gif"), *picture, sections[0].Source);
    ExpectSectionGif(dir.File("photo_b.gif"), *picture, sections[1].Source);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "photo_c.bmp"), oldThird);
}

// The GIFs are converted on workers ahead of the file being written: a conversion error
// still surfaces at its section's GIF, after that section's bitmap file and before any later
// file, as in a plain loop.
TEST(TileExportFailureTest, ConversionErrorStopsAtThatSectionsGif) {
    TempDir dir;
    const auto picture = NoisePicture(100, 100, TPixelFormat::pf24bit, 5);
    Recorder recorder;
    TTileExportHooks hooks = recorder.Hooks();
    // Atomic because the encoder hook runs on worker threads.
    std::atomic<int> conversions = 0;
    hooks.EncodeGif = [&](std::unique_ptr<TBitmap>, TStream&) {
        ++conversions;
        // Thrown on a worker, yet the caller of ExportTiles must receive the same type and text.
        // The section's bitmap is released on the way out, as the hook owns it through its
        // parameter.
        throw GIFException("Farbreduktion fehlgeschlagen");
    };
    EXPECT_THROW_MSG(
        ExportTiles(*picture, Rect(0, 0, 100, 100), 2, 3, dir.File("photo.bmp"), hooks),
        GIFException, "Farbreduktion fehlgeschlagen");
    // Only a lower bound: how many conversions start before the first error ends the run depends
    // on the timing of the workers.
    EXPECT_GE(conversions.load(), 1);
    // The bitmap of the failing section was already in place and stays there, while its GIF leaves
    // neither a report nor a file.
    EXPECT_EQ(recorder.files, std::vector<std::string>{dir.File("photo_a.bmp")});
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"photo_a.bmp"});
}

// The encoder a caller brings writes the GIF files, each after its section's bitmap file.
TEST(TileExportFilesTest, GifFilesHoldTheEncodersBytes) {
    TempDir dir;
    const auto picture = NoisePicture(40, 60, TPixelFormat::pf24bit, 6);
    TTileExportHooks hooks;
    hooks.EncodeGif = [](std::unique_ptr<TBitmap> section, TStream& gifFile) {
        // The size of the section serves as a fingerprint of the bitmap handed over. Each value
        // must fit into one byte: the sections are 40 wide and 60 / 2 + 20 = 50 high.
        const std::uint8_t size[] = {static_cast<std::uint8_t>(section->Width()),
                                     static_cast<std::uint8_t>(section->Height())};
        gifFile.WriteBuffer(size, 2);
    };
    ExportTiles(*picture, Rect(0, 0, 40, 60), 1, 2, dir.File("photo.bmp"), hooks);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "photo_a.gif"), (std::vector<std::uint8_t>{40, 50}));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "photo_b.gif"), (std::vector<std::uint8_t>{40, 50}));
}

TEST(TileExportFilesTest, GifExtensionComesFromTheRegistration) {
    TempDir dir;
    const auto picture = NoisePicture(10, 10, TPixelFormat::pf24bit, 8);
    // Held in a named variable so that it lasts to the end of the test, around all the changes to
    // the registration below.
    const TGIFCodecScope codec;
    // With the GIF class registered under another extension the sections follow it.
    TPicture::UnregisterGraphicClass(GIFImageClass());
    // Registered in capitals, while the file expected below is photo_a.pic: the extension is put
    // into lower case for the file name.
    TPicture::RegisterFileFormat("PIC", "GIF Image", GIFImageClass());
    ExportTiles(*picture, Rect(0, 0, 10, 10), 1, 1, dir.File("photo.bmp"));
    TPicture::UnregisterGraphicClass(GIFImageClass());
    // Puts the usual extension back before the checks, since the other tests expect their files to
    // end in gif.
    TPicture::RegisterFileFormat("GIF", "GIF Image", GIFImageClass());
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "photo_a.pic"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "photo_a.gif"));
}

// Memory stays near one section's pixels beside the picture: the next section's pixels are
// copied only once the encoder has let go of this section's, however long it keeps them.
TEST(TileExportFilesTest, OneSectionsPixelsAtATime) {
    TempDir dir;
    const auto picture = NoisePicture(60, 90, TPixelFormat::pf24bit, 8);
    // The three counters are shared by all encoder calls, which may run on different workers, so
    // they are atomic.
    std::atomic<int> holding = 0;
    std::atomic<int> mostHeld = 0;
    std::atomic<int> encoded = 0;
    TTileExportHooks hooks;
    hooks.EncodeGif = [&](std::unique_ptr<TBitmap> section, TStream& gifFile) {
        // Counts this call among those holding pixels and takes the new total in one step, so two
        // calls can never both see 1.
        const int now = ++holding;
        int most = mostHeld.load();
        // Raises the maximum without a lock. When another call changed it first, the failed
        // exchange loads the current value into most and the condition is tested again. With now =
        // 2 and a stored 1 the 2 is written; if a 3 got there first, the loop ends and the 3
        // stays.
        while (now > most && !mostHeld.compare_exchange_weak(most, now)) {
        }
        // Holds the pixels long enough for a second section, if one were copied too early, to
        // arrive and be counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The count has to drop before the pixels are released. In the opposite order the next
        // section could enter between the two lines and be counted as a second holder, and the
        // test would fail now and then without cause.
        --holding;
        section.reset();
        // What is written does not matter here, as no check reads the GIF files. Writing after the
        // release lets the next section overlap with this part of the work.
        const std::uint8_t byte = 0x3B;
        gifFile.WriteBuffer(&byte, 1);
        ++encoded;
    };
    ExportTiles(*picture, Rect(0, 0, 60, 90), 2, 3, dir.File("photo.bmp"), hooks);
    // Shows that all 2 x 3 sections passed through the hook; without this the maximum below would
    // say little.
    EXPECT_EQ(encoded.load(), 6);
    EXPECT_EQ(mostHeld.load(), 1);
}

// The system's own full device: the refusal comes from the real file stream and its flush.
TEST(TileExportFailureTest, RealFullDeviceReportsWriteError) {
    // The device exists on Linux and fails every write with the error for a full disk. Elsewhere
    // the test is skipped, not failed.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    const std::vector<std::uint8_t> old(100, 0x11);
    WriteFileBytes(dir.Path() / "photo_a.bmp", old);
    const auto picture = NoisePicture(10, 10, TPixelFormat::pf24bit, 2);
    TTileExportHooks hooks;
    // Ignores the requested name, so no file is created in the test folder. The device is opened
    // for writing, not created, because it already exists.
    hooks.CreateFile = [](const std::string&) {
        return std::make_unique<TFileStream>("/dev/full", TFileMode::fmOpenWrite);
    };
    EXPECT_THROW_MSG(ExportTiles(*picture, Rect(0, 0, 10, 10), 1, 1, dir.File("photo.bmp"), hooks),
                     EWriteError, "Stream-Write-Fehler");
    // The refused write must leave the earlier file byte for byte as it was, and nothing beside
    // it.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "photo_a.bmp"), old);
    EXPECT_EQ(FolderContents(dir.Path()), std::vector<std::string>{"photo_a.bmp"});
}

TEST(TileExportFailureTest, TargetThatIsAFolderStopsTheRunThere) {
    TempDir dir;
    // A folder that bears the name of the third section's bitmap: it cannot be replaced by a file,
    // so the error comes at that target and not at the first one.
    std::filesystem::create_directory(dir.Path() / "photo_c.bmp");
    const auto picture = NoisePicture(100, 100, TPixelFormat::pf24bit, 4);
    Recorder recorder;
    const std::string target = dir.File("photo_c.bmp");
    EXPECT_THROW_MSG(
        ExportTiles(*picture, Rect(0, 0, 100, 100), 2, 3, dir.File("photo.bmp"), recorder.Hooks()),
        EFCreateError, "Datei " + target + " kann nicht erstellt werden");
    EXPECT_EQ(recorder.files, WithGifs({dir.File("photo_a.bmp"), dir.File("photo_b.bmp")}));
    // The third name in this list is the folder itself, which FolderContents reports like a file.
    EXPECT_EQ(FolderContents(dir.Path()),
              (std::vector<std::string>{"photo_a.bmp", "photo_a.gif", "photo_b.bmp", "photo_b.gif",
                                        "photo_c.bmp"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "photo_c.bmp"));
    // An empty folder shows that the finished file was not moved into it instead of taking its
    // place.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "photo_c.bmp"));
}

TEST(TileExportFailureTest, MissingFolderNamesTheTarget) {
    TempDir dir;
    const auto picture = NoisePicture(10, 10, TPixelFormat::pf24bit, 1);
    Recorder recorder;
    // The first section already fails, so its target is the one named, although the folder is what
    // is missing.
    const std::string target = dir.File("missing/photo_a.bmp");
    EXPECT_THROW_MSG(ExportTiles(*picture, Rect(0, 0, 10, 10), 1, 2, dir.File("missing/photo.bmp"),
                                 recorder.Hooks()),
                     EFCreateError, "Datei " + target + " kann nicht erstellt werden");
    EXPECT_TRUE(recorder.files.empty());
    // The export does not create the missing folder either.
    EXPECT_TRUE(FolderContents(dir.Path()).empty());
}

// Root writes into read-only folders, so this one can only run for other users; the
// simulated full disk above covers the same path for everyone.
// The folder's bits decide, so the refusal holds for root too (which CI runs as).
TEST(TileExportFailureTest, ReadOnlyFolderNamesTheTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows folders carry no write bits";
#endif
    TempDir dir;
    namespace fs = std::filesystem;
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto picture = NoisePicture(10, 10, TPixelFormat::pf24bit, 1);
    EXPECT_THROW_MSG(ExportTiles(*picture, Rect(0, 0, 10, 10), 1, 1, dir.File("photo.bmp")),
                     EFCreateError,
                     "Datei " + dir.File("photo_a.bmp") + " kann nicht erstellt werden");
    EXPECT_TRUE(FolderContents(dir.Path()).empty());
}

// What a GIF file can hold is checked for every section before the first file: the window's
// Save and the command line alike never leave half a cut.
TEST(TileExportFailureTest, ASectionNoGifCanHoldWritesNothing) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::int32_t columns;
        std::int64_t budget;
        const char* message;
    };
    const Case cases[] = {
        {"WiderThanAGif", 65536, 1, 1, 0,
         "Section a (65536 x 1 pixels) is larger than a GIF file can hold, 65535 pixels a side"},
        // The first section fits; the middle one overlaps both neighbours and does not.
        {"MiddleSectionTooWide", 196500, 1, 3, 0,
         "Section b (65540 x 1 pixels) is larger than a GIF file can hold, 65535 pixels a side"},
        {"OverTheBudget", 100, 10, 1, 999,
         "Section a (100 x 10 pixels) exceeds the pixel limit of 999 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const TBitmap picture(c.width, c.height, TPixelFormat::pf1bit);
        const auto sections = LayoutSections(Rect(0, 0, c.width, c.height), c.columns, 1);
        EXPECT_THROW_MSG(CheckSectionsFitGif(sections, c.budget), EInvalidGraphic, c.message);
        TTileExportHooks hooks;
        hooks.MaxSectionPixels = c.budget;
        EXPECT_THROW_MSG(ExportTiles(picture, Rect(0, 0, c.width, c.height), c.columns, 1,
                                     dir.File("photo.bmp"), hooks),
                         EInvalidGraphic, c.message);
        EXPECT_TRUE(FolderContents(dir.Path()).empty());
    }
    EXPECT_NO_THROW(CheckSectionsFitGif(LayoutSections(Rect(0, 0, 65535, 2), 1, 1), 0));
}

// Zero columns are the only thing wrong here; picture, selection and folder would do for an
// export. The grid must be refused before the first file is begun.
TEST(TileExportFailureTest, BadGridWritesNothing) {
    TempDir dir;
    const auto picture = NoisePicture(10, 10, TPixelFormat::pf24bit, 1);
    EXPECT_THROW_MSG(ExportTiles(*picture, Rect(0, 0, 10, 10), 0, 2, dir.File("photo.bmp")),
                     EListError, "Invalid section grid");
    EXPECT_TRUE(FolderContents(dir.Path()).empty());
}

}  // namespace

// A 24-bit picture's sections are written from the picture's rows where they lie, with no
// section copied out: the files are byte for byte those of the section bitmaps made by
// MakeSectionBitmap, the bitmap file in either header form (rows of odd widths padded) and the
// GIF as the export's own conversion makes it of that bitmap.
TEST(TileExportFilesTest, SectionsReadInPlaceWriteTheBytesOfTheirCopies) {
    for (const bool coreHeader : {false, true}) {
        SCOPED_TRACE(coreHeader ? "core header" : "information header");
        TempDir dir;
        const auto picture = NoisePicture(77, 95, TPixelFormat::pf24bit, 31);
        picture->SetFromCoreHeader(coreHeader);
        const TRect selection = Rect(2, 1, 75, 94);
        ExportTiles(*picture, selection, 2, 3, dir.File("photo.bmp"));
        for (const TSection& section : LayoutSections(selection, 2, 3)) {
            SCOPED_TRACE(std::string(1, section.Letter()));
            const std::unique_ptr<TBitmap> copy = MakeSectionBitmap(*picture, section.Source);
            TMemoryStream bitmapFile;
            copy->SaveToStream(bitmapFile);
            EXPECT_EQ(
                ReadFileBytes(dir.Path() / SectionFileName("photo.bmp", section.Number, "bmp")),
                bitmapFile.Bytes());
            TGIFImage document;
            document.Assign(copy.get());
            document.CompactColorMaps();
            TMemoryStream gifFile;
            document.SaveToStream(gifFile);
            EXPECT_EQ(
                ReadFileBytes(dir.Path() / SectionFileName("photo.bmp", section.Number, "gif")),
                gifFile.Bytes());
        }
    }
}

// The caller is told once that the picture has been read, and may free it there: the export
// never touches it again, and every file still holds the picture's sections (in place for 24
// bits, copied out for 8; the sanitizer build sees any later read).
TEST(TileExportFilesTest, PictureMayBeFreedOnceRead) {
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(format == TPixelFormat::pf24bit ? "24 bits" : "8 bits");
        TempDir dir;
        auto picture = NoisePicture(90, 120, format, 41);
        if (format == TPixelFormat::pf8bit) {
            std::vector<TPaletteEntry> table(256);
            for (std::size_t i = 0; i < table.size(); ++i)
                table[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                            static_cast<std::uint8_t>(i * 7), 0};
            picture->SetColorTable(table);
        }
        TBitmap original;
        original.Assign(picture.get());
        // Pixels of its own, so that freeing the picture frees the pixels the export reads.
        static_cast<void>(original.MutablePixels());
        int told = 0;
        std::vector<std::string> written;
        TTileExportHooks hooks;
        hooks.OnFileWritten = [&](const std::string& fileName) { written.push_back(fileName); };
        hooks.OnPictureRead = [&] {
            ++told;
            picture.reset();
        };
        ExportTiles(*picture, Rect(0, 0, 90, 120), 2, 3, dir.File("photo.bmp"), hooks);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(written.size(), 12u);
        for (const TSection& section : LayoutSections(Rect(0, 0, 90, 120), 2, 3)) {
            const std::string bitmapName =
                SectionFileName(dir.File("photo.bmp"), section.Number, "bmp");
            ExpectSectionFile(bitmapName, original, section.Source);
            ExpectSectionGif(GifTwin(bitmapName), original, section.Source);
        }
    }
}
