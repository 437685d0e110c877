// Tests of what the decode-only pictures share: copying within one format only, emptying,
// writing back the loaded bytes.
#include <gtest/gtest.h>
#include <png.h>

#include "platform/core/Exceptions.h"
#include "platform/formats/JPEGImage.h"
#include "platform/formats/PNGImage.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/PictureEncoders.h"
#include "tests/support/TestData.h"

namespace {

// Checks the behaviour that TJPEGImage and TPNGImage share as decoded pictures. The first test
// loads one picture of each format, copies within a format, tries both crossings and then empties
// the copy. The second reuses one picture per format across a table of pixel budgets, so its rows
// depend on their order. SavedBytes writes a picture to a memory stream and returns the content,
// which lets a test compare it with the bytes that were loaded.
std::vector<std::uint8_t> SavedBytes(TGraphic& graphic) {
    TMemoryStream stream;
    graphic.SaveToStream(stream);
    return stream.Bytes();
}

TEST(DecodedImageTest, CopiesWithinItsFormatOnlyAndWritesBackTheLoadedBytes) {
    const std::vector<std::uint8_t> jpegBytes = EncodeJPEG(TBitmap(8, 6, TPixelFormat::pf24bit));
    TJPEGImage jpeg;
    jpeg.LoadFromStream(*MakeMemoryStream(jpegBytes));
    TPNGImage png;
    png.LoadFromStream(*MakeMemoryStream(EncodePNG(
        {5, 4, PNG_COLOR_TYPE_RGB, 8, false, std::vector<std::uint8_t>(5 * 4 * 3), {}, {}, {}})));

    TJPEGImage copy;
    copy.Assign(&jpeg);
    EXPECT_EQ(copy.Bitmap(), jpeg.Bitmap()) << "shared, not decoded again";
    EXPECT_EQ(SavedBytes(copy), jpegBytes);
    EXPECT_TRUE(copy.Equals(&jpeg));

    EXPECT_THROW_MSG(copy.Assign(&png), EConvertError,
                     "TPNGImage kann nicht zu TJPEGImage zugewiesen werden");
    EXPECT_THROW_MSG(png.Assign(&jpeg), EConvertError,
                     "TJPEGImage kann nicht zu TPNGImage zugewiesen werden");
    // The sizes differ, 8 against 5, so a refused assignment that had replaced either picture
    // would show here.
    EXPECT_EQ(copy.Width(), 8);
    EXPECT_EQ(png.Width(), 5);

    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Height(), 0);
    EXPECT_TRUE(SavedBytes(copy).empty());
    EXPECT_EQ(jpeg.Width(), 8) << "the source keeps its picture";
}

}  // namespace

namespace {

// The pixel budget holds for every decoded format, checked on the header: a picture of 8 x 6
// fits 48 pixels and not 47, whether it is a JPEG or a PNG, and the picture loaded before
// stays.
TEST(DecodedImageTest, ThePixelBudgetRefusesBiggerPicturesBeforeDecoding) {
    const std::vector<std::uint8_t> jpegBytes = EncodeJPEG(TBitmap(8, 6, TPixelFormat::pf24bit));
    const std::vector<std::uint8_t> pngBytes = EncodePNG(
        {8, 6, PNG_COLOR_TYPE_RGB, 8, false, std::vector<std::uint8_t>(8 * 6 * 3), {}, {}, {}});
    TJPEGImage jpeg;
    TPNGImage png;
    struct Case {
        const char* name;
        // References, so the rows of one format act on the same picture: JPEGOver runs on what
        // JPEGWithin loaded.
        TDecodedImage& picture;
        const std::vector<std::uint8_t>& bytes;
        std::int64_t maxPixels;
        bool loads;
    };
    const Case cases[] = {
        {"JPEGWithin", jpeg, jpegBytes, 48, true},   {"JPEGOver", jpeg, jpegBytes, 47, false},
        {"JPEGNoBudget", jpeg, jpegBytes, 0, false}, {"PNGWithin", png, pngBytes, 48, true},
        {"PNGOver", png, pngBytes, 47, false},       {"PNGNoBudget", png, pngBytes, 0, false},
    };
    // Read before the loop sets other budgets: the default is 2 to the 28th, or 268435456 pixels.
    EXPECT_EQ(jpeg.MaxPixels(), std::int64_t{1} << 28);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A budget of 0 does not mean unlimited: the 48 pixels of either file are refused under
        // it.
        c.picture.SetMaxPixels(c.maxPixels);
        if (c.loads) {
            c.picture.LoadFromStream(*MakeMemoryStream(c.bytes));
        } else {
            EXPECT_THROW_MSG(c.picture.LoadFromStream(*MakeMemoryStream(c.bytes)), EOutOfResources,
                             "Frame exceeds the pixel limit");
        }
        EXPECT_EQ(c.picture.Width(), 8) << "the picture loaded before stays";
    }
}

}  // namespace
