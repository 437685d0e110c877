// Tests of parcellon-cli with metafile pictures: cut draws them on white at their natural size
// (or --dpi), convert imports them into a GIF frame with their transparency.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/graphics/Bitmap.h"
#include "tests/platform/formats/metafile/MetafileBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/tools/RunCommand.h"

namespace {

// A 40 x 40 EMF with a black square from (10, 10) to (30, 30) and nothing else.
std::string WriteSquare(const TempDir& dir, const std::string& name) {
    // The last record carries the corners (10, 10) and (30, 30) that the tests below count on: at
    // the natural size, pixel (20, 20) lies inside the square and pixels (1, 1) and (5, 5) lie
    // outside it.
    TEmfBuilder emf;
    emf.Record(37, {0x80000004u}).Record(37, {0x80000008u}).Record(43, {10, 10, 30, 30});
    const std::string fileName = dir.File(name);
    WriteFileBytes(fileName, emf.Bytes());
    return fileName;
}

TEST(MetafileCliTest, CutDrawsOnWhiteAtTheNaturalSize) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        std::int32_t edge;
    };
    // The picture's 40 pixels hold at the default 96 dpi. At 300 dpi the edge is 40 * 300 / 96 =
    // 125, a whole number, so the expected size does not depend on how the drawing code rounds.
    for (const Case& c : {Case{"Default96", {}, 40}, Case{"Dpi300", {"--dpi", "300"}, 125}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string picture = WriteSquare(dir, "chart.emf");
        // With the grid 1x1 there is one section, so only the letter "a" appears and the output
        // below can be compared as exactly two lines, the bitmap's path before the GIF's.
        std::vector<std::string> args = {"cut", picture, "--grid", "1x1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult result = RunCommand(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, dir.File("chart_a.bmp") + "\n" + dir.File("chart_a.gif") + "\n");
        TBitmap section;
        section.LoadFromFile(dir.File("chart_a.bmp"));
        EXPECT_EQ(section.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(section.Width(), c.edge);
        EXPECT_EQ(section.Height(), c.edge);
        // The centre is pixel 20 at edge 40 and pixel 62 at edge 125. At 300 dpi the square runs
        // from about 31 to 94, so the centre is inside it both times, while (1, 1) stays on the
        // white ground.
        EXPECT_EQ(section.GetPixelColor(c.edge / 2, c.edge / 2), clBlack);
        EXPECT_EQ(section.GetPixelColor(1, 1), clWhite);
    }
}

TEST(MetafileCliTest, CutOfASharedChart) {
    TempDir dir;
    const std::string picture = dir.File("chart.emf");
    // cut writes its sections beside the picture when --out is not given, so the shared file is
    // copied first and the test data folder stays unchanged.
    std::filesystem::copy_file(TestDataPath("metafile/emf/test-000.emf"), picture);
    const CliResult result = RunCommand({"cut", picture, "--grid", "1x2"});
    ASSERT_EQ(result.status, 0) << result.err;
    TBitmap top;
    // The grid counts columns before rows: 1x2 is one column of two sections, so the top section
    // keeps the full width of the picture.
    top.LoadFromFile(dir.File("chart_a.bmp"));
    EXPECT_EQ(top.Width(), 464);
}

TEST(MetafileCliTest, ConvertKeepsTheTransparency) {
    // The described reductions and the best palette alike.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--reduction", "best"}}) {
        SCOPED_TRACE(extra.empty() ? "default" : "best");
        TempDir dir;
        const std::string picture = WriteSquare(dir, "chart.emf");
        const std::string gif = dir.File("chart.gif");
        std::vector<std::string> args = {"convert", picture, gif};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliResult result = RunCommand(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, gif + "\n");
        TGIFImage image;
        image.LoadFromFile(gif);
        ASSERT_EQ(image.Frames().ItemCount(), 1);
        TGIFSubImage& frame = *image.Frames().FrameAt(0);
        // The width is asserted, not just expected, because the index sums below use 40 as the
        // length of a row.
        ASSERT_EQ(frame.FrameWidth(), 40);
        TGIFGraphicControlExtension* control = frame.ControlExtension();
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->TransparentFlag());
        // Index 5 * 40 + 5 = 205 is pixel (5, 5), which the EMF never paints, so it must hold the
        // transparent index. Index 20 * 40 + 20 = 820 is the centre of the square and must be
        // opaque black.
        EXPECT_EQ(frame.PixelIndices()[5 * 40 + 5], control->TransparentIndex());
        EXPECT_NE(frame.PixelIndices()[20 * 40 + 20], control->TransparentIndex());
        EXPECT_EQ(frame.ActiveColors().ColorAt(frame.PixelIndices()[20 * 40 + 20]), clBlack);
    }
}

TEST(MetafileCliTest, ConvertAtAnotherResolution) {
    TempDir dir;
    const std::string picture = WriteSquare(dir, "chart.wmf.emf");
    const std::string gif = dir.File("chart.gif");
    // Twice the default 96 dpi doubles the edge: 40 * 192 / 96 = 80 pixels. The name also has
    // ".wmf" before its real extension, which must not disturb the conversion.
    ASSERT_EQ(RunCommand({"convert", picture, gif, "--dpi", "192"}).status, 0);
    TGIFImage image;
    image.LoadFromFile(gif);
    EXPECT_EQ(image.Frames().FrameAt(0)->FrameWidth(), 80);
}

TEST(MetafileCliTest, BadInputAndOptions) {
    TempDir dir;
    const std::string square = WriteSquare(dir, "chart.emf");
    const std::string noSize = dir.File("text.wmf");
    std::filesystem::copy_file(TestDataPath("metafile/wmf/text.wmf"), noSize);
    const std::string bitmap = dir.File("photo.bmp");
    // The bitmap is a valid picture, so the refusal of --dpi below can only come from the option
    // and not from a damaged file.
    TBitmap(4, 4, TPixelFormat::pf24bit).SaveToFile(bitmap);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string errStart;
    };
    // Status 2 stands for a bad command line and 1 for a failure of a file. In the last case the
    // surface needs 40 * 40 = 1600 pixels, well above the 100 allowed.
    const Case cases[] = {
        // A WMF without placeable header or window extent has no size: nothing is written.
        {"NoSize", {"cut", noSize}, 1, ErrorLine(noSize, "Bitmap ist ungültig.")},
        {"NoSizeConvert",
         {"convert", noSize, dir.File("text.gif")},
         1,
         ErrorLine(noSize, "Bitmap ist ungültig.")},
        {"DpiZero",
         {"cut", square, "--dpi", "0"},
         2,
         "parcellon-cli: --dpi must be a number from 1 to 2400: 0\n"},
        {"DpiForABitmap",
         {"convert", bitmap, dir.File("photo.gif"), "--dpi", "300"},
         2,
         "parcellon-cli: unknown option for convert: --dpi\n"},
        // The drawing surface is capped by --max-pixels.
        {"SurfaceBeyondMaxPixels",
         {"convert", square, dir.File("big.gif"), "--max-pixels", "100"},
         1,
         ErrorLine(square, "Zu wenig Systemressourcen.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCommand(c.args);
        EXPECT_EQ(result.status, c.status);
        // Only the start is compared, because after a usage error the program prints its whole
        // usage behind the message.
        EXPECT_EQ(result.err.substr(0, c.errStart.size()), c.errStart);
    }
    // A failed run must leave no output behind: text_a.bmp would be the first section of the cut,
    // the other two the results of the conversions.
    EXPECT_FALSE(std::filesystem::exists(dir.File("text_a.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("text.gif")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("big.gif")));
}

}  // namespace
