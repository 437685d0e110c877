// Tests of the main window: zooming by command and by the wheel, within the window size check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/main_window/MainFormTestSupport.h"

namespace {

using namespace formtest;
using testing::ElementsAre;
using testing::IsEmpty;

// Zooming in steps from 100 % through 150 % and 200 % to 300 %. The fourth trigger is refused: it
// shows the message once and leaves the factor and the view at 300 %, 40 x 30 drawn as 120 x 90.
TEST_F(MainFormTest, ZoomInStopsAtTheWindowSizeCheck) {
    TMainForm& form = Start(640, 480);
    Open(Picture("p.bmp", 40, 30));
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        form.Components().Vergrern1->trigger();
        seen.push_back(form.StatusPanelText(2));
    }
    EXPECT_THAT(seen, ElementsAre("150 %", "200 %", "300 %", "300 %"));
    EXPECT_THAT(FDialogs->Messages, ElementsAre("Info: Bild zu groß für gewählten Zoomfaktor !"));
    EXPECT_EQ(form.Zoom(), 3.0f);
    EXPECT_EQ(form.Components().ImageView->size(), QSize(120, 90));
}

// The picture that reaches 300 % in a 640 x 480 window is refused there at 1024 x 768, so the
// limit depends on the window and tightens as it grows.
TEST_F(MainFormTest, LargerWindowRefusesThreeHundredPercent) {
    TMainForm& form = Start(1024, 768);
    // The outcome rests on the real outer size, so the test stops here if the window did not get
    // the size asked for.
    ASSERT_EQ(form.OuterBounds().size(), QSize(1024, 768));
    Open(Picture("p.bmp", 40, 30));
    // SetZoom takes percent while Zoom() returns a factor: 200 here reads back as 2.0 below.
    form.SetZoom(200);
    EXPECT_TRUE(FDialogs->Messages.empty());
    form.Components().ZoomIn->trigger();
    EXPECT_EQ(FDialogs->Messages.size(), 1u);
    EXPECT_EQ(form.Zoom(), 2.0f);
    EXPECT_EQ(form.StatusPanelText(2), "200 %");
}

TEST_F(MainFormTest, ZoomOutWalksDownAndStopsAtAQuarter) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 40, 30));
    // Starting at 300 % shows that the way down differs from the way up: the next step is 150 %,
    // not 200 %.
    form.SetZoom(300);
    std::vector<std::string> seen;
    for (int i = 0; i < 6; ++i) {
        form.Components().ToolButton7->click();
        seen.push_back(form.StatusPanelText(2));
    }
    // The sixth click finds no step below 25 % and changes nothing. The height of 30 * 0.25 = 7.5
    // is cut to 7, not rounded up.
    EXPECT_THAT(seen, ElementsAre("150 %", "100 %", "75 %", "50 %", "25 %", "25 %"));
    EXPECT_EQ(form.Components().ImageView->size(), QSize(10, 7));
    form.Components().Originalgre1->trigger();
    EXPECT_EQ(form.Zoom(), 1.0f);
    EXPECT_EQ(form.StatusPanelText(2), "100 %");
}

// In a window this large even the zoom of 100 % made on opening is refused. The picture is loaded
// all the same, but the factor keeps its starting value of 0.
TEST_F(MainFormTest, RefusedFirstZoomLeavesZoomAtZeroAndNoDrag) {
    TMainForm& form = Start(2560, 1600);
    ASSERT_EQ(form.OuterBounds().size(), QSize(2560, 1600));
    Open(Picture("p.bmp", 40, 30));
    EXPECT_THAT(FDialogs->Messages, ElementsAre("Info: Bild zu groß für gewählten Zoomfaktor !"));
    EXPECT_EQ(form.Zoom(), 0.0f);
    // The panel reads 100 % although the factor is 0, so its text alone does not prove that a zoom
    // was applied.
    EXPECT_EQ(form.StatusPanelText(2), "100 %");
    EXPECT_EQ(form.Components().ImageView->size(),
              QSize(25, 25));  // the new picture in the old size
    EXPECT_TRUE(form.Components().ImageView->HasPicture());
    // Without a zoom factor there is nothing to convert a drag by.
    Drag({2, 2}, {20, 20});
    EXPECT_FALSE(form.HasSelection());
    EXPECT_EQ(form.StatusPanelText(1), "");
}

TEST_F(MainFormTest, ViewPaintBoxAndRulerFollowTheZoom) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 101, 51));
    form.SetZoom(150);
    // Sizes are cut to whole pixels: 101 * 1.5 = 151.5 gives 151 and 51 * 1.5 = 76.5 gives 76. The
    // ruler is 20 wider than the view, 151 + 20 = 171.
    EXPECT_EQ(form.Components().ImageView->size(), QSize(151, 76));
    EXPECT_EQ(form.Components().ScrollBox->size(), QSize(151, 76));
    EXPECT_EQ(form.Components().rulerHor->size(), QSize(171, 20));
    EXPECT_EQ(form.StatusPanelText(2), "150 %");
    Open(Picture("tiny.bmp", 3, 3));
    form.SetZoom(25);
    // 3 * 0.25 = 0.75 is cut to 0, so a tiny picture may end up with an empty view without an
    // error.
    EXPECT_EQ(form.Components().ImageView->size(), QSize(0, 0));
    EXPECT_EQ(form.Components().ScrollBox->size(), QSize(0, 0));
}

TEST_F(MainFormTest, CtrlWheelZoomsAtThePointer) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 800, 600));
    QScrollBar* h = form.Components().ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form.Components().ScrollBox1->verticalScrollBar();
    // The picture point (100, 80) under the pointer stays under it: at 150 % it lies at
    // (150, 120) in the view, so the view scrolls by (50, 40).
    Wheel(100, 80, 120, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 1.5f);
    EXPECT_EQ(form.StatusPanelText(2), "150 %");
    EXPECT_EQ(h->value(), 50);
    EXPECT_EQ(v->value(), 40);
    // Zooming back out about the same pointer undoes the scroll: view point (150, 120) is picture
    // point (100, 80), which at 100 % needs no offset.
    Wheel(100, 80, -120, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 1.0f);
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->value(), 0);
    // Half a notch waits for the other half.
    Wheel(100, 80, -60, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 1.0f);
    Wheel(100, 80, -60, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 0.75f);
    EXPECT_TRUE(FDialogs->Messages.empty());
}

TEST_F(MainFormTest, CtrlWheelRespectsTheSizeCheckAndPlainWheelScrolls) {
    TMainForm& form = Start(640, 480);
    Open(Picture("p.bmp", 800, 600));
    QScrollBar* v = form.Components().ScrollBox1->verticalScrollBar();
    form.SetZoom(300);
    // Read after SetZoom, so that the refused wheel step can be shown to leave the scroll position
    // alone as well as the zoom.
    const int scrolled = v->value();
    Wheel(100, 80, 120, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 3.0f);
    EXPECT_EQ(v->value(), scrolled);
    EXPECT_THAT(FDialogs->Messages, ElementsAre("Info: Bild zu groß für gewählten Zoomfaktor !"));
    // Without Ctrl the wheel scrolls the view and leaves the zoom.
    Wheel(100, 80, -120, Qt::NoModifier);
    EXPECT_EQ(form.Zoom(), 3.0f);
    // Only the direction is checked, not how far one notch scrolls.
    EXPECT_GT(v->value(), scrolled);
}

// The wheel is ignored without a message both before the first picture and after closing one.
// Closing does not reset the factor: it stays at the 1.0 that opening set.
TEST_F(MainFormTest, CtrlWheelNeedsAPicture) {
    TMainForm& form = Start();
    Wheel(10, 10, 120, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 0.0f);
    Open(Picture("p.bmp", 40, 30));
    form.Components().FileClose->trigger();
    Wheel(10, 10, 120, Qt::ControlModifier);
    EXPECT_EQ(form.Zoom(), 1.0f);
    EXPECT_TRUE(FDialogs->Messages.empty());
}

TEST_F(MainFormTest, ZoomKeepsTheSelectionInPicturePixels) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 400, 300));
    Drag({10, 10}, {108, 77});
    // The dragged box of 98 x 67 is trimmed to 96 x 66, and the view rectangles below are scaled
    // from this trimmed one.
    ASSERT_EQ(form.ImageSelection(), (TRect{10, 10, 106, 76}));
    form.SetZoom(200);
    EXPECT_EQ(form.ViewSelection(), (TRect{20, 20, 212, 152}));
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), ElementsAre(TRect{20, 20, 212, 152}));
    form.SetZoom(75);
    // Each edge is scaled and cut: 10 * 0.75 = 7.5 gives 7, 106 * 0.75 = 79.5 gives 79. Converting
    // 7 back would give 9, so the unchanged picture selection below shows that it is not
    // recomputed from the view.
    EXPECT_EQ(form.ViewSelection(), (TRect{7, 7, 79, 57}));
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), ElementsAre(TRect{7, 7, 79, 57}));
    EXPECT_EQ(form.ImageSelection(), (TRect{10, 10, 106, 76}));
    EXPECT_TRUE(form.Components().FileSave1->isEnabled());
}

}  // namespace
