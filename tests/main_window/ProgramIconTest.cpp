// Tests of the program's icon: drawn at every size the install renders, transparent around the
// sections, and the window's own.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSize>

#include "main_window/Main.h"
#include "main_window/ProgramIcon.h"

namespace {

TEST(ProgramIconTest, DrawsTheSectionsOnATransparentGround) {
    for (const int side : {16, 48, 256}) {
        SCOPED_TRACE(side);
        const QImage image = ProgramIconImage(side);
        EXPECT_EQ(image.size(), QSize(side, side));
        EXPECT_TRUE(image.hasAlphaChannel());
        // The corners lie in the margin around the picture; its middle column row is covered.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(side - 1, side - 1).alpha(), 0);
        EXPECT_EQ(image.pixelColor(side / 4, side / 6 + side / 8).alpha(), 255);
        EXPECT_EQ(image.pixelColor(3 * side / 4, side / 2).alpha(), 255);
    }
}

TEST(ProgramIconTest, IsTheWindowsIcon) {
    TMainForm form;
    const QIcon icon = form.windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32),
              ProgramIconImage(48).convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
