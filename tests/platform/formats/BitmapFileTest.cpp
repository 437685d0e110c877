// The Windows bitmap file writer and reader of TBitmap: byte layout, round trips, hand-made
// and real files (the shared bmpsuite), truncation and the CF_DIB clipboard form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/Stream.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

// Tests the file form of TBitmap from both sides. Writer tests compare whole files with literal
// bytes, round trips load what was saved and compare pixels, table, masks and header form, and
// reader tests feed hand-built or altered files. Saved and Load carry the bytes through memory
// streams, Put16 and Put32 patch fields, and PutIndex and GetIndex reach packed palette indices.
// Damaged files are expected to raise EInvalidGraphic with kInvalid, but a stream that ends inside
// the file header raises a read error.
constexpr const char* kInvalid = "Bitmap ist ungültig";

std::vector<std::uint8_t> Saved(TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    return stream.Bytes();
}

// Exceptions from the reader pass through, so the tests can wrap this call in EXPECT_THROW_MSG.
void Load(TBitmap& bitmap, const std::vector<std::uint8_t>& bytes) {
    auto stream = MakeMemoryStream(bytes);
    bitmap.LoadFromStream(*stream);
}

// Stores the low 16 bits with the low byte first and drops the rest. The at() calls throw when a
// field lies outside the vector, so a wrong offset in a test fails instead of writing past the
// end.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// The low half goes first, so 0x11223344 is stored as 44 33 22 11.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    Put16(bytes, at, value & 0xFFFFu);
    Put16(bytes, at + 2, value >> 16);
}

// Sets pixel x of an indexed row.
void PutIndex(TBitmap& bitmap, std::int32_t x, std::int32_t y, unsigned index) {
    std::uint8_t* row = bitmap.ScanLine(y);
    const auto ux = static_cast<std::size_t>(x);
    switch (bitmap.BitsPerPixel()) {
        case 1: {
            // The leftmost pixel is the highest bit of a byte: x = 10 gives byte 1 and the bit
            // 0x80 >> 2 = 0x20.
            const auto bit = static_cast<std::uint8_t>(0x80u >> (ux % 8));
            row[ux / 8] =
                static_cast<std::uint8_t>(index != 0 ? row[ux / 8] | bit : row[ux / 8] & ~bit);
            break;
        }
        case 4:
            // An even x owns the high nibble, an odd x the low one, and the other nibble is kept:
            // index 5 at x = 1 turns 0x21 into 0x25. The index must be below 16, since for an odd
            // x a larger one would spill into the neighbour.
            row[ux / 2] = static_cast<std::uint8_t>(
                ux % 2 == 0 ? (row[ux / 2] & 0x0F) | (index << 4) : (row[ux / 2] & 0xF0) | index);
            break;
        default:
            row[ux] = static_cast<std::uint8_t>(index);
    }
}

// Gives the stored index, not a colour, so it also works for an index that has no table entry. It
// suits indexed formats only, as the default branch takes one byte for a pixel.
unsigned GetIndex(const TBitmap& bitmap, std::int32_t x, std::int32_t y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    const auto ux = static_cast<std::size_t>(x);
    switch (bitmap.BitsPerPixel()) {
        case 1:
            // The counterpart of the bit in PutIndex: x = 10 shifts byte 1 right by 7 - 2 = 5,
            // which brings the bit 0x20 down to 1.
            return (row[ux / 8] >> (7 - ux % 8)) & 1u;
        case 4:
            return ux % 2 == 0 ? row[ux / 2] >> 4 : row[ux / 2] & 0x0Fu;
        default:
            return row[ux];
    }
}

// Green is 255 - i and so differs for each entry up to 256 of them, which makes a shifted or
// swapped table visible. Red and blue wrap at 256. Entry 2, for example, is red 14, green 253,
// blue 7.
std::vector<TPaletteEntry> RampTable(std::size_t count) {
    std::vector<TPaletteEntry> table;
    for (std::size_t i = 0; i < count; ++i)
        table.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * 3 + 1), 0});
    return table;
}

// --- Writer byte layout ------------------------------------------------------------------------

TEST(BitmapFileTest, Writes24BitFileByteForByte) {
    // Four different colours are used so that a swap of rows, columns or channels would change the
    // bytes.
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

// The masks are expected although the test sets none. With BI_RGB a 16-bit pixel means 5-5-5, so a
// 5-6-5 picture can only be told apart through BI_BITFIELDS. Full red fills the top five bits: 31
// << 11 = 0xF800.
TEST(BitmapFileTest, Writes16BitFileWithMasksAfterTheHeader) {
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
    // The core header has no field for a colour count, so its table has to hold 2^bits entries. At
    // 1 bit these are just the two set above.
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
    // Only three of the 16 possible entries are set. The count has to be written, because a
    // biClrUsed of 0 means the full 16 entries and the pixels would then be looked for too far on.
    bitmap.SetColorTable({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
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
    // Not even a file header is written. The reader takes an empty stream as an empty picture, so
    // this state survives a save and a load as well.
    TBitmap bitmap;
    EXPECT_TRUE(Saved(bitmap).empty());
}

// --- Round trips -------------------------------------------------------------------------------

struct RoundTripCase {
    // Becomes the last part of the test's name, so it has to be unique and made of characters that
    // GoogleTest allows there.
    const char* name;
    TPixelFormat format;
    std::int32_t width;
    std::int32_t height;
    // Zero marks a true-colour case: MakePicture then sets no table, and it must not be zero for
    // an indexed format because the index pattern is taken modulo this number.
    std::size_t tableEntries;         // indexed formats: entries of the colour table
    std::optional<TBitFields> masks;  // explicit bit-field masks
    bool core;                        // read from a core-header file
    // Differs from core where the core form cannot hold the pixel format, as in
    // CoreRgb32FallsBack.
    bool coreKept;                    // written back with the core header
};

class BitmapFileRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// A picture with every pixel different enough to catch row order, padding and nibble order.
std::unique_ptr<TBitmap> MakePicture(const RoundTripCase& c) {
    auto picture = std::make_unique<TBitmap>(c.width, c.height, c.format);
    TBitmap& bitmap = *picture;
    if (c.tableEntries != 0) bitmap.SetColorTable(RampTable(c.tableEntries));
    if (c.masks) bitmap.SetBitFields(*c.masks, true);
    bitmap.SetFromCoreHeader(c.core);
    const int bits = bitmap.BitsPerPixel();
    for (std::int32_t y = 0; y < c.height; ++y) {
        if (bits <= 8) {
            // The index grows by 3 to the right and by 5 downwards, modulo the table size, so it
            // always has a colour: with 6 entries the pixel (2, 1) gets (6 + 5) % 6 = 5.
            for (std::int32_t x = 0; x < c.width; ++x)
                PutIndex(bitmap, x, y,
                         static_cast<unsigned>(static_cast<std::size_t>(x * 3 + y * 5) %
                                               c.tableEntries));
        } else {
            // True colour: every byte of the row's pixels, padding left at zero.
            std::uint8_t* row = bitmap.ScanLine(y);
            const std::size_t used =
                static_cast<std::size_t>(c.width) * static_cast<std::size_t>(bits / 8);
            // The row number goes into the pattern so that rows differ: modulo 256, the first
            // bytes of rows 0, 1 and 2 are 1, 18 and 35.
            for (std::size_t i = 0; i < used; ++i)
                row[i] = static_cast<std::uint8_t>(i * 31 + static_cast<std::size_t>(y) * 17 + 1);
        }
    }
    return picture;
}

TEST_P(BitmapFileRoundTrip, ReadsBackWhatItWrote) {
    const RoundTripCase& c = GetParam();
    const auto picture = MakePicture(c);
    TBitmap& original = *picture;
    const std::vector<std::uint8_t> bytes = Saved(original);
    TBitmap loaded;
    Load(loaded, bytes);
    EXPECT_EQ(loaded.PixelFormat(), c.format);
    EXPECT_EQ(loaded.Width(), c.width);
    EXPECT_EQ(loaded.Height(), c.height);
    EXPECT_TRUE(std::ranges::equal(loaded.Pixels(), original.Pixels()));
    EXPECT_EQ(loaded.FromCoreHeader(), c.coreKept);
    EXPECT_EQ(loaded.BitFields(), original.BitFields());
    EXPECT_EQ(loaded.HasExplicitBitFields(), original.HasExplicitBitFields());
    // The core form always stores 2^bits entries; the missing ones come back black.
    std::vector<TPaletteEntry> table = original.ColorTable();
    // The expected table is lengthened the same way: 5 entries at 4 bits grow to 16, and resize
    // adds zeroed ones. When the picture falls back to the information header, the table keeps its
    // own length.
    if (c.coreKept && c.tableEntries != 0) table.resize(std::size_t{1} << loaded.BitsPerPixel());
    EXPECT_EQ(loaded.ColorTable(), table);
    // Equal pixel bytes are not enough here: this comparison also goes through the loaded table or
    // masks, which turn the bytes into colours.
    for (std::int32_t y = 0; y < c.height; ++y)
        for (std::int32_t x = 0; x < c.width; ++x)
            ASSERT_EQ(loaded.GetPixelColor(x, y), original.GetPixelColor(x, y)) << x << "," << y;
    // Writing the loaded picture again gives the same bytes.
    EXPECT_EQ(Saved(loaded), bytes);
}

// The widths are chosen for row padding: 33 pixels at 1 bit take 5 bytes and are padded to 8, 3
// pixels at 24 bits take 9 and are padded to 12, and 4 pixels at 32 bits fill their row exactly.
// Rgb16Masks555 expects pf16bit back, so explicit 5-5-5 masks must not turn the picture into
// pf15bit.
INSTANTIATE_TEST_SUITE_P(
    AllFormats, BitmapFileRoundTrip,
    testing::Values(
        RoundTripCase{"Pal1Width1", TPixelFormat::pf1bit, 1, 3, 2, {}, false, false},
        RoundTripCase{"Pal1Width33", TPixelFormat::pf1bit, 33, 4, 2, {}, false, false},
        RoundTripCase{"Pal1OneColour", TPixelFormat::pf1bit, 9, 2, 1, {}, false, false},
        RoundTripCase{"Pal4Odd", TPixelFormat::pf4bit, 7, 5, 16, {}, false, false},
        RoundTripCase{"Pal4ShortTable", TPixelFormat::pf4bit, 5, 3, 6, {}, false, false},
        RoundTripCase{"Pal8", TPixelFormat::pf8bit, 13, 7, 256, {}, false, false},
        RoundTripCase{"Pal8ShortTable", TPixelFormat::pf8bit, 6, 6, 37, {}, false, false},
        RoundTripCase{"Rgb15", TPixelFormat::pf15bit, 5, 4, 0, {}, false, false},
        RoundTripCase{"Rgb16Default565", TPixelFormat::pf16bit, 3, 3, 0, {}, false, false},
        RoundTripCase{"Rgb16Masks444", TPixelFormat::pf16bit, 3, 2, 0,
                      TBitFields{0x0F00, 0x00F0, 0x000F}, false, false},
        RoundTripCase{"Rgb16Masks555", TPixelFormat::pf16bit, 4, 2, 0,
                      TBitFields{0x7C00, 0x03E0, 0x001F}, false, false},
        RoundTripCase{"Rgb24Width1", TPixelFormat::pf24bit, 1, 2, 0, {}, false, false},
        RoundTripCase{"Rgb24Width3", TPixelFormat::pf24bit, 3, 5, 0, {}, false, false},
        RoundTripCase{"Rgb32", TPixelFormat::pf32bit, 4, 3, 0, {}, false, false},
        RoundTripCase{"Rgb32MasksXbgr", TPixelFormat::pf32bit, 2, 2, 0,
                      TBitFields{0xFF000000, 0x00FF0000, 0x0000FF00}, false, false},
        RoundTripCase{"Rgb32Masks101010", TPixelFormat::pf32bit, 2, 2, 0,
                      TBitFields{0x3FF00000, 0x000FFC00, 0x000003FF}, false, false},
        RoundTripCase{"CorePal1", TPixelFormat::pf1bit, 10, 3, 2, {}, true, true},
        RoundTripCase{"CorePal4ShortTable", TPixelFormat::pf4bit, 3, 3, 5, {}, true, true},
        RoundTripCase{"CorePal8", TPixelFormat::pf8bit, 5, 2, 256, {}, true, true},
        RoundTripCase{"CoreRgb24", TPixelFormat::pf24bit, 3, 3, 0, {}, true, true},
        // The core form has no 16- or 32-bit pixels; such a picture is written with the
        // information header.
        RoundTripCase{"CoreRgb32FallsBack", TPixelFormat::pf32bit, 2, 2, 0, {}, true, false}),
    [](const testing::TestParamInfo<RoundTripCase>& p) { return std::string(p.param.name); });

TEST(BitmapFileTest, SavesAndLoadsThroughFiles) {
    TempDir dir;
    TBitmap original(300, 200, TPixelFormat::pf24bit);
    // The casts wrap at 256, so column 256 starts the red ramp again; only a fixed pattern is
    // needed, not distinct colours.
    for (std::int32_t y = 0; y < 200; ++y)
        for (std::int32_t x = 0; x < 300; ++x)
            original.SetPixelColor(
                x, y,
                RGBColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                         static_cast<std::uint8_t>(x + y)));
    original.SaveToFile(dir.File("picture.bmp"));
    // The headers take 14 + 40 = 54 bytes. A row of 300 * 3 = 900 bytes is already a multiple of
    // 4, so it has no padding.
    EXPECT_EQ(std::filesystem::file_size(dir.Path() / "picture.bmp"), 54u + 900u * 200u);
    TBitmap loaded;
    loaded.LoadFromFile(dir.File("picture.bmp"));
    EXPECT_TRUE(std::ranges::equal(loaded.Pixels(), original.Pixels()));
}

// A picture of more than 8 MB, whose pages the reader takes ahead on several threads, reads
// back byte for byte, padding and row order included.
TEST(BitmapFileTest, ReadsALargePictureByteForByte) {
    constexpr std::int32_t kWidth = 1601;  // 4803 bytes a row, padded to 4804
    constexpr std::int32_t kHeight = 1900;
    TBitmap original(kWidth, kHeight, TPixelFormat::pf24bit);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        std::uint8_t* row = original.ScanLine(y);
        for (std::size_t i = 0; i < std::size_t{kWidth} * 3; ++i)
            row[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(y) * 13);
    }
    // Guards the premise of the test: 4804 * 1900 = 9,127,600 bytes against a limit of 8,388,608.
    // Should the picture be made smaller, the test fails here instead of passing without having
    // tried a large read.
    ASSERT_GT(original.Pixels().size(), std::size_t{8} << 20);
    TBitmap loaded;
    Load(loaded, Saved(original));
    EXPECT_EQ(loaded.Width(), kWidth);
    EXPECT_EQ(loaded.Height(), kHeight);
    EXPECT_TRUE(std::ranges::equal(loaded.Pixels(), original.Pixels()));
}

TEST(BitmapFileTest, LengthensShortTableToCoverEveryIndexInUse) {
    // A table shortened in memory leaves indices without a colour; the file gets black entries
    // for them, so it reads back and those pixels stay black.
    TBitmap bitmap(3, 1, TPixelFormat::pf8bit);
    bitmap.SetColorTable(RampTable(2));
    PutIndex(bitmap, 0, 0, 1);
    // The highest index in use sets the length of the table in the file: index 5 needs 5 + 1 = 6
    // entries, although the table in memory has two.
    PutIndex(bitmap, 2, 0, 5);
    EXPECT_EQ(bitmap.GetPixelColor(2, 0), clBlack);
    const std::vector<std::uint8_t> bytes = Saved(bitmap);
    // The field stands at 14 + 32 = 46, and its low byte is enough for a count this small.
    EXPECT_EQ(bytes[46], 6);  // biClrUsed
    TBitmap loaded;
    Load(loaded, bytes);
    // Stops the test when the table is too short, since the next line reads entry 5.
    ASSERT_EQ(loaded.ColorTable().size(), 6u);
    EXPECT_EQ(loaded.ColorTable()[5], (TPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(loaded.GetPixelColor(2, 0), clBlack);
    EXPECT_EQ(GetIndex(loaded, 2, 0), 5u);
}

// --- Reading: streams --------------------------------------------------------------------------

// A rectangle written where it lies is the file of a copy of it, in both header forms, with
// row padding and at the picture's edges, and with more rows than one write block holds.
TEST(BitmapFileTest, RectangleIsWrittenAsACopyOfIt) {
    // At 701 pixels a row has 2103 bytes and one byte of padding, so the start of a row cannot be
    // worked out from the width alone.
    constexpr std::int32_t kWidth = 701;
    constexpr std::int32_t kHeight = 180;
    TBitmap picture(kWidth, kHeight, TPixelFormat::pf24bit);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        std::uint8_t* row = picture.ScanLine(y);
        for (std::size_t i = 0; i < std::size_t{kWidth} * 3; ++i)
            row[i] = static_cast<std::uint8_t>(i * 5 + static_cast<std::size_t>(y) * 11);
    }
    for (const bool core : {false, true}) {
        picture.SetFromCoreHeader(core);
        // In turn the whole picture, seven pixels of a single row, a strip of 120 rows in the
        // bottom right corner, and one column over the full height. Their rows hold 2103, 21, 15
        // and 3 bytes, none of them a multiple of 4, so each file needs padding of its own.
        for (const TRect rect :
             {Rect(0, 0, kWidth, kHeight), Rect(3, 7, 10, 8),
              Rect(kWidth - 5, kHeight - 120, kWidth, kHeight), Rect(1, 0, 2, kHeight)}) {
            SCOPED_TRACE(testing::Message()
                         << "core " << core << ", " << rect.Left << "," << rect.Top << " "
                         << rect.Width() << " x " << rect.Height());
            TBitmap copy(rect.Width(), rect.Height(), TPixelFormat::pf24bit);
            copy.SetFromCoreHeader(core);
            // Builds the expected picture row by row. The factor 3 is the bytes of a pixel at 24
            // bits, and only the pixels are copied, so no neighbouring source pixels end up in the
            // padding of the copy.
            for (std::int32_t y = 0; y < rect.Height(); ++y)
                std::copy_n(picture.ScanLine(rect.Top + y) + 3 * rect.Left, 3 * rect.Width(),
                            copy.ScanLine(y));
            TMemoryStream stream;
            picture.SaveRectToStream(stream, rect);
            EXPECT_EQ(stream.Bytes(), Saved(copy));
        }
    }
    TMemoryStream stream;
    // A rectangle without width, one that starts left of the picture and one that ends a column
    // beyond it.
    for (const TRect rect : {Rect(0, 0, 0, 5), Rect(-1, 0, 3, 3), Rect(0, 0, kWidth + 1, 2)})
        EXPECT_THROW_MSG(picture.SaveRectToStream(stream, rect), EInvalidGraphic, kInvalid);
    // The rectangle lies inside this picture, so it is the indexed format that is refused.
    TBitmap indexed(4, 4, TPixelFormat::pf8bit);
    EXPECT_THROW_MSG(indexed.SaveRectToStream(stream, Rect(0, 0, 2, 2)), EInvalidGraphic, kInvalid);
    // The refused calls above share one stream. It must still be empty, so the checks have to come
    // before the first byte is written.
    EXPECT_TRUE(stream.Bytes().empty());
}

TEST(BitmapFileTest, EmptyStreamIsEmptyPicture) {
    // Starts with a picture in place to show that an empty stream clears it, whereas a failed load
    // leaves the old picture alone.
    TBitmap bitmap(5, 5, TPixelFormat::pf8bit);
    Load(bitmap, {});
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_TRUE(bitmap.Empty());
}

TEST(BitmapFileTest, StreamShorterThanFileHeaderIsReadError) {
    // Covers the lengths 1 to 13, short of the 14-byte file header. Length 0 is left out because
    // it means an empty picture and not an error.
    for (std::size_t length = 1; length < 14; ++length) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> bytes(length, 0);
        bytes[0] = 'B';
        TBitmap bitmap;
        EXPECT_THROW_MSG(Load(bitmap, bytes), EReadError, "Stream-Read-Fehler");
    }
}

TEST(BitmapFileTest, ReadsFromTheMiddleOfAStreamAndStopsAfterTheBitmap) {
    // The two run-length files are included because the length of their pixel data does not follow
    // from width and height.
    for (const char* file : {"g/pal8.bmp", "g/pal8rle.bmp", "g/pal4rle.bmp"}) {
        SCOPED_TRACE(file);
        const std::vector<std::uint8_t> picture =
            ReadFileBytes(TestDataPath(std::string("bmpsuite/") + file));
        // Five bytes stand before the bitmap and three after it. The offsets in the file header
        // count from the 'B', not from the start of the stream, and the final position must leave
        // the three trailing bytes for whoever reads next.
        std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
        bytes.insert(bytes.end(), picture.begin(), picture.end());
        bytes.insert(bytes.end(), {9, 9, 9});
        TMemoryStream stream(bytes);
        stream.SetPosition(5);
        TBitmap bitmap;
        bitmap.LoadFromStream(stream);
        EXPECT_EQ(bitmap.Width(), 127);
        EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(5 + picture.size()));
    }
}

TEST(BitmapFileTest, FailedLoadKeepsThePreviousPicture) {
    TBitmap bitmap(2, 2, TPixelFormat::pf24bit);
    bitmap.SetPixelColor(1, 1, RGBColor(1, 2, 3));
    std::vector<std::uint8_t> bytes = Saved(bitmap);
    // The file now has 69 bytes while its header still says 70.
    bytes.pop_back();
    // Differs from the damaged file in size and in format, so a load that had replaced part of the
    // picture before failing would show.
    TBitmap other(7, 1, TPixelFormat::pf8bit);
    EXPECT_THROW_MSG(Load(other, bytes), EInvalidGraphic, kInvalid);
    EXPECT_EQ(other.Width(), 7);
    EXPECT_EQ(other.PixelFormat(), TPixelFormat::pf8bit);
}

// --- Reading: damaged headers ------------------------------------------------------------------

// A valid 4 x 2 8-bit file with a 4-entry table (offsets below name its fields):
// 0 "BM", 2 bfSize, 10 bfOffBits, 14 biSize, 18 biWidth, 22 biHeight, 26 biPlanes,
// 28 biBitCount, 30 biCompression, 34 biSizeImage, 38/42 pels per metre, 46 biClrUsed,
// 54 colour table, 70 pixels (two rows of 4 bytes).
std::vector<std::uint8_t> Base8BitFile() {
    TBitmap bitmap(4, 2, TPixelFormat::pf8bit);
    bitmap.SetColorTable(RampTable(4));
    // The top row gets 0 1 2 3 and the bottom row 3 2 1 0. The file stores the bottom row first,
    // so byte 70 is 3 and byte 71 is 2. With 70 + 8 bytes the whole file is 78 bytes long, which
    // the damaged sizes further down build on.
    for (std::int32_t x = 0; x < 4; ++x) {
        PutIndex(bitmap, x, 0, static_cast<unsigned>(x));
        PutIndex(bitmap, x, 1, static_cast<unsigned>(3 - x));
    }
    return Saved(bitmap);
}

// A valid 1 x 1 16-bit file with 5-6-5 masks at 54, 58 and 62 and its pixel at 66.
std::vector<std::uint8_t> Base16BitFile() {
    // The file has 14 + 40 + 12 + 4 = 70 bytes, the last four being the pixel and its padding.
    TBitmap bitmap(1, 1, TPixelFormat::pf16bit);
    return Saved(bitmap);
}

// A valid 1 x 1 24-bit core-header file: 14 bcSize, 18 bcWidth, 20 bcHeight, 22 bcPlanes,
// 24 bcBitCount, 26 the pixel.
std::vector<std::uint8_t> BaseCoreFile() {
    // One pixel takes 3 bytes and one of padding, so the file is 26 + 4 = 30 bytes long.
    TBitmap bitmap(1, 1, TPixelFormat::pf24bit);
    bitmap.SetFromCoreHeader(true);
    return Saved(bitmap);
}

// Holds a function rather than finished bytes, so a file is built when its test runs and not while
// the cases are being registered.
struct BadInputCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
};

// A failing case is named, not dumped as the bytes of a std::function.
void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

// Applies a change to a copy of a base file.
BadInputCase Mutated(const char* name, std::vector<std::uint8_t> (*base)(),
                     std::function<void(std::vector<std::uint8_t>&)> change) {
    // Both pointers are captured by value because the case outlives this call. Each run asks base
    // for a new file, so a change made for one case cannot reach another.
    return {name, [base, change] {
                auto bytes = base();
                change(bytes);
                return bytes;
            }};
}

// The offset counts from the start of the file, 14 more than in the header: biWidth, at 4 in the
// header, is at 18 here.
BadInputCase Field32(const char* name, std::size_t at, std::uint32_t value) {
    return Mutated(name, Base8BitFile, [at, value](auto& b) { Put32(b, at, value); });
}

// Needed for biPlanes and biBitCount, which are two bytes wide: a 32-bit write at 28 would
// overwrite the low half of biCompression at 30 as well.
BadInputCase Field16(const char* name, std::size_t at, std::uint32_t value) {
    return Mutated(name, Base8BitFile, [at, value](auto& b) { Put16(b, at, value); });
}

// Writes the three masks together, so a case repeats the good ones and spoils a single one. 0x0FE0
// shares bit 11 with red 0xF800, 0x05E0 has a gap at bit 9, and 0x1F800 needs a 17th bit.
BadInputCase Mask(const char* name, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return Mutated(name, Base16BitFile, [=](auto& b) {
        Put32(b, 54, red);
        Put32(b, 58, green);
        Put32(b, 62, blue);
    });
}

class BitmapFileBadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(BitmapFileBadInput, RefusesWithInvalidBitmap) {
    TBitmap bitmap;
    // The file is built ahead of the checked expression, so only Load can satisfy the expected
    // exception.
    const std::vector<std::uint8_t> bytes = GetParam().bytes();
    EXPECT_THROW_MSG(Load(bitmap, bytes), EInvalidGraphic, kInvalid);
}

// Many values lie just beyond a limit of the 78-byte base file: a bfSize of 79, a biSizeImage of 9
// for 8 bytes of pixels, 257 colours at 8 bits. A pixel offset of 53 falls inside the 54 bytes of
// headers, and 75 leaves 3 bytes for 8. IndexBeyondShortTable puts index 4 into a picture whose
// four entries end at index 3.
INSTANTIATE_TEST_SUITE_P(
    Headers, BitmapFileBadInput,
    testing::Values(
        Mutated("NoSignature", Base8BitFile, [](auto& b) { b[1] = 'A'; }),
        Field32("FileSizeBeyondStream", 2, 79), Field32("PixelOffsetInsideHeaders", 10, 53),
        Field32("PixelOffsetPastEnd", 10, 75), Field32("HeaderSize0", 14, 0),
        Field32("HeaderSize66", 14, 66), Field32("HeaderSizeHuge", 14, 0xFFFFFFF0),
        Field16("Planes0", 26, 0), Field16("Planes2", 26, 2), Field16("BitCount0", 28, 0),
        Field16("BitCount2", 28, 2), Field16("BitCount64", 28, 64), Field32("Rle4With8Bits", 30, 2),
        Field32("BitFieldsWith8Bits", 30, 3), Field32("Jpeg", 30, 4), Field32("Png", 30, 5),
        Field32("UnknownCompression", 30, 7), Field32("WidthZero", 18, 0),
        Field32("WidthNegative", 18, 0xFFFFFFFC), Field32("HeightZero", 22, 0),
        Field32("HeightInt32Min", 22, 0x80000000), Field32("ImageSizePastEnd", 34, 9),
        Field32("DensityXTooHigh", 38, 30'000'000), Field32("DensityYTooHigh", 42, 30'000'000),
        Field32("ColoursUsedBeyondBits", 46, 257),
        Mutated("PixelMemoryOverLimit", Base8BitFile,
                [](auto& b) {
                    // 40000 * 30000 is 1,200,000,000 bytes at 8 bits, which still fits a signed
                    // 32-bit number, so this case is about the size itself and not about an
                    // overflow.
                    Put32(b, 18, 40000);
                    Put32(b, 22, 30000);
                }),
        Mutated("DimensionsOverflow", Base8BitFile,
                [](auto& b) {
                    // Multiplied in 32 bits, these two sides would wrap to 1 and pass for a tiny
                    // picture.
                    Put32(b, 18, 0x7FFFFFFF);
                    Put32(b, 22, 0x7FFFFFFF);
                }),
        Mutated("TopDownRle", Base8BitFile,
                [](auto& b) {
                    // 0xFFFFFFFE is a height of -2, which means rows stored top first. The format
                    // does not allow this together with run-length data.
                    Put32(b, 22, 0xFFFFFFFE);
                    Put32(b, 30, 1);
                }),
        Mutated("Rle8With4Bits", Base8BitFile,
                [](auto& b) {
                    // Compression 1 is the run-length form for 8-bit pixels, so it contradicts a
                    // depth of 4.
                    Put16(b, 28, 4);
                    Put32(b, 30, 1);
                }),
        Mutated("PixelsCutShort", Base8BitFile,
                [](auto& b) {
                    b.pop_back();
                    // The size field is corrected to 77, so that the missing pixel byte is at
                    // fault and not a bfSize beyond the stream.
                    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
                }),
        Mutated("TableCutShort", Base8BitFile,
                [](auto& b) {
                    // 60 bytes leave 6 of the 16 bytes of the table. The size and the pixel offset
                    // move along, so that these two fields agree with the shortened file.
                    b.resize(60);
                    Put32(b, 2, 60);
                    Put32(b, 10, 60);
                }),
        Mutated("IndexBeyondShortTable", Base8BitFile, [](auto& b) { b[71] = 4; }),
        Mask("MaskZero", 0xF800, 0x07E0, 0), Mask("MasksOverlap", 0xF800, 0x0FE0, 0x001F),
        Mask("MaskNotContiguous", 0xF800, 0x05E0, 0x001F),
        Mask("MaskBeyond16Bits", 0x1F800, 0x07E0, 0x001F),
        Mutated("MasksCutShort", Base16BitFile,
                [](auto& b) {
                    // Leaves 6 of the 12 mask bytes, again with matching size and offset fields.
                    b.resize(60);
                    Put32(b, 2, 60);
                    Put32(b, 10, 60);
                }),
        Mutated("BitFieldsWith24Bits", Base16BitFile, [](auto& b) { Put16(b, 28, 24); }),
        Mutated("CoreWith16Bits", BaseCoreFile, [](auto& b) { Put16(b, 24, 16); }),
        Mutated("CoreWith32Bits", BaseCoreFile, [](auto& b) { Put16(b, 24, 32); }),
        Mutated("CoreWidthZero", BaseCoreFile, [](auto& b) { Put16(b, 18, 0); }),
        Mutated("CoreHeightZero", BaseCoreFile, [](auto& b) { Put16(b, 20, 0); }),
        Mutated("CorePlanes2", BaseCoreFile, [](auto& b) { Put16(b, 22, 2); })),
    [](const testing::TestParamInfo<BadInputCase>& p) { return std::string(p.param.name); });

// --- Reading: header forms ---------------------------------------------------------------------

// Builds a file from a header of any form (its size field included) and what follows it.
std::vector<std::uint8_t> FileWith(const std::vector<std::uint8_t>& header,
                                   const std::vector<std::uint8_t>& afterHeader,
                                   std::size_t pixelOffsetFromHeaderEnd) {
    std::vector<std::uint8_t> bytes = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), afterHeader.begin(), afterHeader.end());
    // The size can only be filled in after everything has been appended.
    Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
    // The last parameter is the length of the masks or table ahead of the pixels: with a 40-byte
    // header and three masks the offset is 14 + 40 + 12 = 66.
    Put32(bytes, 10, static_cast<std::uint32_t>(14 + header.size() + pixelOffsetFromHeaderEnd));
    return bytes;
}

// An information header of the given size with the common fields filled in.
std::vector<std::uint8_t> InfoHeader(std::size_t size, std::int32_t width, std::int32_t height,
                                     unsigned bits, std::uint32_t compression) {
    // Offsets here count from the start of the header. The size must be at least 16, or the write
    // of the bit count at 14 throws.
    std::vector<std::uint8_t> h(size, 0);
    Put32(h, 0, static_cast<std::uint32_t>(size));
    Put32(h, 4, static_cast<std::uint32_t>(width));
    // A negative height goes through the cast as two's complement, so -2 is stored as 0xFFFFFFFE
    // and marks rows stored top first.
    Put32(h, 8, static_cast<std::uint32_t>(height));
    Put16(h, 12, 1);
    Put16(h, 14, bits);
    if (size >= 40) Put32(h, 16, compression);
    return h;
}

TEST(BitmapFileTest, ReadsTopDownRows) {
    // 1 x 2, 24 bits, rows stored top first.
    const auto bytes = FileWith(InfoHeader(40, 1, -2, 24, 0),
                                {0x00, 0x00, 0xFF, 0x00,   // top: red
                                 0xFF, 0x00, 0x00, 0x00},  // bottom: blue
                                0);
    TBitmap bitmap;
    Load(bitmap, bytes);
    // The sign tells only the order of the rows in the file; the loaded picture has a positive
    // height and keeps row 0 at the top.
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.GetPixelColor(0, 0), RGBColor(255, 0, 0));
    EXPECT_EQ(bitmap.GetPixelColor(0, 1), RGBColor(0, 0, 255));
}

TEST(BitmapFileTest, ReadsMasksInsideV5HeaderAndAfterInfoHeader) {
    // 1 x 1 32-bit pixel 0x11223344 with masks red 0x0000FF00, green 0x00FF0000,
    // blue 0xFF000000 (and, for BI_ALPHABITFIELDS, an alpha mask after them).
    const TBitFields masks{0x0000FF00, 0x00FF0000, 0xFF000000};
    // A V5 header has fields for the masks at 40, 44 and 48, so the pixel can follow it directly.
    // A 40-byte header has no such fields, and the same masks stand between it and the pixels,
    // which moves the pixel offset by 12 bytes.
    auto v5 = InfoHeader(124, 1, 1, 32, 3);
    Put32(v5, 40, masks.Red);
    Put32(v5, 44, masks.Green);
    Put32(v5, 48, masks.Blue);
    const std::vector<std::uint8_t> pixel = {0x44, 0x33, 0x22, 0x11};
    std::vector<std::uint8_t> afterInfo = {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                           0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
    std::vector<std::uint8_t> afterInfoAlpha = afterInfo;
    // The fourth mask is 0x000000FF, the byte the other three leave free. It moves the pixel
    // offset to 16 past the header but must not change the three masks that are read.
    afterInfoAlpha.insert(afterInfoAlpha.end(), {0xFF, 0x00, 0x00, 0x00});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto join = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"V5", FileWith(v5, pixel, 0)},
        {"InfoBitFields", FileWith(InfoHeader(40, 1, 1, 32, 3), join(afterInfo, pixel), 12)},
        {"InfoAlphaBitFields",
         FileWith(InfoHeader(40, 1, 1, 32, 6), join(afterInfoAlpha, pixel), 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap;
        Load(bitmap, c.bytes);
        EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
        EXPECT_EQ(bitmap.BitFields(), masks);
        EXPECT_TRUE(bitmap.HasExplicitBitFields());
        // Each mask picks one byte of 0x11223344: red bits 8 to 15 give 0x33, green 0x22 and blue
        // 0x11.
        EXPECT_EQ(bitmap.GetPixelColor(0, 0), RGBColor(0x33, 0x22, 0x11));
    }
}

TEST(BitmapFileTest, CoreHeaderPaletteEndsWhereThePixelOffsetSays) {
    // A core header with only 2 of 256 entries before the pixels; its one pixel uses index 1.
    std::vector<std::uint8_t> core = {12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 8, 0};
    // The pixels start 6 bytes after the header, which leaves room for two entries of three bytes.
    // A reader that counted on 256 entries would take the pixel for part of the table. Entry 1 is
    // 40 50 60 in the order blue, green, red.
    const auto bytes = FileWith(core, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x01, 0, 0, 0}, 6);
    TBitmap bitmap;
    Load(bitmap, bytes);
    EXPECT_TRUE(bitmap.FromCoreHeader());
    ASSERT_EQ(bitmap.ColorTable().size(), 2u);
    EXPECT_EQ(bitmap.GetPixelColor(0, 0), RGBColor(0x60, 0x50, 0x40));
}

// --- Reading: run-length data ------------------------------------------------------------------

// An RLE file of the given size with a 16-entry grey table and the given compressed data.
std::vector<std::uint8_t> RleFile(unsigned bits, std::int32_t width, std::int32_t height,
                                  const std::vector<std::uint8_t>& data, bool sizeImage = true) {
    // Compression 1 is the run-length form for 8 bits and 2 the one for 4 bits. When sizeImage is
    // false, biSizeImage stays 0 and the header does not say how long the data is.
    auto header = InfoHeader(40, width, height, bits, bits == 8 ? 1 : 2);
    if (sizeImage) Put32(header, 20, static_cast<std::uint32_t>(data.size()));
    // Sets biClrUsed to 16, so at 8 bits an index from 16 on has no colour. The 16 entries of 4
    // bytes make up the 64 passed to FileWith as the pixel offset.
    Put32(header, 32, 16);
    std::vector<std::uint8_t> after;
    for (std::uint8_t i = 0; i < 16; ++i) after.insert(after.end(), {i, i, i, 0});
    after.insert(after.end(), data.begin(), data.end());
    return FileWith(header, after, 64);
}

// Lists the indices from the top row down, the reverse of the order in which run-length data
// describes the rows.
std::vector<unsigned> Indices(const TBitmap& bitmap) {
    std::vector<unsigned> out;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y)
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) out.push_back(GetIndex(bitmap, x, y));
    return out;
}

// A jump writes nothing, so the pixels it passes over keep index 0: the whole middle row and the
// first two pixels of the top row. The run after it lands on x = 2 of the top row.
TEST(BitmapFileTest, DecodesRle8RunsLiteralsJumpsAndLineEnds) {
    const std::vector<std::uint8_t> data = {
        0x03, 0x05,                    // bottom row: run of 3 x index 5
        0x00, 0x03, 1,    2,    3, 0,  // literal of 3 indices, padded to 4 bytes
        0x00, 0x00,                    // end of line
        0x00, 0x02, 0x02, 0x01,        // jump 2 right, 1 up: row 2 (from the bottom), x = 2
        0x01, 0x09,                    // run of 1 x index 9
        0x00, 0x01,                    // end of bitmap; the rest stays index 0
    };
    TBitmap bitmap;
    Load(bitmap, RleFile(8, 6, 3, data));
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    // Top row first.
    EXPECT_EQ(Indices(bitmap), (std::vector<unsigned>{0, 0, 9, 0, 0, 0,  //
                                                      0, 0, 0, 0, 0, 0,  //
                                                      5, 5, 5, 1, 2, 3}));
}

// Counts are in pixels and not in bytes, and a run alternates between the two nibbles of its byte:
// 3 with 0x12 gives 1 2 1. Together with the literal 3 4 5 this fills the six pixels of the bottom
// row, and the top row is made up of 5 + 1.
TEST(BitmapFileTest, DecodesRle4Nibbles) {
    const std::vector<std::uint8_t> data = {
        0x03, 0x12,                          // run of 3: 1 2 1
        0x00, 0x03, 0x34, 0x50,              // literal of 3 nibbles 3 4 5 in 2 bytes (even, no pad)
        0x00, 0x00,                          // end of line
        0x00, 0x05, 0x67, 0x89, 0xA0, 0x00,  // literal of 5 in 3 bytes, padded to 4
        0x01, 0xBB,                          // run of 1
        0x00, 0x01,
    };
    TBitmap bitmap;
    Load(bitmap, RleFile(4, 6, 2, data));
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf4bit);
    EXPECT_EQ(Indices(bitmap), (std::vector<unsigned>{6, 7, 8, 9, 10, 11,  //
                                                      1, 2, 1, 3, 4, 5}));
}

TEST(BitmapFileTest, AcceptsCompletePictureWithoutEndOfBitmap) {
    // Without biSizeImage the data runs to the end of the stream.
    TBitmap bitmap;
    // The run fills the only row and the line end closes it. The data then stops without the end
    // mark, which is accepted because no pixel is missing.
    Load(bitmap, RleFile(8, 2, 1, {0x02, 0x07, 0x00, 0x00}, false));
    EXPECT_EQ(Indices(bitmap), (std::vector<unsigned>{7, 7}));
}

TEST(BitmapFileTest, RefusesDamagedRunLengthData) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    // The picture is 4 x 2 with 16 colours. RunAfterJumpPastRow writes two pixels and jumps two to
    // x = 4, so its next run has no room left. In RowAfterLastRow two line ends lead past both
    // rows before a run follows. DataEndsMidPicture fills one row of two and stops, which sets it
    // apart from the complete picture above. Index 16 is the first one beyond the table.
    const Case cases[] = {
        {"RunPastRow", {0x05, 0x01, 0x00, 0x01}},
        {"RunAfterJumpPastRow", {0x02, 0x01, 0x00, 0x02, 0x02, 0x00, 0x01, 0x01, 0x00, 0x01}},
        {"LiteralPastRow", {0x00, 0x05, 1, 2, 3, 4, 5, 0, 0x00, 0x01}},
        {"JumpPastRow", {0x00, 0x02, 0x05, 0x00, 0x00, 0x01}},
        {"JumpPastTop", {0x00, 0x02, 0x00, 0x02, 0x00, 0x01}},
        {"RowAfterLastRow", {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01}},
        {"LineEndAfterLastRow", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"DataEndsMidPicture", {0x04, 0x01}},
        {"DataEndsInsideLiteral", {0x00, 0x04, 1, 2}},
        {"RunIndexBeyondTable", {0x01, 16, 0x00, 0x01}},
        {"LiteralIndexBeyondTable", {0x00, 0x03, 1, 200, 3, 0, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap;
        EXPECT_THROW_MSG(Load(bitmap, RleFile(8, 4, 2, c.data)), EInvalidGraphic, kInvalid);
        // The same data must also be refused when the header gives no length, so finding the
        // damage cannot depend on biSizeImage.
        EXPECT_THROW_MSG(Load(bitmap, RleFile(8, 4, 2, c.data, false)), EInvalidGraphic, kInvalid);
    }
    // biSizeImage longer than what the file holds.
    auto bytes = RleFile(8, 4, 2, {0x00, 0x01});
    // Claims three bytes of pixel data where the file holds two.
    Put32(bytes, 34, 3);
    TBitmap bitmap;
    EXPECT_THROW_MSG(Load(bitmap, bytes), EInvalidGraphic, kInvalid);
}

// --- Clipboard ---------------------------------------------------------------------------------

TEST(BitmapFileTest, ClipboardDibIsTheFileWithoutItsFileHeader) {
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf8bit, TPixelFormat::pf16bit,
                                TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        // A width of 5 needs row padding at each of these depths except 32 bits. The comparison
        // relies on the indexed formats coming before the true-colour ones in TPixelFormat.
        RoundTripCase c{"", format, 5,    3, format <= TPixelFormat::pf8bit ? 2u : 0u,
                        {}, false,  false};
        const auto picture = MakePicture(c);
        TBitmap& bitmap = *picture;
        TClipboardFormat clipFormat = 0;
        std::vector<std::uint8_t> data;
        TPaletteHandle palette;
        bitmap.SaveToClipboardFormat(clipFormat, data, palette);
        EXPECT_EQ(clipFormat, CF_DIB);
        const std::vector<std::uint8_t> file = Saved(bitmap);
        // Without the file header there is no bfOffBits, so the load below has to find the pixels
        // from the header and the masks or table that follow it.
        EXPECT_EQ(data, std::vector<std::uint8_t>(file.begin() + 14, file.end()));
        if (c.tableEntries != 0) {
            // Stops before the null handle would be dereferenced in the next line.
            ASSERT_NE(palette, nullptr);
            EXPECT_EQ(palette->Entries, bitmap.ColorTable());
        } else {
            EXPECT_EQ(palette, nullptr);
        }
        TBitmap loaded;
        loaded.LoadFromClipboardFormat(CF_DIB, data, palette);
        EXPECT_EQ(loaded.PixelFormat(), format);
        EXPECT_TRUE(std::ranges::equal(loaded.Pixels(), bitmap.Pixels()));
        EXPECT_EQ(loaded.ColorTable(), bitmap.ColorTable());
    }
}

TEST(BitmapFileTest, ClipboardUsesInfoHeaderForCorePictures) {
    TBitmap bitmap;
    bitmap.LoadFromFile(TestDataPath("bmpsuite/g/pal8os2.bmp").string());
    TClipboardFormat format = 0;
    std::vector<std::uint8_t> data;
    TPaletteHandle palette;
    bitmap.SaveToClipboardFormat(format, data, palette);
    ASSERT_GE(data.size(), 4u);
    // This byte is the low end of the header size. The picture came from a file with a 12-byte
    // core header, yet the clipboard gets the 40-byte form.
    EXPECT_EQ(data[0], 40);
    TBitmap loaded;
    // No palette handle is passed, so the load has to manage with what the data holds.
    loaded.LoadFromClipboardFormat(CF_DIB, data, nullptr);
    EXPECT_TRUE(std::ranges::equal(loaded.Pixels(), bitmap.Pixels()));
    // A packed DIB with a core header reads as well.
    const auto file = ReadFileBytes(TestDataPath("bmpsuite/g/pal8os2.bmp"));
    TBitmap fromCore;
    fromCore.LoadFromClipboardFormat(
        CF_DIB, std::vector<std::uint8_t>(file.begin() + 14, file.end()), nullptr);
    EXPECT_TRUE(fromCore.FromCoreHeader());
    EXPECT_TRUE(std::ranges::equal(fromCore.Pixels(), bitmap.Pixels()));
}

TEST(BitmapFileTest, ClipboardRefusesOtherFormatsAndDamagedData) {
    const auto picture = MakePicture({"", TPixelFormat::pf8bit, 4, 4, 3, {}, false, false});
    TBitmap& bitmap = *picture;
    TClipboardFormat format = 0;
    std::vector<std::uint8_t> data;
    TPaletteHandle palette;
    bitmap.SaveToClipboardFormat(format, data, palette);
    TBitmap loaded;
    // Data and palette are good here, so only the format number can be the reason for the refusal.
    EXPECT_THROW_MSG(loaded.LoadFromClipboardFormat(CF_BITMAP, data, palette), EInvalidGraphic,
                     kInvalid);
    // The data has 40 + 3 * 4 + 16 = 68 bytes, and each shorter length from 1 on must fail,
    // wherever the cut falls. Length 0 is left out because empty data means an empty picture, as
    // the end of this test shows.
    for (std::size_t length = 1; length < data.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_THROW_MSG(loaded.LoadFromClipboardFormat(
                             CF_DIB,
                             std::vector<std::uint8_t>(
                                 data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length)),
                             palette),
                         EInvalidGraphic, kInvalid);
    }
    TBitmap empty;
    // The vector still holds the earlier picture, so saving an empty one has to clear it and not
    // just leave it alone.
    empty.SaveToClipboardFormat(format, data, palette);
    EXPECT_TRUE(data.empty());
    loaded.LoadFromClipboardFormat(CF_DIB, data, nullptr);
    EXPECT_TRUE(loaded.Empty());
}

}  // namespace
