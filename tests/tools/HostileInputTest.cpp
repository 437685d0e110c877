// parcellon-cli against hostile inputs and folders: names that hold pipes, devices, sockets or
// planted links, pictures too large for a GIF section, output that cannot be written, and file
// names with control characters. Every case ends at once, with one line per error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include "platform/graphics/Bitmap.h"
#include "platform/io/FileNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/tools/RunCommand.h"
#include "tools/cli/CliCommon.h"

namespace {

namespace fs = std::filesystem;

std::string WritePicture(const TempDir& dir, const std::string& name, std::int32_t width,
                         std::int32_t height, TPixelFormat format = TPixelFormat::pf24bit) {
    TBitmap picture(width, height, format);
    const std::string fileName = dir.File(name);
    picture.SaveToFile(fileName);
    return fileName;
}

std::string CopySharedGif(const TempDir& dir, const std::string& shared, const std::string& name) {
    const std::string fileName = dir.File(name);
    fs::copy_file(TestDataPath("gif/" + shared), PathFromUtf8(fileName));
    return fileName;
}

std::vector<std::string> FilesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        names.push_back(Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// Sections no GIF file can hold are found before anything is written: no half cut, and the
// GIF file of an earlier run stays as it was beside no new bitmap.
TEST(HostileSectionTest, ASectionNoGifCanHoldWritesNothing) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::vector<std::string> extra;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"WiderThanAGif",
         65536,
         2,
         {"--grid", "1x1"},
         "Section a (65536 x 2 pixels) is larger than a GIF file can hold, 65535 pixels a side."},
        {"TallerThanAGif",
         2,
         65536,
         {"--grid", "1x1"},
         "Section a (2 x 65536 pixels) is larger than a GIF file can hold, 65535 pixels a side."},
        // The later sections are as wide: the first one already stops the cut.
        {"EverySectionTooWide",
         140000,
         6,
         {"--grid", "1x2"},
         "Section a (140000 x 23 pixels) is larger than a GIF file can hold, 65535 pixels a "
         "side."},
        // Sections narrower than their overlap reach beyond the picture, so a section can
        // exceed a budget the picture keeps.
        {"OverTheBudget",
         10,
         10,
         {"--grid", "2x2", "--max-pixels", "100"},
         "Section a (25 x 25 pixels) exceeds the pixel limit of 100 pixels."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // One bit a pixel keeps the pictures small.
        const std::string picture =
            WritePicture(dir, "wide.bmp", c.width, c.height, TPixelFormat::pf1bit);
        WriteFileBytes(dir.File("wide_a.gif"), {'o', 'l', 'd'});
        std::vector<std::string> args{"cut", picture};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult result = RunCommand(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "parcellon-cli: " + picture + ": " + c.message + "\n");
        EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"wide.bmp", "wide_a.gif"}));
        EXPECT_EQ(ReadFileBytes(dir.File("wide_a.gif")),
                  (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    }
}

// The pixel budget of cut holds for the picture read, for every format, before decoding.
TEST(HostileSectionTest, MaxPixelsRefusesALargerPictureBeforeReadingIt) {
    TempDir dir;
    const std::string bitmap = WritePicture(dir, "photo.bmp", 100, 100);
    const std::string gif = CopySharedGif(dir, "hat.gif", "hat.gif");
    for (const std::string& picture : {bitmap, gif}) {
        SCOPED_TRACE(picture);
        const CliResult result = RunCommand({"cut", picture, "--max-pixels", "99"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, ErrorLine(picture, "Frame exceeds the pixel limit."));
    }
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"hat.gif", "photo.bmp"}));
    const CliResult bad = RunCommand({"cut", bitmap, "--max-pixels", "0"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, testing::StartsWith("parcellon-cli: --max-pixels must be a pixel count"));
}

// A stream that takes nothing: standard output on a full disk or a closed pipe.
class FullBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Output that is lost is a failure, whatever command printed it.
TEST(HostileOutputTest, LostStandardOutputFailsEveryCommand) {
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 40, 40);
    const std::string gif = CopySharedGif(dir, "hat.gif", "hat.gif");
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"Info", {"info", gif}},
        {"InfoJson", {"info", gif, "--json"}},
        {"Cut", {"cut", picture, "--grid", "1x1"}},
        {"ConvertToGif", {"convert", picture, dir.File("out.gif")}},
        {"ConvertToBmp", {"convert", gif, dir.File("out.bmp")}},
        {"Frames", {"frames", gif, dir.File("frames")}},
        {"Help", {"--help"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullBuffer full;
        std::ostream out(&full);
        std::ostringstream err;
        cli::TConsole console{out, err, false};
        EXPECT_EQ(cli::RunCli(c.args, console), 1);
        EXPECT_EQ(err.str(), "parcellon-cli: standard output: Stream-Write-Fehler.\n");
    }
}

// Control characters in a name are printed escaped, so each path and each error is one line.
TEST(HostileOutputTest, NamesWithControlCharactersStayOnOneLine) {
    EXPECT_EQ(cli::OneLine("a\nb\tc\rd\x01\x7f"
                           "e\\f"),
              "a\\nb\\tc\\rd\\x01\\x7fe\\f");
    EXPECT_EQ(cli::OneLine("Bäume"), "Bäume");
#ifndef _WIN32
    TempDir dir;
    const std::string picture = WritePicture(dir, "two\nlines.bmp", 40, 40);
    const CliResult cut = RunCommand({"cut", picture, "--grid", "1x1"});
    EXPECT_EQ(cut.status, 0) << cut.err;
    const std::string shown = cli::OneLine(Utf8FromPath(dir.Path())) + "/two\\nlines_a.";
    EXPECT_EQ(cut.out, shown + "bmp\n" + shown + "gif\n");
    const std::string missing = dir.File("tab\there.bmp");
    const CliResult open = RunCommand({"cut", missing});
    EXPECT_EQ(open.err, "parcellon-cli: Datei " + cli::OneLine(Utf8FromPath(dir.Path())) +
                            "/tab\\there.bmp kann nicht geöffnet werden.\n");
    const CliResult frames =
        RunCommand({"frames", CopySharedGif(dir, "hat.gif", "hat.gif"), picture + "/x"});
    EXPECT_EQ(frames.err,
              "parcellon-cli: " + cli::OneLine(picture) + "/x: cannot make the folder.\n");
#endif
}

#ifndef _WIN32
// Something other than a plain file where a command reads or derives a name: refused at once
// (a pipe without a writer or reader would block forever), and nothing written.
TEST(HostileFolderTest, PipesDevicesAndSocketsAreRefusedAtOnce) {
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 40, 40);
    const std::string gif = CopySharedGif(dir, "hat.gif", "hat.gif");
    const std::string fifo = dir.File("pipe.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.File("photo_a.bmp").c_str(), 0600), 0);
    fs::create_directory(dir.Path() / "frames");
    ASSERT_EQ(::mkfifo(dir.File("frames/hat_001.bmp").c_str(), 0600), 0);
    const std::string gifFifo = dir.File("pipe.gif");
    ASSERT_EQ(::mkfifo(gifFifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"CutOutputIsAPipe",
         {"cut", picture},
         "parcellon-cli: Datei " + dir.File("photo_a.bmp") + " kann nicht erstellt werden.\n"},
        {"CutPictureIsAPipe",
         {"cut", fifo},
         "parcellon-cli: Datei " + fifo + " kann nicht geöffnet werden.\n"},
        {"CutPictureIsADevice",
         {"cut", "/dev/zero"},
         "parcellon-cli: Datei /dev/zero kann nicht geöffnet werden.\n"},
        {"InfoOfAPipe",
         {"info", gifFifo},
         "parcellon-cli: Datei " + gifFifo + " kann nicht geöffnet werden.\n"},
        {"ConvertFromAPipe",
         {"convert", fifo, dir.File("out.gif")},
         "parcellon-cli: Datei " + fifo + " kann nicht geöffnet werden.\n"},
        {"FramesOfAPipe",
         {"frames", gifFifo, dir.File("frames")},
         "parcellon-cli: Datei " + gifFifo + " kann nicht geöffnet werden.\n"},
        {"FramesOutputIsAPipe",
         {"frames", gif, dir.File("frames")},
         "parcellon-cli: Datei " + dir.File("frames/hat_001.bmp") +
             " kann nicht erstellt werden.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCommand(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_TRUE(fs::is_fifo(dir.Path() / "photo_a.bmp"));
    EXPECT_FALSE(fs::exists(dir.Path() / "photo_a.gif"));
    EXPECT_FALSE(fs::exists(dir.Path() / "out.gif"));
    EXPECT_TRUE(fs::is_fifo(dir.Path() / "frames" / "hat_001.bmp"));
}

// convert's OUTPUT is the user's choice: a pipe to another program is written to as before.
TEST(HostileFolderTest, ConvertStillWritesToAPipeTheUserNamed) {
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 40, 40);
    const std::string fifo = dir.File("out.gif");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is open first, so nothing written is lost; a small GIF fits the pipe.
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    const CliResult result = RunCommand({"convert", picture, fifo});
    std::vector<char> received(1 << 16);
    const ssize_t got = ::read(readEnd, received.data(), received.size());
    ::close(readEnd);
    received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_GE(received.size(), 6u);
    EXPECT_EQ(std::string(received.begin(), received.begin() + 4), "GIF8");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A link planted at a derived name is replaced itself; the file it points to stays untouched.
// A link the user names as convert's OUTPUT is still written through.
TEST(HostileFolderTest, APlantedLinkIsReplacedAndItsTargetKept) {
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 40, 40);
    const std::string gif = CopySharedGif(dir, "hat.gif", "hat.gif");
    const std::string secret = dir.File("authorized_keys");
    WriteFileBytes(secret, {'k', 'e', 'y'});
    fs::create_directory(dir.Path() / "frames");
    struct Case {
        const char* name;
        std::string link;
        std::vector<std::string> args;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"Cut", dir.File("photo_a.gif"), {"cut", picture, "--grid", "1x1"}, false},
        {"Frames", dir.File("frames/hat_001.bmp"), {"frames", gif, dir.File("frames")}, false},
        {"ConvertOutput",
         dir.File("chosen.gif"),
         {"convert", picture, dir.File("chosen.gif")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(secret, {'k', 'e', 'y'});
        fs::create_symlink(secret, PathFromUtf8(c.link));
        const CliResult result = RunCommand(c.args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(PathFromUtf8(c.link))), c.followed);
        if (c.followed)
            EXPECT_NE(ReadFileBytes(secret), (std::vector<std::uint8_t>{'k', 'e', 'y'}));
        else
            EXPECT_EQ(ReadFileBytes(secret), (std::vector<std::uint8_t>{'k', 'e', 'y'}));
    }
}

// Root is refused read-only files too: the file's bits decide, not what root may do.
TEST(HostileFolderTest, AReadOnlySectionIsNotReplacedByAnyone) {
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 40, 40);
    WriteFileBytes(dir.File("photo_a.bmp"), {'o', 'l', 'd'});
    fs::permissions(dir.Path() / "photo_a.bmp", fs::perms::owner_read, fs::perm_options::replace);
    const CliResult result = RunCommand({"cut", picture, "--grid", "1x1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "parcellon-cli: Datei " + dir.File("photo_a.bmp") + " kann nicht erstellt werden.\n");
    EXPECT_EQ(ReadFileBytes(dir.File("photo_a.bmp")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// A disk that fills while frames writes (here the file size limit): the message names the file
// as every failed write does, and the frame's file is not left half written.
TEST(HostileOutputTest, FramesOnAFullDiskNamesTheFile) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string gif = CopySharedGif(dir, "animated-red-blue.gif", "anim.gif");
    const std::string folder = dir.File("frames");
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small{};
            small.rlim_cur = 100;
            small.rlim_max = 100;
            ::setrlimit(RLIMIT_FSIZE, &small);
            const CliResult result = RunCommand({"frames", gif, folder});
            std::cerr << result.err;
            std::exit(result.status);
        },
        testing::ExitedWithCode(1),
        "^parcellon-cli: " + folder + "/anim_001\\.bmp: Stream-Write-Fehler\\.\n$");
    EXPECT_TRUE(fs::is_empty(PathFromUtf8(folder)));
}
#endif

}  // namespace
