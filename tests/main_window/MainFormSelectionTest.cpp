// Tests of the main window: dragging the selection: snapping, edges, the focus rectangle and
// auto-scroll.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/main_window/MainFormTestSupport.h"

namespace {

using namespace formtest;
using testing::ElementsAre;
using testing::IsEmpty;

// The tests send mouse events in view coordinates and compare the selection in view pixels, in
// picture pixels, in the status text and as the drawn outline. A table of cases covers snapping to
// the grid at several zoom levels, and single tests cover edges, clicks, repeated drags and
// ignored buttons. A drag runs as press, move, release: the press fixes one corner and clears an
// older selection, moves place the opposite corner, and the release decides whether a selection
// remains. The last tests hold the pointer near an edge and let the event loop run, since
// scrolling is driven by timers.
struct DragCase {
    const char* name;
    // This must equal the object name of an action in the form, because the test looks the action
    // up by that name.
    const char* grid;  // the grid command
    std::int32_t percent;
    // Both points are in view pixels, so they already include the zoom.
    TPoint from, to;
    std::string status;
    // The image rectangle is in picture pixels, the view rectangle in zoomed pixels. Right and
    // bottom lie just outside the area: 10 to 106 is 96 pixels, the last one being 105.
    TRect image, view;
    // False for a drag that ends without a usable area; the save commands and the outline are then
    // expected to be off after the release.
    bool selection;
};

// Joining the window fixture with the parameter interface lets each table row run with a window of
// its own.
class MainFormDrag : public MainFormTest, public testing::WithParamInterface<DragCase> {};

TEST_P(MainFormDrag, SnapsAndFinishes) {
    const DragCase& c = GetParam();
    // The window is larger than the 400 by 300 picture at 200%, which is 800 by 600.
    TMainForm& form = Start(900, 700);
    Open(Picture("p.bmp", 400, 300));
    // findChild returns null for an unknown name, so a misspelled grid in the table would crash
    // here and not fail a check.
    form.findChild<QAction*>(QString::fromUtf8(c.grid))->trigger();
    form.SetZoom(c.percent);
    Press(c.from.X, c.from.Y);
    EXPECT_TRUE(form.DragActive());
    Move(c.to.X, c.to.Y);
    // The checks up to the release see the drag while it is still running, when the outline is
    // already drawn even if its width is zero.
    EXPECT_EQ(form.StatusPanelText(1), c.status);
    EXPECT_EQ(form.ImageSelection(), c.image);
    EXPECT_EQ(form.ViewSelection(), c.view);
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), ElementsAre(c.view));
    Release(c.to.X + 7, c.to.Y + 9);  // the release position is not used
    EXPECT_FALSE(form.DragActive());
    EXPECT_EQ(form.HasSelection(), c.selection);
    EXPECT_EQ(form.Components().FileSave1->isEnabled(), c.selection);
    EXPECT_EQ(form.Components().FileSaveItem->isEnabled(), c.selection);
    EXPECT_EQ(form.Components().ToolButton3->isEnabled(), c.selection);
    // The outline outlives the release exactly when a selection does.
    EXPECT_EQ(form.Components().ScrollBox->FocusRects().empty(), !c.selection);
    // The size text stays after the release, even where it reads a width of 0 and no selection was
    // made.
    EXPECT_EQ(form.StatusPanelText(1), c.status);
}

// Sizes snap down to multiples of twice the column or row count. In the 2 by 3 grid the steps are
// 4 and 6, so a drag of 98 by 67 gives 96 by 66, and a drag 3 wide gives 0 and no selection.
// Snapping moves the dragged corner and keeps the pressed one: from x = 200 to 101 the 99 pixels
// become 98 and the left edge lands on 102. Past the picture the corner is clamped first, so 700
// by 500 becomes 400 by 300.
INSTANTIATE_TEST_SUITE_P(All, MainFormDrag,
                         testing::Values(DragCase{"Grid2x3At100",
                                                  "puzzle6",
                                                  100,
                                                  {10, 10},
                                                  {108, 77},
                                                  "Width: 96, Height: 66",
                                                  {10, 10, 106, 76},
                                                  {10, 10, 106, 76},
                                                  true},
                                         DragCase{"Grid1x1UpLeft",
                                                  "puzzle1",
                                                  100,
                                                  {200, 150},
                                                  {101, 90},
                                                  "Width: 98, Height: 60",
                                                  {102, 90, 200, 150},
                                                  {102, 90, 200, 150},
                                                  true},
                                         DragCase{"Grid2x2At200",
                                                  "puzzle4",
                                                  200,
                                                  {50, 40},
                                                  {250, 200},
                                                  "Width: 100, Height: 80",
                                                  {25, 20, 125, 100},
                                                  {50, 40, 250, 200},
                                                  true},
                                         DragCase{"Grid1x1At75",
                                                  "puzzle1",
                                                  75,
                                                  {1, 1},
                                                  {6, 6},
                                                  "Width: 6, Height: 6",
                                                  {1, 1, 6, 6},
                                                  {1, 1, 5, 5},
                                                  true},
                                         DragCase{"TooNarrowGivesNoSelection",
                                                  "puzzle6",
                                                  100,
                                                  {10, 10},
                                                  {13, 40},
                                                  "Width: 0, Height: 30",
                                                  {10, 10, 10, 40},
                                                  {10, 10, 10, 40},
                                                  false},
                                         DragCase{"ClampedAtRightAndBottom",
                                                  "puzzle1",
                                                  100,
                                                  {300, 200},
                                                  {700, 500},
                                                  "Width: 100, Height: 100",
                                                  {300, 200, 400, 300},
                                                  {300, 200, 400, 300},
                                                  true},
                                         DragCase{"TwoSectionsSnapsHeightToFour",
                                                  "puzzle2",
                                                  100,
                                                  {0, 0},
                                                  {7, 7},
                                                  "Width: 6, Height: 4",
                                                  {0, 0, 6, 4},
                                                  {0, 0, 6, 4},
                                                  true}),
                         [](const testing::TestParamInfo<DragCase>& p) {
                             // The name becomes part of the test name, so it must be unique in the
                             // table and use only letters, digits and underscores.
                             return std::string(p.param.name);
                         });

TEST_F(MainFormTest, CornerStopsAtLeftAndTopEdges) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 400, 300));
    // One column and one row snap in steps of 2, so 50 and 40 stay whole. In a 2 by 3 grid they
    // would shrink to 48 and 36, and the rectangle would start at (2, 4) instead of the picture's
    // corner.
    form.Components().puzzle1->trigger();
    // With the ruler the view starts 20 pixels in, so the pointer can leave the picture
    // without entering the auto-scroll zone.
    form.Components().rulers->trigger();
    Drag({50, 40}, {-10, -12});
    EXPECT_EQ(form.StatusPanelText(1), "Width: 50, Height: 40");
    EXPECT_EQ(form.ImageSelection(), (TRect{0, 0, 50, 40}));
    // The pointer went to (-10, -12), but the moving corner is held at the origin.
    EXPECT_EQ(form.Corner(), (TPoint{0, 0}));
    EXPECT_TRUE(form.HasSelection());
}

TEST_F(MainFormTest, ClickWithoutMoveLeavesNoSelection) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 200, 100));
    Press(30, 30);
    // Press and release at the same point span no pixels, which ends like a drag that is too
    // narrow.
    Release(30, 30);
    EXPECT_FALSE(form.HasSelection());
    EXPECT_FALSE(form.Components().FileSave1->isEnabled());
    EXPECT_EQ(form.StatusPanelText(1), "");
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), IsEmpty());
}

TEST_F(MainFormTest, SecondDragRemovesTheFirstSelectionOnButtonDown) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 200, 100));
    Drag({10, 10}, {108, 77});
    ASSERT_TRUE(form.HasSelection());
    // The checks that follow come before any move, so they show that the press alone clears the
    // old selection, its size text and its outline.
    Press(50, 50);
    EXPECT_FALSE(form.HasSelection());
    EXPECT_FALSE(form.Components().FileSave1->isEnabled());
    EXPECT_EQ(form.StatusPanelText(1), "");
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), IsEmpty());
    Move(60, 70);
    // The move spans 10 by 20 pixels, which the steps of 4 and 6 cut to 8 by 18, so the rectangle
    // ends at (58, 68).
    EXPECT_THAT(form.Components().ScrollBox->FocusRects(), ElementsAre(TRect{50, 50, 58, 68}));
}

TEST_F(MainFormTest, OtherButtonsAndMovesWithoutButtonAreIgnored) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 200, 100));
    // The last two arguments are the button that caused the event and the buttons held down at
    // that moment.
    Mouse(QEvent::MouseButtonPress, 10, 10, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(form.DragActive());
    Press(10, 10);
    // A drag is active here, but the event reports no button held, so the move must not produce a
    // size.
    Mouse(QEvent::MouseMove, 100, 80, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(form.StatusPanelText(1), "");
    // The right button goes up while the left is still held, so the drag has to continue.
    Mouse(QEvent::MouseButtonRelease, 10, 10, Qt::RightButton, Qt::LeftButton);
    EXPECT_TRUE(form.DragActive());
}

TEST_F(MainFormTest, DragWithoutPictureDoesNothing) {
    TMainForm& form = Start();
    // No picture has been opened yet; the second half repeats the drag after a picture was opened
    // and closed, which must leave the same state.
    Drag({5, 5}, {30, 30});
    EXPECT_FALSE(form.DragActive());
    EXPECT_FALSE(form.HasSelection());
    EXPECT_EQ(form.StatusPanelText(1), "");
    Open(Picture("p.bmp", 200, 100));
    form.Components().FileClose->trigger();
    Drag({5, 5}, {30, 30});
    EXPECT_FALSE(form.HasSelection());
    EXPECT_EQ(form.StatusPanelText(1), "");
}

TEST_F(MainFormTest, FocusRectangleInvertsDottedOutline) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 200, 100, RGBColor(10, 20, 30)));
    Drag({10, 10}, {108, 77});
    QCoreApplication::processEvents();
    QWidget* viewport = form.Components().ScrollBox1->viewport();
    const QImage shot = viewport->grab().toImage();
    auto at = [&](int x, int y) {
        // The point is mapped because the grabbed image covers the viewport, not the picture view.
        // pixel() counts device pixels, so these coordinates match at a screen scale of 1.
        return QColor(shot.pixel(form.Components().ScrollBox->mapTo(viewport, QPoint(x, y))));
    };
    // Inverting takes each channel from 255: 10, 20, 30 become 245, 235, 225. The outline touches
    // every other pixel, so its neighbour at x = 11 keeps the picture colour.
    EXPECT_EQ(at(10, 10), QColor(245, 235, 225));   // on the dotted outline: inverted
    EXPECT_EQ(at(11, 10), QColor(10, 20, 30));      // between two dots
    EXPECT_EQ(at(50, 40), QColor(10, 20, 30));      // inside
    EXPECT_EQ(at(105, 75), QColor(245, 235, 225));  // the last column and row belong to it
    // Choosing a grid drops the selection, which must also bring back the original colour under
    // the outline.
    form.Components().puzzle6->trigger();
    QCoreApplication::processEvents();
    const QImage cleared = viewport->grab().toImage();
    EXPECT_EQ(QColor(cleared.pixel(form.Components().ScrollBox->mapTo(viewport, QPoint(10, 10)))),
              QColor(10, 20, 30));
}

TEST_F(MainFormTest, AutoScrollRunsWhileThePointerIsNearAnEdge) {
    TMainForm& form = Start();
    Open(Picture("big.bmp", 2000, 1500));
    QScrollBar* h = form.Components().ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form.Components().ScrollBox1->verticalScrollBar();
    Press(100, 100);
    Move(150, 150);
    // The copy is taken with the pointer well inside, as the reference for whether the rectangle
    // moves later.
    const TRect before = form.ViewSelection();
    // The view has not scrolled yet, so a view coordinate equals a position in the visible area,
    // here 10 pixels from the right edge.
    Move(form.Components().ScrollBox1->width() - 10, 150);
    EXPECT_TRUE(form.Components().ScrollRight->Enabled());
    EXPECT_FALSE(form.Components().ScrollLeft->Enabled());
    EXPECT_EQ(form.ViewSelection(), before);  // the rectangle waits while the view scrolls
    // qWait runs the event loop; without it no timer could fire and the scroll position would stay
    // at 0.
    QTest::qWait(40);
    EXPECT_GT(h->value(), 0);
    // Each tick moves by 20 pixels, so the position stays a multiple of 20 however many ticks ran.
    EXPECT_EQ(h->value() % 20, 0);
    // Mouse positions are relative to the scrolled picture, so the scroll value is added to reach
    // a point 200 pixels from the visible left edge. That is outside the edge zone, so scrolling
    // stops and the rectangle follows the pointer again.
    Move(h->value() + 200, 150);
    EXPECT_FALSE(form.Components().ScrollRight->Enabled());
    EXPECT_NE(form.ViewSelection(), before);

    // This point is 2 pixels from the left edge and 5 from the bottom, so two directions must run
    // at the same time.
    Move(h->value() + 2, v->value() + form.Components().ScrollBox1->height() - 5);
    EXPECT_TRUE(form.Components().ScrollLeft->Enabled());
    EXPECT_TRUE(form.Components().ScrollDown->Enabled());
    EXPECT_FALSE(form.Components().ScrollUp->Enabled());
    EXPECT_EQ(form.Components().ScrollLeft->Interval(), 1);
    // The release has to stop all four timers, whatever position it reports.
    Release(0, 0);
    for (TTimer* timer : {form.Components().ScrollLeft, form.Components().ScrollUp,
                          form.Components().ScrollRight, form.Components().ScrollDown})
        EXPECT_FALSE(timer->Enabled());
    const int stopped = h->value();
    QTest::qWait(20);
    // The event loop ran for another 20 ms, so a timer still alive would have moved the view.
    EXPECT_EQ(h->value(), stopped);
}

// The pace over a fixed time, never a speed check: a tick at most every 10 ms, 20 pixels each,
// so a 6000-pixel picture takes seconds end to end, not about one.
TEST_F(MainFormTest, AutoScrollMovesTwentyPixelsAtMostEveryTenMilliseconds) {
    TMainForm& form = Start();
    // The width leaves far more room than the wait can use: 300 ms allow about 600 pixels, so the
    // end of the picture does not cut the scrolling short.
    Open(Picture("wide.bmp", 6000, 40));
    QScrollBar* h = form.Components().ScrollBox1->horizontalScrollBar();
    Press(10, 10);
    QElapsedTimer clock;
    // The clock starts before the move that enables the timer, so the measured time covers all the
    // scrolling and the upper bound stays fair.
    clock.start();
    Move(form.Components().ScrollBox1->width() - 10, 10);
    ASSERT_TRUE(form.Components().ScrollRight->Enabled());
    QTest::qWait(300);
    const qint64 elapsed = clock.elapsed();
    // No events are processed between reading the clock and reading the position, so the two
    // values belong together.
    const int scrolled = h->value();
    Release(0, 0);
    EXPECT_GT(scrolled, 0);
    EXPECT_EQ(scrolled % 20, 0);
    // With 305 ms elapsed the integer division gives 30 ticks, or 600 pixels at most. A slow
    // machine only delays ticks, which lowers the distance and cannot break the bound.
    EXPECT_LE(scrolled, 20 * (elapsed / 10));
}

}  // namespace
