// Tests of parcellon-cli convert INPUT.bmp OUTPUT.gif and INPUT.gif OUTPUT.gif, driven through
// RunCli; giflib reads what it writes, and composes the frames of animations before and after.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"
#include "tests/support/GiflibCompositor.h"
#include "tests/support/GiflibOracle.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/tools/RunCommand.h"
#include "tools/cli/CliCommon.h"

namespace {

// Narrows to the low eight bits, so values above 255 wrap: 300 becomes 44. The pictures and the
// expected colours are both built through this function, which keeps them in step even where a
// formula overflows a byte.
std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v); }

// A 24-bit picture whose colours cover many web-cube cells.
std::string WriteTrueColor(const TempDir& dir, const std::string& name) {
    // Red grows with x and green with y (up to 252 and 235), so no two of the 3072 pixels share a
    // colour. The tests below rely on this: the picture has far more than 256 colours, and its
    // pixel count is the boundary used in the --max-pixels checks.
    TBitmap picture(64, 48, TPixelFormat::pf24bit);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.SetPixelColor(x, y, RGBColor(Byte(x * 4), Byte(y * 5), Byte((x * y) & 0xFF)));
    picture.SaveToFile(dir.File(name));
    return dir.File(name);
}

using Rgb = std::array<std::uint8_t, 3>;

// Goes from pixel to index to colour through the first frame and the global table alone, so it
// gives the right colour only for a frame without a local table. Each step uses at(), so an index
// beyond the table throws and fails the test instead of reading past the end.
Rgb PixelColor(const oracle::DecodedGif& gif, std::size_t i) {
    return gif.GlobalColors.at(gif.Frames.at(0).Indices.at(i));
}

// Converts without any option, which pins down the default for a 24-bit input: web-cube colours,
// no dithering, and a table sorted by use. The expected colour of every pixel is computed here
// independently and compared with what giflib decodes.
TEST(ConvertToGifTest, WritesWebCubeColorsInOneSortedTable) {
    TempDir dir;
    const std::string input = WriteTrueColor(dir, "photo.bmp");
    const std::string output = dir.File("photo.gif");
    const CliResult result = RunCommand({"convert", input, output});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, output + "\n");

    const std::vector<std::uint8_t> bytes = ReadFileBytes(output);
    const oracle::DecodedGif gif = oracle::GiflibDecode(bytes);
    EXPECT_EQ(gif.Version, "87a");
    EXPECT_EQ(gif.Width, 64);
    EXPECT_EQ(gif.Height, 48);
    EXPECT_TRUE(gif.GlobalSorted);
    ASSERT_EQ(gif.Frames.size(), 1u);
    // PixelColor looks only into the global table, so this has to hold before the colours below
    // mean anything.
    EXPECT_TRUE(gif.Frames[0].LocalColors.empty());
    // The cube has six levels per channel, 51 apart. Integer division moves up a level only from
    // 48, 99, 150 and so on: 47 gives 50 / 51 = 0 and stays 0, 48 gives 51 / 51 = 1 and becomes
    // 51, 252 gives 5 and becomes 255. This is not rounding to the nearest level, which would
    // already turn 26 into 51.
    auto level = [](int v) { return Byte(51 * ((v + 3) / 51)); };
    // Counts pixels per table index. The map iterates in ascending index order, which the order
    // check after the loops depends on.
    std::map<std::uint8_t, int> uses;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 64 + x);
            const Rgb expected = {level(x * 4), level(y * 5), level((x * y) & 0xFF)};
            ASSERT_EQ(PixelColor(gif, i), expected) << x << "," << y;
            ++uses[gif.Frames[0].Indices[i]];
        }
    }
    // Most used first.
    int previous = 1 << 30;
    // Walking up the indices, no count may exceed the one before it; equal counts are fine.
    // Indices that no pixel uses are not in the map and so are not checked. The starting value
    // only has to be larger than the 3072 pixels there are.
    for (const auto& [index, count] : uses) {
        EXPECT_LE(count, previous) << int{index};
        previous = count;
    }
}

// Also runs without options, but on a picture that brings its own palette: the colours must come
// back exactly instead of being rounded to the web cube.
TEST(ConvertToGifTest, PaletteBitmapKeepsItsColors) {
    TempDir dir;
    TBitmap picture(10, 4, TPixelFormat::pf8bit);
    std::vector<TPaletteEntry> entries;
    // Green wraps from entry 86 on (258 becomes 2), but the pixels below use entries 0 to 66 only,
    // where i * 3 is at most 198.
    for (int i = 0; i < 256; ++i) entries.push_back({Byte(i), Byte(i * 3), Byte(255 - i), 0});
    picture.SetColorTable(entries);
    // For an 8-bit bitmap the scan line holds palette indices, so this writes indices and not
    // colours. 7 * x + y differs for each of the 40 pixels, since y stays below 7; a swapped row
    // or column would show.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) picture.ScanLine(y)[x] = Byte(7 * x + y);
    picture.SaveToFile(dir.File("pal.bmp"));
    ASSERT_EQ(RunCommand({"convert", dir.File("pal.bmp"), dir.File("pal.gif")}).status, 0);
    const oracle::DecodedGif gif = oracle::GiflibDecode(ReadFileBytes(dir.File("pal.gif")));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 10; ++x) {
            const int i = 7 * x + y;
            // Compares colours, not indices, so the writer is free to reorder the colour table.
            EXPECT_EQ(PixelColor(gif, static_cast<std::size_t>(y * 10 + x)),
                      (Rgb{Byte(i), Byte(i * 3), Byte(255 - i)}));
        }
    }
}

// Checks that the chosen reduction really decides the output colours, and that an option's value
// may follow as the next argument or after "=".
TEST(ConvertToGifTest, ReductionOptionsChooseThePalette) {
    TempDir dir;
    const std::string input = WriteTrueColor(dir, "photo.bmp");
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--reduction", "black-and-white"},
             {"--reduction=black-and-white", "--dither=nearest-color"}}) {
        SCOPED_TRACE(options[0]);
        std::vector<std::string> args = {"convert", input, dir.File("bw.gif")};
        args.insert(args.end(), options.begin(), options.end());
        const CliResult result = RunCommand(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const oracle::DecodedGif gif = oracle::GiflibDecode(ReadFileBytes(dir.File("bw.gif")));
        for (std::size_t i = 0; i < gif.Frames.at(0).Indices.size(); ++i) {
            const Rgb c = PixelColor(gif, i);
            // Dithering may mix the two colours in any pattern, but must not bring in a third one.
            ASSERT_TRUE(c == (Rgb{0, 0, 0}) || c == (Rgb{255, 255, 255})) << i;
        }
    }
    const CliResult gray = RunCommand({"convert", input, dir.File("gray.gif"), "--reduction",
                                       "gray-ramp-256", "--palette-bits", "8"});
    ASSERT_EQ(gray.status, 0) << gray.err;
    const oracle::DecodedGif gif = oracle::GiflibDecode(ReadFileBytes(dir.File("gray.gif")));
    for (std::size_t i = 0; i < gif.Frames.at(0).Indices.size(); ++i) {
        const Rgb c = PixelColor(gif, i);
        // Grey means three equal channels; which grey a pixel gets is left open.
        ASSERT_TRUE(c[0] == c[1] && c[1] == c[2]) << i;
    }
}

// Every reduction with every dither kind converts; the file holds no more colours than the
// reduction's palette has.
TEST(ConvertToGifTest, EveryReductionAndDitherNameConverts) {
    // Eight reductions times seven dither kinds make 56 conversions, each overwriting the same
    // output file, so it has to be read back before the next round.
    TempDir dir;
    const std::string input = WriteTrueColor(dir, "photo.bmp");
    const std::pair<const char*, std::size_t> reductions[] = {
        {"stock-colors-20", 20},  {"halftone-256", 256},      {"stock-grays-4", 4},
        {"black-and-white", 2},   {"gray-ramp-256", 256},     {"web-cube-216", 216},
        {"octree-adaptive", 256}, {"octree-with-stock", 256},
    };
    const char* dithers[] = {"nearest-color",       "floyd-steinberg", "stucki", "sierra",
                             "jarvis-judice-ninke", "stevenson-arce",  "burkes"};
    for (const auto& [reduction, limit] : reductions) {
        for (const char* dither : dithers) {
            SCOPED_TRACE(std::string(reduction) + " " + dither);
            const std::string output = dir.File("out.gif");
            const CliResult result = RunCommand(
                {"convert", input, output, "--reduction", reduction, "--dither", dither});
            ASSERT_EQ(result.status, cli::kExitOk) << result.err;
            const oracle::DecodedGif gif = oracle::GiflibDecode(ReadFileBytes(output));
            ASSERT_EQ(gif.Frames.size(), 1u);
            EXPECT_EQ(gif.Frames[0].Indices.size(), 64u * 48u);
            // Collects the colours the pixels really use, not the entries of the table, so unused
            // or padding entries do not count against the limit.
            std::set<Rgb> used;
            for (std::size_t i = 0; i < gif.Frames[0].Indices.size(); ++i)
                used.insert(PixelColor(gif, i));
            EXPECT_LE(used.size(), limit);
            // The upper limit alone would also accept a picture flattened to one colour; this
            // rules that out.
            EXPECT_GT(used.size(), 1u);
        }
    }
    // KeepColors needs a picture of at most 256 colours.
    TBitmap few(16, 16, TPixelFormat::pf24bit);
    // Sixteen reds times sixteen greens give exactly 256 colours, the most that keep-colors can
    // hold.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) few.SetPixelColor(x, y, RGBColor(Byte(x * 16), Byte(y), 7));
    few.SaveToFile(dir.File("few.bmp"));
    const CliResult kept = RunCommand({"convert", dir.File("few.bmp"), dir.File("few.gif"),
                                       "--reduction", "keep-colors", "--dither", "burkes"});
    ASSERT_EQ(kept.status, cli::kExitOk) << kept.err;
    const oracle::DecodedGif gif = oracle::GiflibDecode(ReadFileBytes(dir.File("few.gif")));
    // Pixel 17 is column 1 of row 1 in a picture 16 wide, so red is 1 * 16, green is 1 and blue is
    // 7. The exact colour is expected even though a dither kind was asked for.
    EXPECT_EQ(PixelColor(gif, 17), (Rgb{16, 1, 7}));
    // The same reduction on the picture with 3072 different colours has to fail with an error, not
    // drop colours silently.
    const CliResult overflow =
        RunCommand({"convert", input, dir.File("many.gif"), "--reduction", "keep-colors"});
    EXPECT_EQ(overflow.status, cli::kExitFailure);
    EXPECT_EQ(overflow.err, ErrorLine(input, "Color table overflow."));
}

// --palette-bits N gives the adaptive octree at most 2^N colours.
TEST(ConvertToGifTest, PaletteBitsBoundTheOctreeColours) {
    TempDir dir;
    const std::string input = WriteTrueColor(dir, "photo.bmp");
    for (int bits = 1; bits <= 8; ++bits) {
        SCOPED_TRACE(bits);
        const std::string output = dir.File("octree.gif");
        const CliResult result =
            RunCommand({"convert", input, output, "--reduction=octree-adaptive",
                        "--palette-bits=" + std::to_string(bits)});
        ASSERT_EQ(result.status, cli::kExitOk) << result.err;
        const oracle::DecodedGif gif = oracle::GiflibDecode(ReadFileBytes(output));
        std::set<Rgb> used;
        for (std::size_t i = 0; i < gif.Frames.at(0).Indices.size(); ++i)
            used.insert(PixelColor(gif, i));
        // The bound runs from 2 colours at one bit to 256 at eight. It is an upper limit only;
        // using fewer colours passes.
        EXPECT_LE(used.size(), std::size_t{1} << bits);
    }
}

// --reduction best: a picture of 256 colours (16 reds, 8 greens, 2 blues) comes back through giflib
// with every pixel exactly its own colour.
TEST(ConvertToGifTest, BestReductionKeepsFewColoursExactly) {
    TempDir dir;
    // The 256 colours all occur: each half of the width is 20 columns, enough for all 16 reds, and
    // the 30 rows go through all 8 greens. Blue relies on the integer division being done first: x
    // / 20 is 0 up to column 19 and 1 from column 20, giving 0 or 200.
    TBitmap few(40, 30, TPixelFormat::pf24bit);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            few.SetPixelColor(
                x, y, RGBColor(Byte((x % 16) * 17), Byte((y % 8) * 32), Byte(x / 20 * 200)));
    few.SaveToFile(dir.File("few.bmp"));
    const CliResult result =
        RunCommand({"convert", dir.File("few.bmp"), dir.File("few.gif"), "--reduction", "best"});
    ASSERT_EQ(result.status, cli::kExitOk) << result.err;
    const oracle::DecodedGif gif = oracle::GiflibDecode(ReadFileBytes(dir.File("few.gif")));
    ASSERT_EQ(gif.Frames.size(), 1u);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The expected colour is read back from the source bitmap, so the formula is not
            // repeated here.
            const TColor c = few.GetPixelColor(x, y);
            ASSERT_EQ(PixelColor(gif, static_cast<std::size_t>(y * 40 + x)),
                      (Rgb{GetRValue(c), GetGValue(c), GetBValue(c)}))
                << x << "," << y;
        }
    }
}

// --reduction best with every dither kind and palette size: giflib reads a frame of at most
// 2^N colours; --jobs changes no byte.
TEST(ConvertToGifTest, BestReductionTakesEveryDitherPaletteBitsAndJobs) {
    TempDir dir;
    const std::string input = WriteTrueColor(dir, "photo.bmp");
    const char* dithers[] = {"nearest-color",       "floyd-steinberg", "stucki", "sierra",
                             "jarvis-judice-ninke", "stevenson-arce",  "burkes"};
    for (const char* dither : dithers) {
        for (const int bits : {1, 5, 8}) {
            SCOPED_TRACE(std::string(dither) + " " + std::to_string(bits));
            // Declared inside the loop over the bit counts, so each pair of dither and size has
            // its own reference: the run with one job fills it, the run with three jobs is
            // compared with it.
            std::vector<std::uint8_t> first;
            for (const char* jobs : {"1", "3"}) {
                const std::string output = dir.File(std::string("best") + jobs + ".gif");
                const CliResult result =
                    RunCommand({"convert", input, output, "--reduction=best", "--dither", dither,
                                "--palette-bits", std::to_string(bits), "--jobs", jobs});
                ASSERT_EQ(result.status, cli::kExitOk) << result.err;
                const std::vector<std::uint8_t> bytes = ReadFileBytes(output);
                const oracle::DecodedGif gif = oracle::GiflibDecode(bytes);
                ASSERT_EQ(gif.Frames.size(), 1u);
                EXPECT_EQ(gif.Frames[0].Indices.size(), 64u * 48u);
                std::set<Rgb> used;
                for (std::size_t i = 0; i < gif.Frames[0].Indices.size(); ++i)
                    used.insert(PixelColor(gif, i));
                EXPECT_LE(used.size(), std::size_t{1} << bits);
                EXPECT_GT(used.size(), 1u);
                // Empty can only mean the first run, because a file in which giflib has just found
                // a frame has bytes in it.
                if (first.empty())
                    first = bytes;
                else
                    EXPECT_EQ(bytes, first);
            }
        }
    }
}

// The pixel budget is asked before the best reduction works on the picture.
TEST(ConvertToGifTest, BestReductionKeepsThePixelBudget) {
    TempDir dir;
    const std::string input = WriteTrueColor(dir, "photo.bmp");  // 3072 pixels
    const std::string output = dir.File("out.gif");
    // One pixel less than the picture has, so the limit is missed by the smallest possible amount.
    // The missing output file shows that nothing was written before the refusal.
    const CliResult over =
        RunCommand({"convert", input, output, "--reduction", "best", "--max-pixels", "3071"});
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, ErrorLine(input, "Frame exceeds the pixel limit."));
    EXPECT_FALSE(std::filesystem::exists(output));
}

// Each case is added to a command line that is otherwise valid, so the refusal can only come from
// the added words.
TEST(ConvertToGifTest, BadCommandLinesAreUsageErrors) {
    TempDir dir;
    const std::string input = WriteTrueColor(dir, "photo.bmp");
    const std::string output = dir.File("out.gif");
    // Covers names that do not exist, names in the wrong case ("Best"), an option at the end
    // without its value, numbers outside the accepted range (0 and 9 for --palette-bits, which
    // takes 1 to 8), text in place of a number, an option of another form of convert (--frame),
    // and a third file name.
    const std::vector<std::vector<std::string>> cases = {
        {"--reduction", "caller-palette"},
        {"--reduction", "WebCube216"},
        {"--reduction"},
        {"--dither", "atkinson"},
        {"--palette-bits", "0"},
        {"--palette-bits", "9"},
        {"--palette-bits=x"},
        {"--jobs", "0"},
        {"--jobs=two"},
        {"--reduction", "Best"},
        {"--max-pixels", "-5"},
        {"--frame", "1"},
        {"extra.gif"},
    };
    for (const auto& extra : cases) {
        SCOPED_TRACE(extra[0]);
        std::vector<std::string> args = {"convert", input, output};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliResult result = RunCommand(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, testing::HasSubstr("usage:"));
        // All cases share this output path and nothing deletes it in between, so a case that wrote
        // the file would make the later ones fail too. Look at the first failure.
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// The limit is inclusive: 3071 refuses the 3072 pixels and 3072 lets them through. The refused run
// has to come first, since its check needs the output file not to exist yet.
TEST(ConvertToGifTest, MaxPixelsCapsTheFrame) {
    TempDir dir;
    const std::string input = WriteTrueColor(dir, "photo.bmp");  // 64 x 48 = 3072 pixels
    const std::string output = dir.File("out.gif");
    const CliResult over = RunCommand({"convert", input, output, "--max-pixels", "3071"});
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, ErrorLine(input, "Frame exceeds the pixel limit."));
    EXPECT_FALSE(std::filesystem::exists(output));
    const CliResult within = RunCommand({"convert", input, output, "--max-pixels=3072"});
    EXPECT_EQ(within.status, 0) << within.err;
    EXPECT_TRUE(std::filesystem::exists(output));
}

// A failed conversion must leave an existing output file as it was, whether the input is
// unreadable or the output cannot be created.
TEST(ConvertToGifTest, FailuresKeepTheOldOutput) {
    TempDir dir;
    const std::string output = dir.File("out.gif");
    // Three bytes that no conversion would produce, so any write to the file shows in the
    // comparison.
    WriteFileBytes(output, {1, 2, 3});
    // Not a bitmap: the bitmap reader's error, exit 1, and the old file untouched.
    WriteFileBytes(dir.File("bad.bmp"), {'B', 'M', 0, 0});
    const CliResult bad = RunCommand({"convert", dir.File("bad.bmp"), output});
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(bad.err.empty());
    EXPECT_EQ(ReadFileBytes(output), (std::vector<std::uint8_t>{1, 2, 3}));

    const std::string input = WriteTrueColor(dir, "photo.bmp");
    // The input is good here; the folder in the output path does not exist. The tool is expected
    // to report that, with the full path in the message, and not to create the folder.
    const std::string nowhere = dir.File("missing/out.gif");
    const CliResult blocked = RunCommand({"convert", input, nowhere});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.err, "parcellon-cli: Datei " + nowhere + " kann nicht erstellt werden.\n");
}

// The compression may change only how the indices are packed. Both files are decoded by giflib, so
// the run-length variant also has to be a stream that an ordinary GIF decoder reads.
TEST(ConvertToGifTest, RunLengthCompressionKeepsThePixels) {
    TempDir dir;
    const std::string input = WriteTrueColor(dir, "photo.bmp");
    ASSERT_EQ(RunCommand({"convert", input, dir.File("lzw.gif"), "--compression=lzw"}).status,
              cli::kExitOk);
    const CliResult result =
        RunCommand({"convert", input, dir.File("rle.gif"), "--compression", "rle"});
    ASSERT_EQ(result.status, cli::kExitOk) << result.err;
    EXPECT_EQ(result.out, dir.File("rle.gif") + "\n");
    const std::vector<std::uint8_t> lzwBytes = ReadFileBytes(dir.File("lzw.gif"));
    const std::vector<std::uint8_t> rleBytes = ReadFileBytes(dir.File("rle.gif"));
    // Without this check the test would pass even if --compression were ignored and both files
    // were the same.
    EXPECT_NE(lzwBytes, rleBytes);
    const oracle::DecodedGif lzw = oracle::GiflibDecode(lzwBytes);
    const oracle::DecodedGif rle = oracle::GiflibDecode(rleBytes);
    // With equal tables and equal indices the pixels are equal too, so colours need no comparison
    // of their own.
    EXPECT_EQ(rle.GlobalColors, lzw.GlobalColors);
    EXPECT_EQ(rle.Frames.at(0).Indices, lzw.Frames.at(0).Indices);
}

// A small sprite moving over a static background, 12 frames of the whole screen as a screen
// recorder writes them, with some frames restoring the background or the previous picture.
std::vector<std::uint8_t> SpriteAnimation() {
    TGIFImage image;
    // The background below uses entries 0 to 19 and the sprite 20 to 23, so a sprite pixel never
    // has the index of the background it covers.
    std::vector<TGIFColor> colors;
    for (int i = 0; i < 24; ++i)
        colors.push_back({Byte(i * 10), Byte(255 - i * 10), Byte((i * 37) & 0xFF)});
    image.GlobalColors().LoadFromTriples(colors.data(), static_cast<std::int32_t>(colors.size()));
    const int width = 96, height = 64;
    for (int f = 0; f < 12; ++f) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->SetFrameRect(0, 0, width, height);
        std::uint8_t* pixels = frame->PixelIndices();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[y * width + x] = Byte(((x / 8) + (y / 6)) % 20);
        // The sprite is 10 x 10 and moves 6 right and 1 down per frame. In the last frame (f = 11)
        // it covers columns 71 to 80 and rows 21 to 30, still inside the 96 x 64 screen; a longer
        // or faster animation would need these bounds checked, as the pixels are written without a
        // range check.
        for (int y = 10 + f; y < 20 + f; ++y)
            for (int x = 5 + 6 * f; x < 15 + 6 * f; ++x)
                pixels[y * width + x] = Byte(20 + (x + y) % 4);
        // Taken before the move, because frame is null afterwards. The object itself stays where
        // it is on the heap while its ownership goes to the image, and the control extension is
        // attached through this reference.
        TGIFSubImage& ref = *frame;
        image.AddFrame(std::move(frame));
        auto control = std::make_unique<TGIFGraphicControlExtension>(&ref);
        control->SetDelayHundredths(5);
        // Frames 3, 7 and 11 restore the background (2), frames 4 and 9 restore the previous
        // picture (3), the others stay in place (1). As stored, every frame covers the whole
        // screen, so the disposal hardly matters; once an optimiser crops frames to what changed,
        // it decides which pixels the next frame can build on.
        control->SetDisposalCode(Byte(f % 4 == 3 ? 2 : (f % 5 == 4 ? 3 : 1)));
        ref.ExtensionItems().AppendItem(std::move(control));
    }
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

// Four animations with six option sets each. Frames are compared as composed pictures and not as
// stored, because optimising may change rectangles, indices and disposal as long as each picture
// shown stays the same.
TEST(ConvertToGifTest, GifToGifKeepsEveryComposedFrame) {
    TempDir dir;
    WriteFileBytes(dir.File("sprite.gif"), SpriteAnimation());
    const std::vector<std::string> inputs = {
        TestDataPath("gif/animated-red-blue.gif").string(),
        TestDataPath("gif/muybridge.gif").string(),
        TestDataPath("gif/hippopotamus.interlaced.gif").string(), dir.File("sprite.gif")};
    const std::vector<std::vector<std::string>> optionSets = {
        {},
        {"--optimize"},
        {"--compression", "rle"},
        {"--optimize", "--compression=rle"},
        {"--optimize=best"},
        {"--optimize=best", "--compression=rle"}};
    for (const std::string& input : inputs) {
        const std::vector<std::uint8_t> before = ReadFileBytes(input);
        for (const auto& options : optionSets) {
            SCOPED_TRACE(input + (options.empty() ? "" : " " + options[0]) +
                         (options.size() > 1 ? " " + options[1] : ""));
            std::vector<std::string> args = {"convert", input, dir.File("out.gif")};
            args.insert(args.end(), options.begin(), options.end());
            const CliResult result = RunCommand(args);
            ASSERT_EQ(result.status, cli::kExitOk) << result.err;
            EXPECT_EQ(result.out, dir.File("out.gif") + "\n");
            // The comparison returns a description of the first thing found different, or an empty
            // string when there is nothing to report, so a failure prints its own reason.
            EXPECT_EQ(oracle::DifferenceInPictures(before, ReadFileBytes(dir.File("out.gif"))), "");
        }
    }
    // The sprite's frames shrink to what changes.
    ASSERT_EQ(
        RunCommand({"convert", dir.File("sprite.gif"), dir.File("small.gif"), "--optimize"}).status,
        cli::kExitOk);
    // Less than half the size is asked for. The pictures being equal would not show that
    // --optimize did anything.
    EXPECT_LT(ReadFileBytes(dir.File("small.gif")).size() * 2,
              ReadFileBytes(dir.File("sprite.gif")).size());
}

// Which options convert takes depends on the kinds of input and output: a GIF input refuses the
// colour reduction options and a bitmap input refuses --optimize.
TEST(ConvertToGifTest, GifInputTakesOnlyItsOwnOptions) {
    TempDir dir;
    const std::string gif = TestDataPath("gif/muybridge.gif").string();
    const std::string bmp = WriteTrueColor(dir, "photo.bmp");
    const std::string output = dir.File("out.gif");
    // Each case has the complete command and the exact first line of the error. In the last one
    // "more.gif" counts as a third file name and not as the value of --optimize, since an optional
    // value is only taken after "=".
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"convert", gif, output, "--reduction", "web-cube-216"},
         "parcellon-cli: unknown option for convert: --reduction\n"},
        {{"convert", gif, output, "--frame", "1"},
         "parcellon-cli: unknown option for convert: --frame\n"},
        {{"convert", bmp, output, "--optimize"},
         "parcellon-cli: unknown option for convert: --optimize\n"},
        {{"convert", gif, output, "--compression", "zip"},
         "parcellon-cli: unknown --compression name: zip (one of lzw, rle)\n"},
        {{"convert", bmp, output, "--compression"}, "parcellon-cli: --compression needs a value\n"},
        {{"convert", gif, output, "--optimize", "more.gif"},
         "parcellon-cli: convert takes one input and one output: more.gif\n"},
    };
    for (const auto& c : cases) {
        // Elements 0 to 2 are the command, input and output, so element 3 is the option under
        // test; a new case needs at least four arguments.
        SCOPED_TRACE(c.args[3]);
        const CliResult result = RunCommand(c.args);
        EXPECT_EQ(result.status, cli::kExitUsage);
        EXPECT_EQ(result.err, c.message + cli::UsageText());
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// Damage the reader tolerates is not copied: every block of the output is well-formed, and
// giflib reads the images the input had. A file of blocks without an image gives no output.
TEST(ConvertToGifTest, GifToGifWritesDamagedBlocksWellFormed) {
    TempDir dir;
    for (const char* name : {"separator-changed.gif", "control-terminator-changed.gif",
                             "control-block-size-changed.gif", "text-block-size-changed.gif"}) {
        // The empty string stands for a run without the option. It must not be passed on as an
        // argument, where it would count as one more file name; hence the check of the first
        // character below.
        for (const char* optimize : {"", "--optimize"}) {
            SCOPED_TRACE(std::string(name) + " " + optimize);
            const std::string input =
                SourcePath(std::string("tests/gif/decoding/crashers/") + name).string();
            std::vector<std::string> args = {"convert", input, dir.File("out.gif")};
            if (*optimize != 0) args.emplace_back(optimize);
            const CliResult result = RunCommand(args);
            ASSERT_EQ(result.status, cli::kExitOk) << result.err;
            const oracle::DecodedGif gif = oracle::GiflibDecode(ReadFileBytes(dir.File("out.gif")));
            ASSERT_EQ(gif.Frames.size(), 1u);
            // The image left in each of these files is a single pixel with index 0.
            EXPECT_EQ(gif.Frames[0].Indices, (std::vector<std::uint8_t>{0}));
        }
    }

    // A closing comment after a control extension with its separator lost: no image remains.
    const std::vector<std::uint8_t> noImage = {
        'G',  'I',  'F',  '8',  '9',  'a',  1,    0,    1, 0, 0x80, 0, 0,  // screen 1 x 1
        0,    0,    0,    255,  255,  255,                                 // black, white
        0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00,                    // control
        0x21, 0xFE, 0x02, 'h',  'i',  0x00,                                // comment
        0x3B};
    WriteFileBytes(dir.File("none.gif"), noImage);
    // The output exists beforehand, so the last check can tell that a file without any image
    // leaves it alone and does not replace it with an empty GIF.
    WriteFileBytes(dir.File("old.gif"), {1, 2, 3});
    const CliResult none = RunCommand({"convert", dir.File("none.gif"), dir.File("old.gif")});
    EXPECT_EQ(none.status, cli::kExitFailure);
    EXPECT_EQ(none.err, ErrorLine(dir.File("none.gif"), "the file has no frame with an image."));
    EXPECT_EQ(ReadFileBytes(dir.File("old.gif")), (std::vector<std::uint8_t>{1, 2, 3}));
}

// The input ends one byte after the signature, inside the screen descriptor, so reading fails
// before there is a frame to optimise. The error names the input file, and the old output stays
// byte for byte.
TEST(ConvertToGifTest, GifToGifFailureKeepsTheOldOutput) {
    TempDir dir;
    const std::string output = dir.File("out.gif");
    WriteFileBytes(output, {1, 2, 3});
    WriteFileBytes(dir.File("bad.gif"), {'G', 'I', 'F', '8', '9', 'a', 1});
    const CliResult bad = RunCommand({"convert", dir.File("bad.gif"), output, "--optimize"});
    EXPECT_EQ(bad.status, cli::kExitFailure);
    EXPECT_EQ(bad.err, ErrorLine(dir.File("bad.gif"), "Premature end of data."));
    EXPECT_EQ(ReadFileBytes(output), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
