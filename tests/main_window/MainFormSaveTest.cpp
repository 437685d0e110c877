// Tests of the main window: Save, Copy and the error box.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/main_window/MainFormTestSupport.h"

namespace {

using namespace formtest;
using testing::ElementsAre;
using testing::IsEmpty;

// These tests drive the path from a selected area to its output and check what each command leaves
// behind. Saving cuts the selection into sections, writes them beside the opened picture and
// reports the result in the first status panel, while a failure ends up in the recorded error list
// of the dialogs. Copying goes to the clipboard and is independent of zoom. The last test calls
// the exception wrapper directly to show which exceptions reach that error list.
TEST_F(MainFormTest, SaveWritesTheSectionsNextToThePicture) {
    TMainForm& form = Start();
    Open(Picture("photo.bmp", 200, 100));
    Drag({10, 10}, {108, 77});
    form.Components().FileSaveItem->trigger();
    EXPECT_TRUE(FDialogs->Errors.empty());
    struct Section {
        const char* file;
        int width, height;
    };
    // The 96 by 66 selection in a 2 by 3 grid gives cells of 48 by 22. The expected sizes fit 20
    // extra pixels for each side that meets another section: 48 + 20 = 68 wide, 22 + 20 = 42 high
    // in the outer rows, and 22 + 40 = 62 in the middle row, which has neighbours above and below.
    for (const Section s : {Section{"photo_a.bmp", 68, 42}, Section{"photo_b.bmp", 68, 42},
                            Section{"photo_c.bmp", 68, 62}, Section{"photo_d.bmp", 68, 62},
                            Section{"photo_e.bmp", 68, 42}, Section{"photo_f.bmp", 68, 42}}) {
        SCOPED_TRACE(s.file);
        TBitmap section;
        section.LoadFromFile(FDir.File(s.file));
        EXPECT_EQ(section.Width(), s.width);
        EXPECT_EQ(section.Height(), s.height);
    }
    // Six cells use the letters a to f, so a seventh file would mean a wrong count.
    EXPECT_FALSE(std::filesystem::exists(FDir.Path() / "photo_g.bmp"));
    // Saving tells what it wrote and otherwise changes nothing in the window.
    EXPECT_EQ(form.StatusPanelText(0), "12 files written: photo_a.bmp … photo_f.gif");
    EXPECT_TRUE(form.HasSelection());
    EXPECT_TRUE(form.Components().FileSave1->isEnabled());
    // A null override cursor means that no busy cursor is left set on the application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MainFormTest, WhatSaveWroteStaysUntilTheNextHint) {
    TMainForm& form = Start();
    Open(Picture("tile.bmp", 200, 100));
    // One column and two rows give two sections, hence four files in the message.
    form.Components().puzzle2->trigger();
    Drag({10, 10}, {108, 77});
    form.Components().ToolButton3->click();
    EXPECT_EQ(form.StatusPanelText(0), "4 files written: tile_a.bmp … tile_b.gif");
    // The pointer leaving the button, or a menu closing, brings no hint.
    QEvent leave(QEvent::Leave);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and be sent again below.
    QApplication::sendEvent(form.Components().ToolButton3, &leave);
    EXPECT_EQ(form.StatusPanelText(0), "4 files written: tile_a.bmp … tile_b.gif");
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(form.Components().ToolButton5, &enter);
    EXPECT_EQ(form.StatusPanelText(0), "Zoom Into Image");
    QApplication::sendEvent(form.Components().ToolButton5, &leave);
    // This time a hint was showing, so leaving the button clears the panel instead of keeping the
    // text.
    EXPECT_EQ(form.StatusPanelText(0), "");
}

TEST_F(MainFormTest, SaveErrorShowsTheErrorBoxAndTheProgramGoesOn) {
    TMainForm& form = Start();
    TempDir elsewhere;
    const std::string path = elsewhere.File("photo.bmp");
    {
        TBitmap bitmap(100, 100, TPixelFormat::pf24bit);
        bitmap.SaveToFile(path);
    }
    Open(path);
    Drag({0, 0}, {60, 60});
    // The picture is already open, so removing its folder leaves the selection usable but takes
    // away the place where the sections would be created.
    std::filesystem::remove_all(elsewhere.Path());
    form.Components().FileSave1->trigger();
    // The test must stop here if the list is empty, because the next line reads its first element.
    ASSERT_EQ(FDialogs->Errors.size(), 1u);
    EXPECT_THAT(FDialogs->Errors[0], testing::HasSubstr("kann nicht erstellt werden"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form.isVisible());
    // The failed save keeps the selection, so the command stays available for another try.
    EXPECT_TRUE(form.Components().FileSave1->isEnabled());
}

TEST_F(MainFormTest, CopyPutsThePictureAtItsOwnSizeOnTheClipboard) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 101, 51, RGBColor(200, 100, 50)));
    form.SetZoom(300);
    Drag({10, 10}, {108, 77});
    // Emptying the clipboard first ensures that the image read below comes from this command.
    QGuiApplication::clipboard()->clear();
    form.Components().CopyItem->trigger();
    const QImage image = QGuiApplication::clipboard()->image();
    // At 300% the view measures 303 by 153, so this size shows that the picture was copied and not
    // its zoomed view.
    EXPECT_EQ(image.size(), QSize(101, 51));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(200, 100, 50));
    // No selection outline in the copy.
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(200, 100, 50));
}

TEST_F(MainFormTest, GuardShowsErrorsButNotAborts) {
    TMainForm& form = Start();
    form.Guard([] { throw EAbort(); });
    EXPECT_TRUE(FDialogs->Errors.empty());
    form.Guard([] { throw EInvalidGraphic("Bitmap ist ungültig"); });
    form.Guard([] { throw std::runtime_error("plain"); });
    // The abort exception adds no entry; the other two are recorded in order with just their
    // message text, whether or not they come from the graphics classes.
    EXPECT_THAT(FDialogs->Errors, ElementsAre("Bitmap ist ungültig", "plain"));
}

}  // namespace
