// The size a picture file claims, read from its header alone, for every format cut reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/formats/PictureHeader.h"
#include "platform/io/FileNames.h"
#include "platform/io/Stream.h"
#include "tests/support/TestData.h"

namespace {

struct HeaderCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<TPictureHeader> expected;
};

std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> bytes) {
    bytes.resize(std::max<std::size_t>(bytes.size(), 40));
    return bytes;
}

class PictureHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(PictureHeaderTest, ReadsTheClaimedSize) {
    const HeaderCase& c = GetParam();
    TMemoryStream stream(c.bytes);
    const std::optional<TPictureHeader> header = ReadPictureHeader(stream);
    ASSERT_EQ(header.has_value(), c.expected.has_value());
    if (!header) return;
    EXPECT_EQ(header->Width, c.expected->Width);
    EXPECT_EQ(header->Height, c.expected->Height);
    EXPECT_EQ(header->BitsPerPixel, c.expected->BitsPerPixel);
    EXPECT_EQ(header->Progressive, c.expected->Progressive);
}

INSTANTIATE_TEST_SUITE_P(
    All, PictureHeaderTest,
    testing::Values(
        // File header (14 bytes), then an info header: size 40, width, height (i32 LE, a
        // negative height for top-down rows), planes, depth.
        HeaderCase{"BitmapInfoTopDown",
                   Padded({'B', 'M', 0, 0,    0,    0,    0, 0,    0,    0,    54,   0, 0, 0, 40,
                           0,   0,   0, 0xE0, 0x22, 0x02, 0, 0xFA, 0xFF, 0xFF, 0xFF, 1, 0, 8, 0}),
                   TPictureHeader{140000, 6, 8, false}},
        // A core header: size 12, width and height (u16).
        HeaderCase{"BitmapCore", Padded({'B', 'M', 0, 0, 0, 0,    0, 0,    0, 0, 26, 0,  0,
                                         0,   12,  0, 0, 0, 0x20, 0, 0x10, 0, 1, 0,  24, 0}),
                   TPictureHeader{32, 16, 24, false}},
        HeaderCase{"GifScreen",
                   {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0x10, 0x00, 0, 0, 0},
                   TPictureHeader{65535, 16, 8, false}},
        HeaderCase{"Empty", {}, std::nullopt},
        HeaderCase{"Text", Padded({'h', 'e', 'l', 'l', 'o'}), std::nullopt},
        HeaderCase{"BitmapCutShort", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0}, std::nullopt},
        // Start, then a segment whose length is below its own two bytes.
        HeaderCase{"JPEGBadSegment", Padded({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}), std::nullopt},
        // Start, then the scan before any frame header.
        HeaderCase{"JPEGScanFirst", Padded({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08}), std::nullopt}),
    [](const testing::TestParamInfo<HeaderCase>& p) { return std::string(p.param.name); });

// The crafted files claim sizes their few bytes cannot hold; the header tells it unread.
TEST(PictureHeaderFileTest, ReadsTheClaimOfTheCraftedFiles) {
    struct Case {
        const char* file;
        TPictureHeader expected;
    };
    const Case cases[] = {
        {"progressive-claims-65500.jpg", {65500, 65500, 24, true}},
        {"baseline-claims-18900.jpg", {18900, 18900, 24, false}},
        {"claims-65500.png", {65500, 65500, 24, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::optional<TPictureHeader> header = ReadPictureHeader(
            Utf8FromPath(SourcePath(std::string("tests/platform/formats/crashers/") + c.file)));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->Width, c.expected.Width);
        EXPECT_EQ(header->Height, c.expected.Height);
        EXPECT_EQ(header->Progressive, c.expected.Progressive);
    }
    EXPECT_FALSE(ReadPictureHeader(std::string("no such file.jpg")).has_value());
}

}  // namespace
