// Tests of parcellon-cli cut, driven through RunCli with string streams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cutter/SectionLayout.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/FileNames.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/tools/RunCommand.h"
#include "tools/cli/CliCommon.h"
#include "tools/cli/CommandHelp.h"

namespace {

// A 24-bit picture of the size whose pixels say where they are.
std::string WritePicture(const TempDir& dir, const std::string& name, std::int32_t width,
                         std::int32_t height) {
    TBitmap picture(width, height, TPixelFormat::pf24bit);
    // Red and green hold the low byte of x and y. Heights here stay below 256, but the 320 wide
    // picture wraps: x = 300 gives red 44, the same as x = 44. A section shifted sideways by less
    // than 256 pixels therefore still shows a different colour.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            picture.SetPixelColor(
                x, y,
                RGBColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                         static_cast<std::uint8_t>(x ^ y)));
    const std::string fileName = dir.File(name);
    picture.SaveToFile(fileName);
    return fileName;
}

// Each bitmap file name followed by its GIF twin: the order cut writes them in.
std::vector<std::string> WithGifs(const std::vector<std::string>& bitmapFileNames) {
    std::vector<std::string> names;
    for (const std::string& name : bitmapFileNames) {
        names.push_back(name);
        // Cutting three characters keeps the dot, so photo_a.bmp becomes photo_a.gif. Names passed
        // in must end in a three-letter extension.
        names.push_back(name.substr(0, name.size() - 3) + "gif");
    }
    return names;
}

// The last line gets its newline too, as the command's whole output is compared as one string; an
// empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// No option is given, so this pins the default grid of two columns by three rows. Letters run row
// by row: a and b on top, c and d in the middle, e and f at the bottom.
TEST(CutCommandTest, CutsTheWholePictureIntoSixSectionsByDefault) {
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 120, 90);
    const CliResult result = RunCommand({"cut", picture});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, Lines(WithGifs({dir.File("photo_a.bmp"), dir.File("photo_b.bmp"),
                                          dir.File("photo_c.bmp"), dir.File("photo_d.bmp"),
                                          dir.File("photo_e.bmp"), dir.File("photo_f.bmp")})));
    // 120 x 90 in 2 x 3: sections 80 wide, 50 / 70 / 50 high.
    TBitmap middle;
    middle.LoadFromFile(dir.File("photo_d.bmp"));
    // Each section is its grid cell plus 20 pixels on every side that faces a neighbour. Cells are
    // 60 x 30 here, so the width is 60 + 20 = 80, and the middle row, with neighbours above and
    // below, is 20 + 30 + 20 = 70 high.
    EXPECT_EQ(middle.Width(), 80);
    EXPECT_EQ(middle.Height(), 70);
    TBitmap source;
    source.LoadFromFile(picture);
    // The cell of section d starts at (60, 30); its overlap of 20 to the left and upwards moves
    // the first pixel to (40, 10).
    EXPECT_EQ(middle.GetPixelColor(0, 0), source.GetPixelColor(40, 10));
}

TEST(CutCommandTest, GridAndRectSelectTheSections) {
    // files and sources run in parallel: sources[k] is the part of the picture that files[k] must
    // show, so both lists need the same length and the order in which cut names its sections.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> files;
        std::vector<TRect> sources;
        bool optionsFirst = false;
    };
    // The grid is given as columns x rows. For 2x2 on 320 x 220 the cells are 160 x 110, and 20
    // pixels of overlap give columns 0..180 and 140..320 and rows 0..130 and 90..220. With --rect
    // the cells are counted from the selection's corner: 200 rows from 5 on split at 105, giving
    // 5..125 and 85..205.
    const Case cases[] = {
        {"OneByTwoOn300x200",
         {"--grid", "1x2", "--rect", "10,5,310,205"},
         {"photo_a.bmp", "photo_b.bmp"},
         {Rect(10, 5, 310, 125), Rect(10, 85, 310, 205)}},
        {"EqualsSignForms",
         {"--grid=1x1", "--rect=3,4,50,60"},
         {"photo_a.bmp"},
         {Rect(3, 4, 50, 60)}},
        {"TwoByTwoWholePicture",
         {"--grid", "2x2"},
         {"photo_a.bmp", "photo_b.bmp", "photo_c.bmp", "photo_d.bmp"},
         {Rect(0, 0, 180, 130), Rect(140, 0, 320, 130), Rect(0, 90, 180, 220),
          Rect(140, 90, 320, 220)}},
        {"OptionsBeforeThePicture",
         {"--grid", "1x1"},
         {"photo_a.bmp"},
         {Rect(0, 0, 320, 220)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case: the cases share the names photo_a.bmp and so on, and a
        // section left by an earlier case could otherwise hide one that was not written.
        TempDir dir;
        const std::string picture = WritePicture(dir, "photo.bmp", 320, 220);
        std::vector<std::string> args{"cut"};
        if (c.optionsFirst) {
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(picture);
        } else {
            args.push_back(picture);
            args.insert(args.end(), c.options.begin(), c.options.end());
        }
        const CliResult result = RunCommand(args);
        // Fatal, because the loop below loads the section files and would only add follow-on
        // errors if the cut had failed.
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> expected;
        for (const std::string& file : c.files) expected.push_back(dir.File(file));
        EXPECT_EQ(result.out, Lines(WithGifs(expected)));
        TBitmap source;
        source.LoadFromFile(picture);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            TBitmap section;
            section.LoadFromFile(expected[k]);
            // The sizes are checked fatally before the pixels, since the next check addresses the
            // last pixel through the section's own width and height.
            ASSERT_EQ(section.Width(), c.sources[k].Width());
            ASSERT_EQ(section.Height(), c.sources[k].Height());
            // Right and Bottom are exclusive: for Rect(10, 85, 310, 205) the last pixel is (309,
            // 204). Matching two opposite corners along with the size fixes the position of the
            // section in the picture.
            EXPECT_EQ(section.GetPixelColor(section.Width() - 1, section.Height() - 1),
                      source.GetPixelColor(c.sources[k].Right - 1, c.sources[k].Bottom - 1));
            EXPECT_EQ(section.GetPixelColor(0, 0),
                      source.GetPixelColor(c.sources[k].Left, c.sources[k].Top));
        }
    }
}

// Names are UTF-8 strings up to the file system's edge: a picture in a folder and of a name
// outside ASCII is cut into files whose names on disk are those characters (not their bytes
// read in some code page), and the printed paths are UTF-8 again.
TEST(CutCommandTest, NonAsciiPicturePathsKeepTheirCharacters) {
    TempDir dir;
    std::filesystem::create_directory(PathFromUtf8(dir.File("Wälder")));
    const std::string folder = dir.File("Wälder");
    // Folder and name are joined as paths and turned back into UTF-8, so the separator is the one
    // the platform's path type uses. inFolder builds the expected names in the same way, which
    // lets them be compared with the output as plain strings.
    const std::string picture = Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8("Bäume_01.bmp"));
    WriteFileBytes(PathFromUtf8(picture), ReadFileBytes(SourcePath("samples/tiles-8bit.bmp")));
    const auto inFolder = [&](const std::string& name) {
        return Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(name));
    };
    const CliResult result = RunCommand({"cut", picture, "--grid", "1x2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              Lines(WithGifs({inFolder("Bäume_01_a.bmp"), inFolder("Bäume_01_b.bmp")})));
    std::vector<std::string> names;
    // The names are read back from the directory itself, not looked up by the expected name, so a
    // wrongly converted name would show up here. The iteration order is unspecified, hence the
    // unordered match, which also rejects extra files.
    for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder)))
        names.push_back(Utf8FromPath(entry.path().filename()));
    EXPECT_THAT(names,
                testing::UnorderedElementsAre("Bäume_01.bmp", "Bäume_01_a.bmp", "Bäume_01_a.gif",
                                              "Bäume_01_b.bmp", "Bäume_01_b.gif"));
    TBitmap section;
    section.LoadFromFile(inFolder("Bäume_01_b.bmp"));
    EXPECT_GT(section.Width(), 0);
}

TEST(CutCommandTest, BadCommandLinesAreUsageErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after "cut PICTURE" unless noPicture
        bool noPicture;
    };
    // Only the exit status, the message's prefix and the usage text are checked for these, not the
    // wording. 99999999999 lies beyond the 32-bit maximum of 2147483647 and must be refused, not
    // wrapped to a smaller number. Reversed edges belong here; equal edges, an empty selection,
    // are in the next test.
    const Case cases[] = {
        {"NoPicture", {}, true},
        {"OnlyOptions", {"--grid", "2x2"}, true},
        {"UnknownGrid", {"--grid", "3x3"}, false},
        {"GridRowsFirst", {"--grid", "3x2"}, false},
        {"GridWithoutValue", {"--grid"}, false},
        {"RectWithThreeNumbers", {"--rect", "1,2,3"}, false},
        {"RectWithFiveNumbers", {"--rect", "1,2,3,4,5"}, false},
        {"RectNotNumbers", {"--rect", "a,b,c,d"}, false},
        {"RectEmptyField", {"--rect", "1,,3,4"}, false},
        {"RectTrailingJunk", {"--rect", "1,2,3,4x"}, false},
        {"RectPastInt32", {"--rect", "0,0,99999999999,10"}, false},
        {"RectRightBeforeLeft", {"--rect", "50,0,49,10"}, false},
        {"RectBottomBeforeTop", {"--rect", "0,50,10,49"}, false},
        {"UnknownOption", {"--zoom", "2"}, false},
        {"JobsZero", {"--jobs", "0"}, false},
        {"JobsNotANumber", {"--jobs", "many"}, false},
        {"JobsWithoutValue", {"--jobs"}, false},
        {"OutWithoutValue", {"--out"}, false},
        {"OutEmpty", {"--out="}, false},
    };
    // One folder serves all cases, because none of them may write; the count after the loop would
    // catch a file left by any one of them.
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 40, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"cut"};
        if (!c.noPicture) args.push_back(picture);
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = RunCommand(args);
        // Status 2 marks a mistake in the command line; a picture that cannot be read or a section
        // that cannot be written gives 1, as the failure tests below expect.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err, testing::StartsWith("parcellon-cli: "));
        EXPECT_THAT(result.err, testing::HasSubstr(cli::UsageText()));
    }
    // Counts the directory's entries; the one expected is photo.bmp itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "a usage error writes nothing";
}

// A selection must be a non-empty part of the picture; the message names the picture's size.
TEST(CutCommandTest, RectOutsideThePictureOrEmptyIsAUsageError) {
    struct Case {
        const char* name;
        const char* rect;
    };
    // The last two cases guard the arithmetic: from -2147483648 to 2147483647 the width is
    // 4294967295, which does not fit in 32 signed bits, so a check based on right minus left could
    // overflow.
    const Case cases[] = {
        {"Empty", "5,5,5,9"},
        {"NoRows", "0,7,40,7"},
        {"RightPastTheEdge", "0,0,41,40"},
        {"BottomPastTheEdge", "0,0,40,41"},
        {"NegativeLeft", "-1,0,40,40"},
        {"NegativeTop", "0,-5,10,10"},
        {"WhollyOutside", "100,100,200,200"},
        {"Huge", "0,0,36000,54000"},
        {"BothEndsOfInt32", "-2147483648,0,2147483647,10"},
        {"NearInt32Max", "2147483000,2147483000,2147483647,2147483647"},
    };
    TempDir dir;
    // Width and height differ, so a message that swapped them would fail the comparison.
    const std::string picture = WritePicture(dir, "photo.bmp", 40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCommand({"cut", picture, "--rect", c.rect});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // The selection must appear in the message exactly as it was typed, which is why the cases
        // hold it as text.
        EXPECT_EQ(result.err, std::string("parcellon-cli: --rect ") + c.rect +
                                  " must be non-empty and lie within the picture (40 x 30)\n" +
                                  cli::UsageText());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "a refused selection writes nothing";
}

// The whole picture and a selection touching all four edges are fine.
TEST(CutCommandTest, RectUpToThePicturesEdgesIsCut) {
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 40, 30);
    // Exclusive edges may equal the picture's size: 40 and 30 are accepted here, while a right
    // edge of 41 is refused above.
    const CliResult result = RunCommand({"cut", picture, "--grid", "1x1", "--rect", "0,0,40,30"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, Lines(WithGifs({dir.File("photo_a.bmp")})));
}

TEST(CutCommandTest, DoubleDashEndsTheOptions) {
    TempDir dir;
    WritePicture(dir, "-photo.bmp", 40, 40);
    // The picture is named relative to the folder, so it really begins with "-".
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process, which the command shares with the tests.
    // It is put back right after the run, so that later tests do not resolve their relative names
    // in this folder.
    std::filesystem::current_path(dir.Path());
    const CliResult result = RunCommand({"cut", "--grid", "1x1", "--", "-photo.bmp"});
    std::filesystem::current_path(before);
    EXPECT_EQ(result.status, 0) << result.err;
    // Output names keep the form of the picture's argument: a name without a folder gives names
    // without one. The single section shows that the --grid before the double dash still counted.
    EXPECT_EQ(result.out, "-photo_a.bmp\n-photo_a.gif\n");
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "-photo_a.bmp"));
}

TEST(CutCommandTest, HelpPrintsTheCommandsHelp) {
    const CliResult result = RunCommand({"cut", "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, cli::CommandHelpText(*cli::FindCommandHelp("cut")));
    EXPECT_EQ(result.err, "");
}

TEST(CutCommandTest, FailuresShowTheErrorBoxText) {
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 40, 40);
    const std::string missing = dir.File("missing.bmp");
    // The picture's class comes from its extension: GIF bytes named .bmp meet the bitmap reader.
    const std::string notBitmap = dir.File("picture.bmp");
    WriteFileBytes(notBitmap, ReadFileBytes(TestDataPath("gif/pjw-thumbnail.gif")));
    const std::string empty = dir.File("empty.bmp");
    WriteFileBytes(empty, {});
    std::filesystem::create_directory(dir.Path() / "folder.bmp");
    // err is a std::string because the expected messages contain paths in the temporary folder,
    // known only at run time.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    // Each message is compared whole and without the usage text, as these command lines are well
    // formed. For the file named --grid, status 1 instead of 2 shows that it was taken as a
    // picture; no such file may exist in the working directory.
    const Case cases[] = {
        {"MissingPicture",
         {"cut", missing},
         "parcellon-cli: Datei " + missing + " kann nicht geöffnet werden.\n"},
        {"NotABitmap", {"cut", notBitmap}, ErrorLine(notBitmap, "Bitmap ist ungültig.")},
        {"FolderAsPicture",
         {"cut", dir.File("folder.bmp")},
         "parcellon-cli: Datei " + dir.File("folder.bmp") + " kann nicht geöffnet werden.\n"},
        // A zero-byte bitmap file opens as a picture of 0 x 0 pixels.
        {"EmptyPicture",
         {"cut", empty},
         "parcellon-cli: " + empty + ": the picture is empty, there is nothing to cut.\n"},
        {"EmptyPictureWithRect",
         {"cut", empty, "--rect", "0,0,1,1"},
         "parcellon-cli: " + empty + ": the picture is empty, there is nothing to cut.\n"},
        // After "--" an option's name is a file name.
        {"OptionNameAsPicture",
         {"cut", "--", "--grid"},
         "parcellon-cli: Datei --grid kann nicht geöffnet werden.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCommand(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "photo_a.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "empty_a.bmp"));
}

// The system's full device behind a section's name: the link is the cut's to replace, so the
// section takes its place and the device is never written to.
TEST(CutCommandTest, APlantedLinkIsReplacedNotWrittenThrough) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 100, 100);
    std::error_code ec;
    // The error_code overload reports failure without throwing, so a system that refuses links
    // skips the test.
    std::filesystem::create_symlink("/dev/full", dir.Path() / "photo_b.bmp", ec);
    if (ec) GTEST_SKIP() << "no links here";
    const CliResult result = RunCommand({"cut", picture, "--grid", "2x2"});
    // Every write to /dev/full fails for lack of space, so writing through the link would end in
    // an error instead of status 0.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // symlink_status looks at the entry itself; status would follow a remaining link and describe
    // the device.
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(dir.Path() / "photo_b.bmp")));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(CutCommandTest, WriteFailureListsTheFilesWrittenBefore) {
    TempDir dir;
    const std::string picture = WritePicture(dir, "photo.bmp", 100, 100);
    // A folder occupies the name of the third section, so creating that file fails after a and b
    // are complete.
    std::filesystem::create_directory(dir.Path() / "photo_c.bmp");
    const CliResult result = RunCommand({"cut", picture});
    EXPECT_EQ(result.status, 1);
    // The four files finished before the failure are still listed on the output, while the error
    // goes to err alone.
    EXPECT_EQ(result.out, Lines(WithGifs({dir.File("photo_a.bmp"), dir.File("photo_b.bmp")})));
    EXPECT_EQ(result.err,
              "parcellon-cli: Datei " + dir.File("photo_c.bmp") + " kann nicht erstellt werden.\n");
    // The cut stops at the first failure: d, next in order, is not attempted.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "photo_d.bmp"));
}

}  // namespace
