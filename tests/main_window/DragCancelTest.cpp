// Tests of Escape during a selection drag, through the mouse and key events a user makes.
#include <gtest/gtest.h>

#include <QScrollArea>

#include "platform/qt/Timer.h"
#include "tests/main_window/FormTestSupport.h"

namespace {

class DragCancelTest : public FormTest {};

TEST_F(DragCancelTest, EscapeEndsTheDragWithoutASelection) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 300, 200));
    // A finished selection first: the new drag removes it as the button goes down.
    Drag({10, 10}, {108, 77});
    ASSERT_TRUE(form.HasSelection());
    Press(20, 20);
    Move(120, 90);
    ASSERT_TRUE(form.DragActive());
    ASSERT_EQ(form.StatusPanelText(1), "Width: 100, Height: 66");
    ASSERT_FALSE(form.Components().ScrollBox->FocusRects().empty());

    Key(Qt::Key_Escape);
    EXPECT_FALSE(form.DragActive());
    EXPECT_FALSE(form.HasSelection());
    EXPECT_EQ(form.StatusPanelText(1), "");
    EXPECT_TRUE(form.Components().ScrollBox->FocusRects().empty());
    EXPECT_FALSE(form.Components().FileSave1->isEnabled());

    // The rest of the gesture, until the button is let go, changes nothing.
    Move(200, 150);
    Release(200, 150);
    EXPECT_FALSE(form.HasSelection());
    EXPECT_EQ(form.StatusPanelText(1), "");
    EXPECT_TRUE(form.Components().ScrollBox->FocusRects().empty());
    EXPECT_FALSE(form.Components().FileSave1->isEnabled());

    // The next drag works as ever.
    Drag({10, 10}, {108, 77});
    EXPECT_TRUE(form.HasSelection());
    EXPECT_EQ(form.ImageSelection(), Rect(10, 10, 106, 76));
    EXPECT_TRUE(form.Components().FileSave1->isEnabled());
}

TEST_F(DragCancelTest, EscapeStopsTheAutoScroll) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 2000, 2000));
    Press(100, 100);
    // Near the scroll box's right edge: the view scrolls on every tick.
    const int nearRight = form.Components().ScrollBox1->width() - 10;
    Move(nearRight, 100);
    ASSERT_TRUE(form.Components().ScrollRight->Enabled());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(form.Components().ScrollRight->Enabled());
    EXPECT_FALSE(form.DragActive());
}

TEST_F(DragCancelTest, EscapeWithoutADragKeepsTheSelection) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 300, 200));
    Drag({10, 10}, {108, 77});
    Key(Qt::Key_Escape);
    EXPECT_TRUE(form.HasSelection());
    EXPECT_EQ(form.StatusPanelText(1), "Width: 96, Height: 66");
    EXPECT_EQ(form.Components().ScrollBox->FocusRects().size(), 1u);
    EXPECT_TRUE(form.Components().FileSave1->isEnabled());
}

}  // namespace
