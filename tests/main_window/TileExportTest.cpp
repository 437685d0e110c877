// Tests of the tile export: section bitmaps, the written files, and failures part-way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "main_window/TileExport.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace {

// A picture of the format whose pixel bytes (and padding) are noise, so every misplaced
// byte shows.
std::unique_ptr<TBitmap> NoisePicture(std::int32_t width, std::int32_t height, TPixelFormat format,
                                      std::uint32_t seed) {
    auto picture = std::make_unique<TBitmap>(width, height, format);
    std::mt19937 random(seed);
    for (std::uint8_t& byte : picture->MutablePixels())
        byte = static_cast<std::uint8_t>(random() & 0xFFu);
    return picture;
}

// The pixel bits of a row, without its padding.
std::vector<std::uint8_t> RowPixels(const TBitmap& bitmap, std::int32_t y) {
    const std::size_t bits =
        static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.BitsPerPixel());
    const std::uint8_t* row = bitmap.ScanLine(y);
    std::vector<std::uint8_t> pixels(row, row + bits / 8);
    if (bits % 8 != 0)
        pixels.push_back(static_cast<std::uint8_t>(row[bits / 8] & (0xFF00u >> (bits % 8))));
    return pixels;
}

// Everything of two bitmaps that a bitmap file carries, padding aside.
void ExpectSameBitmap(const TBitmap& actual, const TBitmap& expected) {
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    EXPECT_EQ(actual.PixelFormat(), expected.PixelFormat());
    EXPECT_EQ(actual.ColorTable(), expected.ColorTable());
    EXPECT_EQ(actual.BitFields(), expected.BitFields());
    EXPECT_EQ(actual.HasExplicitBitFields(), expected.HasExplicitBitFields());
    EXPECT_EQ(actual.FromCoreHeader(), expected.FromCoreHeader());
    for (std::int32_t y = 0; y < actual.Height(); ++y) {
        ASSERT_EQ(RowPixels(actual, y), RowPixels(expected, y)) << "row " << y;
    }
}

// The section bitmap made the long way: a copy of the whole picture, height then width set
// to the section, then the canvas copy.
std::unique_ptr<TBitmap> ReferenceSection(TBitmap& picture, const TRect& source) {
    auto section = std::make_unique<TBitmap>();
    section->Assign(&picture);
    section->SetHeight(source.Height());
    section->SetWidth(source.Width());
    section->Canvas().CopyRect(Rect(0, 0, source.Width(), source.Height()), picture.Canvas(),
                               source);
    return section;
}

struct FormatCase {
    const char* name;
    TPixelFormat format;
    bool fromCoreHeader;
};

class SectionBitmapTest : public testing::TestWithParam<FormatCase> {};

// The picture of a case: noise pixels, its own palette (with a repeated entry) where the
// format has one, explicit 5-6-5 masks for 16 bits, and the header form.
std::unique_ptr<TBitmap> CasePicture(const FormatCase& c) {
    auto picture = NoisePicture(37, 23, c.format, 7);
    picture->SetFromCoreHeader(c.fromCoreHeader);
    if (picture->BitsPerPixel() <= 8) {
        std::vector<TPaletteEntry> table(std::size_t{1} << picture->BitsPerPixel());
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                        static_cast<std::uint8_t>(i / 2), 0};
        table.back() = table.front();
        picture->SetColorTable(table);
    }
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
        Rect(5, 5, 5, 9),       // no columns
    };
    for (const TRect& source : sources) {
        SCOPED_TRACE(testing::Message() << "source " << source.Left << "," << source.Top << ","
                                        << source.Right << "," << source.Bottom);
        const auto section = MakeSectionBitmap(*picture, source);
        ExpectSameBitmap(*section, *ReferenceSection(*picture, source));
    }
    // The picture itself is left as it was.
    ExpectSameBitmap(*picture, *CasePicture(c));
}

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

TEST(SectionBitmapOutsideTest, PixelsOutsideThePictureAreBlack) {
    const auto picture = NoisePicture(10, 6, TPixelFormat::pf24bit, 3);
    const auto section = MakeSectionBitmap(*picture, Rect(-4, -2, 14, 8));
    for (std::int32_t y = 0; y < section->Height(); ++y) {
        for (std::int32_t x = 0; x < section->Width(); ++x) {
            const bool inside = x >= 4 && x < 14 && y >= 2 && y < 8;
            EXPECT_EQ(section->GetPixelColor(x, y),
                      inside ? picture->GetPixelColor(x - 4, y - 2) : clBlack)
                << x << "," << y;
        }
    }
}

}  // namespace
