// Tests of parcellon-cli info FILE.gif [--json] and convert INPUT.gif OUTPUT.bmp [--frame N],
// driven through RunCli.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "tests/support/GIFBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/tools/RunCommand.h"
#include "tools/cli/CliCommon.h"

namespace {

using gifbytes::Builder;
using Bytes = std::vector<std::uint8_t>;

// Two frames and a closing comment: a looping first frame with a transparent colour, an
// interlaced second frame with a local table and no width (it takes the screen's size, with a
// warning).
Bytes Animation() {
    // The tests below rest on these values. 0x91 has bit 7 set for a global table, 1 in bits 4 to
    // 6 for a colour resolution of 2, and 1 in the low bits for 2 << 1 = 4 entries. 0x05 is bit 0
    // for transparency plus disposal 1 in bits 2 to 4. 0xC0 asks for a local table and
    // interlacing. The comment after the last image counts as a third frame without an image, so
    // changing a block here shifts frame numbers, pixel totals and expected texts.
    return Builder()
        .Header()
        .Screen(4, 3, 0x91, 1, 0)  // 4 global colours, colour resolution 2
        .Loop(3)
        .Control(0x05, 50, 2)  // transparent, disposal 1
        .Image(0, 0, 4, 3, 0x00, {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1})
        .Image(1, 1, 0, 2, 0xC0, {1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0})  // 2 local colours
        .Comment({"the end"})
        .Trailer();
}

// A path as a JSON string: Windows paths hold backslashes, which JSON escapes.
std::string JsonString(const std::string& path) {
    // Covers just the backslash and the quote, so the path passed in must hold no control
    // characters, which JSON wants escaped as well.
    std::string text = "\"";
    for (const char c : path) {
        if (c == '\\' || c == '"') text += '\\';
        text += c;
    }
    return text + '"';
}

// Hands back the same path string the command line gets, so a test can look for it unchanged in
// messages and output.
std::string WriteGIF(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    WriteFileBytes(dir.File(name), bytes);
    return dir.File(name);
}

// One command line and what it must give: the exit status and the start of the error output
// (none at all when err is empty).
struct CliCase {
    const char* name;
    // Starts with the command word; the program's name is not part of it.
    std::vector<std::string> args;
    // In these tests 0 is success, 1 a file that could not be read or converted, and 2 a wrong
    // command line.
    int status;
    // Just the start is given because a usage error prints its usage text after the message.
    std::string err;
};

// Runs the case and returns the result, so that a caller can go on to check standard output or
// files. The checks are EXPECT ones because ASSERT macros return without a value and do not
// compile in a function that returns one.
CliResult ExpectOutcome(const CliCase& c) {
    // Failures below are reported at lines shared by all cases; the trace tells which case was
    // running.
    SCOPED_TRACE(c.name);
    const CliResult r = RunCommand(c.args);
    EXPECT_EQ(r.status, c.status);
    // Empty needs its own branch: any text starts with an empty string, so StartsWith would accept
    // every error here.
    if (c.err.empty())
        EXPECT_EQ(r.err, "");
    else
        EXPECT_THAT(r.err, testing::StartsWith(c.err));
    return r;
}

TEST(GifCliTest, InfoPrintsScreenFramesAndWarnings) {
    TempDir dir;
    const std::string file = WriteGIF(dir, "anim.gif", Animation());
    const CliResult r = RunCommand({"info", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared as a whole, so order and wording count too. Frame 2 is stored as 0 x 2 and shown as
    // 4 x 3. The warning belongs to standard output and leaves the status at 0.
    EXPECT_EQ(r.out,
              "file: " + file +
                  "\n"
                  "version: 89a\n"
                  "logical screen: 4 x 3, flags 0x91, background 1, aspect 0\n"
                  "global color table: 4 entries\n"
                  "frames: 3\n"
                  "frame 1: 4 x 3 at 0, 0, interlaced: no, local color table: none, "
                  "transparent: 2, delay: 50, disposal: 1, extensions: loop graphic-control, "
                  "loop count: 3\n"
                  "frame 2: 4 x 3 at 1, 1, interlaced: yes, local color table: 2 entries, "
                  "transparent: none, delay: none, disposal: none, extensions: none\n"
                  "frame 3: no image, transparent: none, delay: none, disposal: none, "
                  "extensions: comment\n"
                  "warning: Image exceeds Logical Screen size\n");
}

TEST(GifCliTest, InfoJsonNamesEveryField) {
    TempDir dir;
    const std::string file = WriteGIF(dir, "anim.gif", Animation());
    const CliResult r = RunCommand({"info", file, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The flags byte appears both raw and taken apart: 145 is 0x91, with bit 7 giving
    // globalColorTable, bits 4 to 6 plus one giving colorResolution 2, and the clear bit 3 giving
    // sorted false. A value the frame does not have is null, while a missing local table is a
    // count of 0 and a missing image has zero sizes.
    EXPECT_EQ(
        r.out,
        "{\n"
        "  \"file\": " +
            JsonString(file) +
            ",\n"
            "  \"version\": \"89a\",\n"
            "  \"screen\": {\"width\": 4, \"height\": 3, \"flags\": 145, "
            "\"globalColorTable\": true, \"colorResolution\": 2, \"sorted\": false, "
            "\"background\": 1, \"aspect\": 0},\n"
            "  \"globalColors\": 4,\n"
            "  \"frames\": [\n"
            "    {\"index\": 1, \"hasImage\": true, \"left\": 0, \"top\": 0, \"width\": 4, "
            "\"height\": 3, \"interlaced\": false, \"localColors\": 0, \"transparentIndex\": 2, "
            "\"delay\": 50, \"disposal\": 1, \"extensions\": [\"loop\", \"graphic-control\"], "
            "\"loopCount\": 3},\n"
            "    {\"index\": 2, \"hasImage\": true, \"left\": 1, \"top\": 1, \"width\": 4, "
            "\"height\": 3, \"interlaced\": true, \"localColors\": 2, \"transparentIndex\": null, "
            "\"delay\": null, \"disposal\": null, \"extensions\": [], \"loopCount\": null},\n"
            "    {\"index\": 3, \"hasImage\": false, \"left\": 0, \"top\": 0, \"width\": 0, "
            "\"height\": 0, \"interlaced\": false, \"localColors\": 0, \"transparentIndex\": "
            "null, \"delay\": null, \"disposal\": null, \"extensions\": [\"comment\"], "
            "\"loopCount\": null}\n"
            "  ],\n"
            "  \"warnings\": [\"Image exceeds Logical Screen size\"]\n"
            "}\n");
}

TEST(GifCliTest, InfoJsonEscapesNamesAndOddVersions) {
    TempDir dir;
    // The six header bytes are the signature GIF and a three-byte version, here the digit 8, a
    // control character and a byte above ASCII. Reading must accept such a version for the JSON
    // escapes to be reached.
    Bytes bytes = Builder().Header("GIF8\x01\xE9").Screen(1, 1).Image(0, 0, 1, 1, 0, {0}).Trailer();
#ifdef _WIN32
    // Windows file names cannot hold quotes; the folders' backslashes are escaped there.
    const std::string file = WriteGIF(dir, "a name.gif", bytes);
    const std::string escapedName = "\\\\a name.gif\"";
#else
    const std::string file = WriteGIF(dir, "a \"quoted\" name.gif", bytes);
    const std::string escapedName = "/a \\\"quoted\\\" name.gif\"";
#endif
    // The option stands before the file here and after it in the test above; both orders must
    // work.
    const CliResult r = RunCommand({"info", "--json", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, testing::HasSubstr("\"file\": " + JsonString(file) + ",\n"));
    // This text is spelled out by hand, so a mistake in JsonString cannot hide the same mistake in
    // the program.
    EXPECT_THAT(r.out, testing::HasSubstr(escapedName));
    // The byte 0xE9 comes out as the code point with the same number, U+00E9, which keeps the JSON
    // valid whatever bytes the version holds.
    EXPECT_THAT(r.out, testing::HasSubstr("\"version\": \"8\\u0001\\u00E9\""));
}

TEST(GifCliTest, InfoFailuresAndUsage) {
    TempDir dir;
    const std::string bad = WriteGIF(dir, "bad.gif", Bytes(16, 'X'));
    // The usage cases name a file that would itself fail with status 1. Getting 2 shows that the
    // command line is judged before the file is read.
    const std::vector<CliCase> cases = {
        {"NotAGIF", {"info", bad}, 1, ErrorLine(bad, "Invalid GIF signature.")},
        {"NoFile", {"info"}, 2, "parcellon-cli: info needs a GIF file\n"},
        {"UnknownOption",
         {"info", bad, "--yaml"},
         2,
         "parcellon-cli: unknown option for info: --yaml\n"},
        {"FlagWithValue", {"info", bad, "--json=no"}, 2, "parcellon-cli: --json takes no value\n"},
        {"TwoFiles", {"info", bad, bad}, 2, "parcellon-cli: info takes one file: " + bad + "\n"},
        // After "--" a name that begins with "-" is the file.
        {"DashNameAfterTheEndOfOptions",
         {"info", "--", "-x.gif"},
         1,
         "parcellon-cli: Datei -x.gif kann nicht geöffnet werden.\n"},
    };
    // A failed command must leave standard output empty, so that a script reading it gets no
    // partial result.
    for (const CliCase& c : cases) EXPECT_TRUE(ExpectOutcome(c).out.empty()) << c.name;
    const CliResult missing = RunCommand({"info", dir.File("missing.gif")});
    EXPECT_EQ(missing.status, 1);
    // Just the name is checked here, not the wording around it.
    EXPECT_THAT(missing.err, testing::HasSubstr("missing.gif"));
}

TEST(GifCliTest, MaxPixelsCapsWhatInfoAndConvertRead) {
    TempDir dir;
    // Two images of 4 x 3 (the second takes the screen's size) and a frame without one.
    const std::string gif = WriteGIF(dir, "anim.gif", Animation());
    const std::string bmp = dir.File("out.bmp");
    const std::string bomb = SourcePath("tests/gif/decoding/crashers/bomb-one-frame.gif").string();
    // The numbers follow from 4 x 3 = 12 pixels an image. A cap of 11 refuses the first frame, 23
    // lets each frame pass but not their sum of 12 + 12 = 24, and 24 is just enough. The two
    // messages tell the frame check from the sum check. The value 1e6 shows that exponent notation
    // is not taken as a count.
    const std::vector<CliCase> cases = {
        {"InfoWithinTheCap", {"info", gif, "--max-pixels", "24"}, 0, ""},
        {"InfoFrameOverTheCap",
         {"info", gif, "--max-pixels=11"},
         1,
         ErrorLine(gif, "Frame exceeds the pixel limit.")},
        {"InfoFramesTogetherOverTheCap",
         {"info", "--max-pixels", "23", gif},
         1,
         ErrorLine(gif, "Image exceeds the pixel limit.")},
        {"ConvertFrameOverTheCap",
         {"convert", gif, bmp, "--max-pixels", "11"},
         1,
         ErrorLine(gif, "Frame exceeds the pixel limit.")},
        {"ConvertWithinTheCap", {"convert", gif, bmp, "--max-pixels", "24"}, 0, ""},
        // 35 bytes announcing 2.1 GB: refused by the default budget before anything is taken.
        {"InfoBombByDefault", {"info", bomb}, 1, ErrorLine(bomb, "Frame exceeds the pixel limit.")},
        {"ConvertBombByDefault",
         {"convert", bomb, dir.File("bomb.bmp")},
         1,
         ErrorLine(bomb, "Frame exceeds the pixel limit.")},
        {"Zero",
         {"info", gif, "--max-pixels", "0"},
         2,
         "parcellon-cli: --max-pixels must be a pixel count from 1 to 2147483647: 0\n"},
        {"NotANumber",
         {"convert", gif, bmp, "--max-pixels=1e6"},
         2,
         "parcellon-cli: --max-pixels must be a pixel count from 1 to 2147483647: 1e6\n"},
        {"NoValue",
         {"info", gif, "--max-pixels"},
         2,
         "parcellon-cli: --max-pixels needs a value\n"},
    };
    for (const CliCase& c : cases) (void)ExpectOutcome(c);
}

// The program itself in a child process whose address space the shell caps (ulimit -v), so
// that a frame within the pixel budget finds no memory for real.
TEST(GifCliTest, RunningOutOfMemoryPrintsThePlatformsMessage) {
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs a POSIX shell's ulimit, and the sanitizers reserve more address space "
                    "than any cap allows";
#else
    TempDir dir;
    // One frame of 2.1 GB, allowed by --max-pixels, in an address space of 256 MiB.
    const std::string bomb = SourcePath("tests/gif/decoding/crashers/bomb-one-frame.gif").string();
    // The largest value --max-pixels accepts keeps the budget from refusing the frame first, which
    // would give another message. The single quotes are for the shell, so the paths must not hold
    // one themselves.
    const std::vector<std::string> commands = {
        "info '" + bomb + "' --max-pixels 2147483647",
        "convert '" + bomb + "' '" + dir.File("out.bmp") + "' --max-pixels 2147483647",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // The limit is set in the shell that std::system starts, so the test process keeps its own
        // address space. ulimit -v counts in KiB: 262144 / 1024 = 256 MiB. The program's exit
        // status goes to a file, because the shell itself ends with the status of echo.
        const std::string shell = "ulimit -v 262144 && '" PARCELLON_CLI "' " + command + " 2>'" +
                                  dir.File("err") + "'; echo $? >'" + dir.File("status") + "'";
        // Tells just that the shell ran and wrote the status file; how the program ended is read
        // from that file next.
        ASSERT_EQ(std::system(shell.c_str()), 0);
        const std::vector<std::uint8_t> status = ReadFileBytes(dir.File("status"));
        EXPECT_EQ(std::string(status.begin(), status.end()), "1\n");
        const std::vector<std::uint8_t> err = ReadFileBytes(dir.File("err"));
        EXPECT_EQ(std::string(err.begin(), err.end()),
                  ErrorLine(bomb, "Zu wenig Arbeitsspeicher."));
        // Matters for the convert run: no empty or partial bitmap may be left behind when memory
        // runs out.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
    }
#endif
}

// Reads a converted file back and checks it holds the frame's indices and active colours.
void ExpectBitmapOfFrame(const std::string& bmp, TGIFSubImage& frame) {
    TBitmap bitmap;
    bitmap.LoadFromFile(bmp);
    // One byte a pixel is what lets the scan lines be compared directly with the frame's indices
    // below.
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    // ASSERT, since the loops below read rows and columns by the frame's size and would run past a
    // smaller bitmap.
    ASSERT_EQ(bitmap.Width(), frame.FrameWidth());
    ASSERT_EQ(bitmap.Height(), frame.FrameHeight());
    const TGIFColorMap& colors = frame.ActiveColors();
    // The bitmap's table may be longer than the frame's; entries beyond the frame's count are not
    // compared.
    ASSERT_GE(static_cast<std::int32_t>(bitmap.ColorTable().size()), colors.EntryCount());
    for (std::int32_t i = 0; i < colors.EntryCount(); ++i) {
        const TGIFColor& c = colors.Entries()[i];
        const TPaletteEntry& e = bitmap.ColorTable()[static_cast<std::size_t>(i)];
        // As int the components print as numbers in a failure. The extra parentheses keep the
        // commas in the braces from splitting the macro's arguments.
        EXPECT_EQ((std::vector<int>{e.peRed, e.peGreen, e.peBlue}),
                  (std::vector<int>{c.Red, c.Green, c.Blue}));
    }
    for (std::int32_t y = 0; y < frame.FrameHeight(); ++y) {
        const auto width = static_cast<std::size_t>(frame.FrameWidth());
        // The indices lie row after row without padding: with a width of 4, row 2 starts at index
        // 8.
        const std::uint8_t* want = frame.PixelIndices() + static_cast<std::size_t>(y) * width;
        // Takes width bytes from the scan line, which leaves out any padding at the end of a
        // bitmap row.
        EXPECT_EQ(Bytes(bitmap.ScanLine(y), bitmap.ScanLine(y) + width), Bytes(want, want + width))
            << "row " << y;
    }
}

TEST(GifCliTest, ConvertWritesTheChosenFrameAsAnIndexedBitmap) {
    TempDir dir;
    const std::string gif = WriteGIF(dir, "anim.gif", Animation());
    // The same file loaded straight through the library is the reference for the converted
    // bitmaps.
    TGIFImage image;
    image.LoadFromFile(gif);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // Counts from 0 for FrameAt, whereas --frame counts from 1, so option value 2 goes with 1
        // here.
        std::int32_t frame;
    };
    const std::vector<Case> cases = {
        {"DefaultFirst", {}, 0},
        {"SecondWithLocalTable", {"--frame", "2"}, 1},
        {"InlineValue", {"--frame=1"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes a file of its own, so a bitmap left by an earlier case cannot make a
        // later one pass.
        const std::string bmp = dir.File(std::string(c.name) + ".bmp");
        std::vector<std::string> args{"convert", gif, bmp};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCommand(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, bmp + "\n");
        ExpectBitmapOfFrame(bmp, *image.Frames().FrameAt(c.frame));
    }
}

TEST(GifCliTest, ConvertSharedInterlacedFile) {
    TempDir dir;
    const std::string gif = TestDataPath("gif/hippopotamus.interlaced.gif").string();
    const std::string bmp = dir.File("hippo.bmp");
    ASSERT_EQ(RunCommand({"convert", gif, bmp}).status, 0);
    TGIFImage image;
    image.LoadFromFile(gif);
    // Without --frame the first frame is converted, hence index 0.
    ExpectBitmapOfFrame(bmp, *image.Frames().FrameAt(0));
}

TEST(GifCliTest, ConvertFailuresLeaveAnExistingOutputAlone) {
    TempDir dir;
    const std::string gif = WriteGIF(dir, "anim.gif", Animation());
    const std::string bad = WriteGIF(dir, "bad.gif", Bytes(16, 'X'));
    const std::string out = dir.File("out.bmp");
    // Animation has three frames, the last without an image. So 4 is out of range and 3 exists but
    // has nothing to convert, and each has its own message.
    const std::vector<CliCase> cases = {
        {"NoSuchFrame",
         {"convert", gif, out, "--frame", "4"},
         1,
         ErrorLine(gif, "there is no frame 4 (the file has 3)")},
        {"FrameWithoutImage",
         {"convert", gif, out, "--frame", "3"},
         1,
         ErrorLine(gif, "frame 3 has no image.")},
        {"NotAGIF", {"convert", bad, out}, 1, ErrorLine(bad, "Invalid GIF signature.")},
        {"FrameZero",
         {"convert", gif, out, "--frame", "0"},
         2,
         "parcellon-cli: --frame must be a frame number from 1 on: 0\n"},
        {"FrameNotANumber",
         {"convert", gif, out, "--frame=two"},
         2,
         "parcellon-cli: --frame must be a frame number from 1 on: two\n"},
        {"FrameWithoutValue",
         {"convert", gif, out, "--frame"},
         2,
         "parcellon-cli: --frame needs a value\n"},
        {"UnknownOption",
         {"convert", gif, out, "--reduction", "x"},
         2,
         "parcellon-cli: unknown option for convert: --reduction\n"},
    };
    for (const CliCase& c : cases) {
        // Written afresh for each case, so that one case damaging the file does not make the
        // following ones fail too.
        WriteFileBytes(out, {'k', 'e', 'e', 'p'});
        (void)ExpectOutcome(c);
        EXPECT_EQ(ReadFileBytes(out), (Bytes{'k', 'e', 'e', 'p'})) << c.name;
    }
}

// Every option that takes no value refuses one given with "=", before anything is read or
// written; --optimize=best is the one value --optimize has.
TEST(GifCliTest, FlagsGivenAValueAreUsageErrors) {
    TempDir dir;
    const std::string gif = WriteGIF(dir, "anim.gif", Animation());
    const std::string out = dir.File("out.gif");
    // An equals sign with nothing after it still counts as a value given, for --json as for
    // --optimize. The two spaces in the message for the empty level are the empty name between its
    // separators. The cap of 100 in the last case leaves room for the animation's 24 pixels.
    const std::vector<CliCase> cases = {
        {"InfoJson", {"info", gif, "--json=no"}, 2, "parcellon-cli: --json takes no value\n"},
        {"InfoJsonEmpty", {"info", gif, "--json="}, 2, "parcellon-cli: --json takes no value\n"},
        {"CutHelp", {"cut", "--help=yes"}, 2, "parcellon-cli: --help takes no value\n"},
        {"OptimizeUnknownLevel",
         {"convert", gif, out, "--optimize=fast"},
         2,
         "parcellon-cli: unknown --optimize level: fast (only best)\n"},
        {"OptimizeEmptyLevel",
         {"convert", gif, out, "--optimize="},
         2,
         "parcellon-cli: unknown --optimize level:  (only best)\n"},
        {"OptimizeBest", {"convert", gif, out, "--optimize=best"}, 0, ""},
        {"OptimizeBestAfterValueOption",
         {"convert", gif, out, "--max-pixels=100", "--optimize=best"},
         0,
         ""},
    };
    for (const CliCase& c : cases) {
        // A successful case leaves its output behind, which would spoil the check below for the
        // next one. Removing a file that is not there is no error.
        std::filesystem::remove(out);
        const CliResult r = ExpectOutcome(c);
        // The output must exist exactly when the command succeeded; info and cut stand here just
        // with failing command lines, so the rule fits them too.
        EXPECT_EQ(std::filesystem::exists(out), c.status == 0) << c.name;
        if (c.status == 2) {
            EXPECT_THAT(r.err, testing::HasSubstr("usage:")) << c.name;
        }
    }
}

}  // namespace
