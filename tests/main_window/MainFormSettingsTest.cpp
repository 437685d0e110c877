// Tests of the main window: the settings: geometry, recent files, damaged values and the
// configuration file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/main_window/MainFormTestSupport.h"

namespace {

using namespace formtest;
using testing::ElementsAre;
using testing::IsEmpty;

// Strings stored before the window starts come back as its geometry and its recent list. Slots
// with no stored path stay empty and their menu items stay hidden.
TEST_F(MainFormTest, SettingsGiveGeometryAndRecentFiles) {
    FStore->WriteString("Tilbrook", "WindowLeft", "30");
    FStore->WriteString("Tilbrook", "WindowTop", "40");
    FStore->WriteString("Tilbrook", "WindowWidth", "700");
    FStore->WriteString("Tilbrook", "WindowHeight", "500");
    FStore->WriteString("Tilbrook", "LastOpenFile1", "/pics/one.bmp");
    FStore->WriteString("Tilbrook", "LastOpenFile2", "/pics/two.bmp");
    TMainForm& form = Start(700, 500);
    EXPECT_EQ(form.OuterBounds(), QRect(30, 40, 700, 500));
    EXPECT_EQ(form.RecentFiles(), (TRecentFileList{"/pics/one.bmp", "/pics/two.bmp", "", ""}));
    EXPECT_TRUE(form.Components().FileLine->isVisible());
    EXPECT_TRUE(form.Components().File2->isVisible());
    EXPECT_FALSE(form.Components().File3->isVisible());
    // Visibility alone hides an empty slot: its text is still built from the number and an empty
    // path, which leaves the trailing blank.
    EXPECT_EQ(form.Components().File3->text(), QStringLiteral("&3 "));
    // The dialog starts in the folder part of a recent path, so "/pics/one.bmp" gives "/pics",
    // although the test creates no such file.
    EXPECT_EQ(form.OpenDialogInitialDir(), "/pics");
    form.Components().FileOpen1->trigger();
    EXPECT_EQ(FDialogs->LastInitialDir, "/pics");
}

TEST_F(MainFormTest, DamagedValuesTakeTheirDefaults) {
    // Trailing letters, a value that is not a string and an empty string each fall back to their
    // own default, without an error box.
    FStore->WriteString("Tilbrook", "WindowLeft", "12abc");
    FStore->WriteNonString("Tilbrook", "WindowTop");
    FStore->WriteString("Tilbrook", "WindowWidth", "");
    FStore->WriteNonString("Tilbrook", "LastOpenFile1");
    TMainForm& form = Start(640, 480);
    EXPECT_EQ(form.OuterBounds(), QRect(0, 0, 640, 480));
    EXPECT_EQ(form.RecentFiles(), TRecentFileList{});
    EXPECT_TRUE(FDialogs->Errors.empty());
}

TEST_F(MainFormTest, ExitWritesTheSettings) {
    TMainForm& form = Start();
    const std::string path = Picture("p.bmp", 8, 8);
    Open(path);
    form.move(25, 35);
    form.Components().FileExitItem->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(FStore->Peek("Tilbrook", "WindowLeft"), "25");
    EXPECT_EQ(FStore->Peek("Tilbrook", "WindowTop"), "35");
    EXPECT_EQ(FStore->Peek("Tilbrook", "WindowWidth"), "640");
    EXPECT_EQ(FStore->Peek("Tilbrook", "WindowHeight"), "480");
    EXPECT_EQ(FStore->Peek("Tilbrook", "LastOpenFile1"), path);
    // The list has four slots, and the unused ones read back as empty strings.
    EXPECT_EQ(FStore->Peek("Tilbrook", "LastOpenFile2"), "");
    EXPECT_EQ(FStore->Peek("Tilbrook", "LastOpenFile4"), "");
}

TEST_F(MainFormTest, SettingsRoundTripThroughTheConfigurationFile) {
    TempDir config;
    // The folder is switched before the window starts, so that its settings go to this test's own
    // file. The last line switches back to the common test folder.
    UseSettingsFolder(config.File("cfg"));
    const std::string a = Picture("a.bmp", 8, 8);
    const std::string b = Picture("b.bmp", 8, 8);
    QRect saved;
    {
        TMainForm& form = Start(640, 480, false);
        EXPECT_EQ(form.OuterBounds(), QRect(0, 0, 640, 480));
        EXPECT_FALSE(std::filesystem::exists(config.Path() / "cfg" / "Pellwick.conf"));
        Open(a);
        Open(b);
        form.move(50, 60);
        // Growing the inner size by 80 and 40 takes the outer size from 640 x 480 to 720 x 520,
        // whatever the frame adds.
        form.resize(form.width() + 80, form.height() + 40);
        saved = form.OuterBounds();
        form.close();
        // Destroying the window means that the second one can get its state from the file alone.
        FForm.reset();
    }
    const auto file = config.Path() / "cfg" / "Pellwick.conf";
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_THAT(text, testing::HasSubstr("[Tilbrook]"));
    EXPECT_THAT(text, testing::HasSubstr("WindowWidth=720"));
    EXPECT_THAT(text, testing::HasSubstr("WindowLeft=50"));
    EXPECT_THAT(text, testing::HasSubstr("LastOpenFile1=" + b));
    {
        TMainForm& form = Start(640, 480, false);
        EXPECT_EQ(saved, QRect(50, 60, 720, 520));
        EXPECT_EQ(form.OuterBounds(), saved);
        EXPECT_EQ(form.RecentFiles(), (TRecentFileList{b, a, "", ""}));
        EXPECT_TRUE(form.Components().File2->isVisible());
        // The file opened first is the second entry by now, so this item has to bring back a.
        form.Components().File2->trigger();
        EXPECT_EQ(form.PicturePath(), a);
        FForm.reset();
    }
    UseSettingsFolder(TestSettingsFolder());
}

}  // namespace
