// Tests of parcellon-cli frames IN.gif OUTDIR [--backdrop RRGGBB]: the written frames against an
// independent compositor on giflib's decoding, the command line, and damaged input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "tests/support/GiflibCompositor.h"
#include "tests/support/GiflibOracle.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/tools/RunCommand.h"
#include "tools/cli/CliCommon.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr TColor kBackdrop = RGBColor(0x12, 0x34, 0x56);

// Skips a run of data sub-blocks starting at at; returns the position after the terminator.
std::size_t SkipSubBlocks(const Bytes& bytes, std::size_t at) {
    while (at < bytes.size() && bytes[at] != 0) at += bytes[at] + 1u;
    return at + 1;
}

// The file with the disposal code of its n-th graphic control extension set to
// codes[n % codes.size()]; the blocks are walked as they are laid out.
Bytes WithDisposals(Bytes bytes, const std::vector<int>& codes) {
    std::size_t at = 13;
    if (bytes[10] & 0x80) at += 3u * (2u << (bytes[10] & 7u));
    std::size_t n = 0;
    while (at < bytes.size() && bytes[at] != 0x3B) {
        if (bytes[at] == 0x21) {
            const std::uint8_t label = bytes[at + 1];
            at += 2;
            if (label == 0xF9) {
                const auto code = static_cast<unsigned>(codes[n++ % codes.size()]);
                bytes[at + 1] = static_cast<std::uint8_t>((bytes[at + 1] & ~0x1Cu) | (code << 2));
            }
            at = SkipSubBlocks(bytes, at);
        } else if (bytes[at] == 0x2C) {
            const std::uint8_t flags = bytes[at + 9];
            at += 10;
            if (flags & 0x80) at += 3u * (2u << (flags & 7u));
            at = SkipSubBlocks(bytes, at + 1);  // after the minimum code size
        } else {
            ADD_FAILURE() << "unexpected block at " << at;
            break;
        }
    }
    return bytes;
}

constexpr std::uint32_t Packed(TColor c) {
    return 0xFF000000u | (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) |
           GetBValue(c);
}

// A written picture, packed as the shared compositor packs a screen.
oracle::ShownPicture ReadPicture(const std::string& file) {
    TBitmap bitmap;
    bitmap.LoadFromFile(file);
    oracle::ShownPicture picture;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            picture.Pixels.push_back(Packed(bitmap.GetPixelColor(x, y)));
    return picture;
}

// What a viewer shows of the file, composed by the shared compositor from giflib's frames: one
// pass over the backdrop, consecutive equal pictures as one; delays left out.
std::vector<oracle::ShownPicture> ViewerPictures(const Bytes& file, TColor backdrop) {
    std::vector<oracle::ShownPicture> shown = oracle::ComposeFrames(
        oracle::GiflibDecode(file), oracle::ViewerModel{false, false, 1, true});
    for (oracle::ShownPicture& picture : shown) {
        picture.DelayHundredths = 0;
        for (std::uint32_t& pixel : picture.Pixels)
            if (pixel == 0) pixel = Packed(backdrop);  // the background shows the backdrop
    }
    return shown;
}

struct ComposeCase {
    const char* name;
    const char* file;
    std::vector<int> disposals;  // empty: as the file has them
};

// Test listings show the case by its name.
void PrintTo(const ComposeCase& c, std::ostream* out) { *out << c.name; }

class FramesCommandCompose : public testing::TestWithParam<ComposeCase> {};

TEST_P(FramesCommandCompose, EveryFrameIsWhatTheDisposalRulesGive) {
    const ComposeCase& c = GetParam();
    Bytes bytes = ReadFileBytes(TestDataPath(std::string("gif/") + c.file));
    if (!c.disposals.empty()) bytes = WithDisposals(bytes, c.disposals);
    TempDir dir;
    WriteFileBytes(dir.File("anim.gif"), bytes);
    const CliResult r =
        RunCommand({"frames", dir.File("anim.gif"), dir.File("out"), "--backdrop", "123456"});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err;

    // One file per frame, each listed; equal neighbours merge as a viewer sees them.
    const oracle::DecodedGif gif = oracle::GiflibDecode(bytes);
    std::vector<oracle::ShownPicture> written;
    std::string listed;
    for (std::size_t i = 0; i < gif.Frames.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "anim_%03zu.bmp", i + 1);
        const std::string file = dir.File(std::string("out/") + name);
        listed += file + "\n";
        oracle::ShownPicture picture = ReadPicture(file);
        if (written.empty() || written.back().Pixels != picture.Pixels)
            written.push_back(std::move(picture));
    }
    EXPECT_EQ(r.out, listed);
    const auto files = std::distance(std::filesystem::directory_iterator(dir.Path() / "out"),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(static_cast<std::size_t>(files), gif.Frames.size());
    const std::vector<oracle::ShownPicture> expected = ViewerPictures(bytes, kBackdrop);
    EXPECT_EQ(oracle::DescribeDifference(expected, written, gif.Width), "");
}

INSTANTIATE_TEST_SUITE_P(
    SharedAnimations, FramesCommandCompose,
    testing::Values(ComposeCase{"RedBlueAsStored", "animated-red-blue.gif", {}},
                    ComposeCase{"RedBlueRestoringBackground", "animated-red-blue.gif", {2}},
                    ComposeCase{"RedBlueRestoringPrevious", "animated-red-blue.gif", {3}},
                    ComposeCase{"RedBlueMixed", "animated-red-blue.gif", {1, 3, 2, 3}},
                    ComposeCase{
                        "RedBluePreviousAfterBackground", "animated-red-blue.gif", {2, 3, 1, 2}},
                    ComposeCase{"MuybridgeAsStored", "muybridge.gif", {}},
                    ComposeCase{"MuybridgeMixed", "muybridge.gif", {3, 1, 2}}),
    [](const testing::TestParamInfo<ComposeCase>& param) { return std::string(param.param.name); });

TEST(FramesCommandTest, OneFrameOverTheWhiteDefaultBackdrop) {
    TempDir dir;
    const std::string input = TestDataPath("gif/pjw-thumbnail.gif").string();
    const CliResult r = RunCommand({"frames", input, dir.File("out")});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err;
    EXPECT_EQ(r.out, dir.File("out/pjw-thumbnail_001.bmp") + "\n");
    const std::vector<oracle::ShownPicture> expected =
        ViewerPictures(ReadFileBytes(input), clWhite);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(ReadPicture(dir.File("out/pjw-thumbnail_001.bmp")).Pixels, expected.front().Pixels);
}

TEST(FramesCommandTest, CommandLineMistakesAreUsageErrors) {
    TempDir dir;
    const std::string input = TestDataPath("gif/muybridge.gif").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    for (const Case& c : {
             Case{"NoFolder", {"frames", input}, "frames needs an input GIF and an output folder"},
             Case{"ShortColour",
                  {"frames", input, dir.File("out"), "--backdrop", "FFF"},
                  "--backdrop must be a colour RRGGBB in hexadecimal: FFF"},
             Case{"NotHex",
                  {"frames", input, dir.File("out"), "--backdrop=12345G"},
                  "--backdrop must be a colour RRGGBB in hexadecimal: 12345G"},
             Case{"UnknownOption",
                  {"frames", input, dir.File("out"), "--speed", "2"},
                  "unknown option for frames: --speed"},
         }) {
        SCOPED_TRACE(c.name);
        const CliResult r = RunCommand(c.args);
        EXPECT_EQ(r.status, cli::kExitUsage);
        EXPECT_THAT(r.err, testing::StartsWith(std::string("parcellon-cli: ") + c.message + "\n"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out"));
}

// What frames writes is one picture of the screen per painted frame; together they keep to the
// document's budget, checked before anything is written.
TEST(FramesCommandTest, PicturesTogetherKeepToThePixelBudget) {
    TempDir dir;
    // A 10 x 10 screen and three frames of 1 x 1: 300 pixels written, 3 held.
    Bytes small = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    for (int i = 0; i < 3; ++i)
        small.insert(small.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0});
    small.push_back(0x3B);
    WriteFileBytes(dir.File("small.gif"), small);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    const std::string large =
        SourcePath("tests/gif/decoding/crashers/frames-on-a-large-screen.gif").string();
    for (const Case& c : {
             Case{"WithinTheBudget", {dir.File("small.gif"), "--max-pixels", "300"}, 0, ""},
             Case{"OnePixelOver",
                  {dir.File("small.gif"), "--max-pixels=299"},
                  1,
                  "Image exceeds the pixel limit."},
             // 940 bytes that would write 40 pictures of 4096 x 4096 (2 GB).
             Case{"ManyFramesOnALargeScreen", {large}, 1, "Image exceeds the pixel limit."},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"frames", c.args[0], dir.File("out")};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const CliResult r = RunCommand(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, std::string(c.err).empty() ? std::string() : ErrorLine(c.args[0], c.err));
        const bool written = std::filesystem::exists(dir.Path() / "out");
        EXPECT_EQ(written, c.status == 0);
        if (written) {
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "out"),
                                    std::filesystem::directory_iterator()),
                      3);
            std::filesystem::remove_all(dir.Path() / "out");
        }
    }
}

// Damaged files: cut at evenly spread lengths and with single bytes changed, and the reader's
// regression files. Each run ends with every written frame complete, or with exit status 1
// and one line of message; nothing else is left in the folder.
TEST(FramesCommandTest, DamagedInputEndsCleanly) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const char* name :
         {"animated-red-blue.gif", "muybridge.gif", "hippopotamus.interlaced.gif",
          "pjw-thumbnail.gif", "bricks-dither.gif"}) {
        const Bytes whole = ReadFileBytes(TestDataPath(std::string("gif/") + name));
        for (std::size_t part = 1; part <= 8; ++part) {
            const std::size_t length = whole.size() * part / 9;
            inputs.emplace_back(std::string(name) + " cut at " + std::to_string(length),
                                Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
            Bytes flipped = whole;
            flipped[length] = static_cast<std::uint8_t>(flipped[length] ^ (0x81u << (part % 4)));
            inputs.emplace_back(std::string(name) + " changed at " + std::to_string(length),
                                flipped);
        }
    }
    for (const auto& entry :
         std::filesystem::directory_iterator(SourcePath("tests/gif/decoding/crashers")))
        if (entry.path().extension() == ".gif")
            inputs.emplace_back(entry.path().filename().string(), ReadFileBytes(entry.path()));

    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        TempDir dir;
        WriteFileBytes(dir.File("in.gif"), bytes);
        const CliResult r = RunCommand({"frames", dir.File("in.gif"), dir.File("out")});
        ASSERT_TRUE(r.status == cli::kExitOk || r.status == cli::kExitFailure) << r.err;
        if (r.status == cli::kExitFailure) {
            EXPECT_FALSE(r.err.empty());
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        if (!std::filesystem::exists(dir.Path() / "out")) continue;
        for (const auto& file : std::filesystem::directory_iterator(dir.Path() / "out")) {
            EXPECT_EQ(file.path().extension(), ".bmp") << file.path();
            TBitmap written;
            EXPECT_NO_THROW(written.LoadFromFile(file.path().string())) << file.path();
        }
    }
}

}  // namespace
