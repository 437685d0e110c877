// Tests of the main window: the grid commands and the ruler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/main_window/MainFormTestSupport.h"

namespace {

using namespace formtest;
using testing::ElementsAre;
using testing::IsEmpty;

// Each test starts the window, opens a generated bitmap and triggers actions or clicks buttons,
// then reads the result back from the form and its components. The first walks a table of grid
// commands, making a fresh selection before each one, because a command is expected to drop it.
// The second turns the ruler on and off through three different controls and follows the view as
// it shifts by the width of the strip. In both, later checks build on the state that earlier steps
// left, so the order of steps matters.
TEST_F(MainFormTest, GridCommandsCheckTheirItemAndButtonAndDropTheSelection) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 200, 100));
    struct Grid {
        QAction* command;
        QAction* item;
        QToolButton* button;
        int columns, rows;
    };
    // Each row pairs a command with the menu item and tool button that must show it as checked,
    // then gives columns before rows. The 2 by 3 grid is listed twice, so its second pass triggers
    // a grid that is already current and still expects the selection to go.
    const std::vector<Grid> grids = {{form.Components().puzzle1, form.Components().puzzle11,
                                      form.Components().ButtonPuzzle1, 1, 1},
                                     {form.Components().puzzle2, form.Components().puzzle21,
                                      form.Components().ButtonPuzzle2, 1, 2},
                                     {form.Components().puzzle4, form.Components().puzzle41,
                                      form.Components().ButtonPuzzle4, 2, 2},
                                     {form.Components().puzzle6, form.Components().Puzzle61,
                                      form.Components().ButtonPuzzle6, 2, 3},
                                     {form.Components().puzzle6, form.Components().Puzzle61,
                                      form.Components().ButtonPuzzle6, 2, 3}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.item->text().toStdString());
        // The grid of the previous pass is still active here. The drag spans 98 by 67 pixels,
        // enough for a selection in each listed grid.
        Drag({10, 10}, {108, 77});
        // Without a selection the checks below that it is gone would prove nothing, so the test
        // stops here.
        ASSERT_TRUE(form.HasSelection());
        g.command->trigger();
        EXPECT_EQ(form.Columns(), g.columns);
        EXPECT_EQ(form.Rows(), g.rows);
        for (const Grid& other : grids) {
            // Pointers are compared, not row positions, so the two equal rows count as the same
            // item and button.
            EXPECT_EQ(other.item->isChecked(), other.item == g.item);
            EXPECT_EQ(other.button->isChecked(), other.button == g.button);
        }
        EXPECT_FALSE(form.HasSelection());
        EXPECT_FALSE(form.Components().FileSave1->isEnabled());
        EXPECT_EQ(form.StatusPanelText(1), "");
        EXPECT_THAT(form.Components().ScrollBox->FocusRects(), IsEmpty());
    }
    // The menu item and the tool button run the same command.
    form.Components().puzzle21->trigger();
    // The loop ended on three rows, so a value of 2 shows that the menu item took effect.
    EXPECT_EQ(form.Rows(), 2);
    form.Components().ButtonPuzzle4->click();
    EXPECT_EQ(form.Rows(), 2);
    // The row count is 2 before and after this click; the change from one column to two is what
    // tells the grids apart.
    EXPECT_EQ(form.Columns(), 2);
    EXPECT_TRUE(form.Components().puzzle41->isChecked());
}

TEST_F(MainFormTest, RulerMovesViewAndShowsTheStrip) {
    TMainForm& form = Start();
    Open(Picture("p.bmp", 101, 51));
    Drag({10, 10}, {108, 77});
    const TRect selection = form.ViewSelection();
    form.Components().rulers1->trigger();
    EXPECT_TRUE(form.Components().rulers->isChecked());
    EXPECT_TRUE(form.Components().rulers1->isChecked());
    EXPECT_TRUE(form.Components().ButtonRuler->isChecked());
    EXPECT_EQ(form.Components().ImageView->pos(), QPoint(20, 20));
    EXPECT_EQ(form.Components().ScrollBox->pos(), QPoint(20, 20));
    EXPECT_TRUE(form.Components().rulerHor->isVisible());
    // The strip is as wide as the picture plus the 20-pixel offset: 101 + 20 = 121.
    EXPECT_EQ(form.Components().rulerHor->geometry(), QRect(0, 0, 121, 20));
    // View coordinates are relative to the picture view, so moving that view by 20 pixels must
    // leave the selection's numbers alone.
    EXPECT_EQ(form.ViewSelection(), selection);
    const QImage& strip = form.Components().rulerHor->Canvas();
    EXPECT_EQ(QColor(strip.pixel(5, 5)), QColor(Qt::white));
    // Picture column 0 lies at x = 20 on the strip. Its mark is white at y = 5, black at 10 and
    // 19, and one pixel wide, since x = 21 is white again.
    EXPECT_EQ(QColor(strip.pixel(20, 5)), QColor(Qt::white));
    EXPECT_EQ(QColor(strip.pixel(20, 10)), QColor(Qt::black));
    EXPECT_EQ(QColor(strip.pixel(20, 19)), QColor(Qt::black));
    EXPECT_EQ(QColor(strip.pixel(21, 15)), QColor(Qt::white));

    form.Components().ButtonRuler->click();
    EXPECT_FALSE(form.Components().rulers->isChecked());
    EXPECT_FALSE(form.Components().rulers1->isChecked());
    EXPECT_FALSE(form.Components().ButtonRuler->isChecked());
    EXPECT_EQ(form.Components().ImageView->pos(), QPoint(0, 0));
    EXPECT_EQ(form.Components().ScrollBox->pos(), QPoint(0, 0));
    EXPECT_FALSE(form.Components().rulerHor->isVisible());
    // The ruler state survives Close and Open.
    form.Components().rulers->trigger();
    form.Components().FileClose->trigger();
    Open(Picture("q.bmp", 30, 30));
    EXPECT_TRUE(form.Components().rulers->isChecked());
    // The strip is sized anew for the second picture: 30 + 20 = 50.
    EXPECT_EQ(form.Components().rulerHor->geometry(), QRect(0, 0, 50, 20));
}

}  // namespace
