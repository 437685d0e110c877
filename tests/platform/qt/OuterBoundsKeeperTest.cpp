// Tests of the outer bounds on the offscreen platform, which frames a shown window with 2 px on
// every side: the frame counts into the outer bounds, and the keeper applies them once framed.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/qt/OuterBoundsKeeper.h"

namespace {

TEST(OuterBoundsKeeperTest, OuterBoundsAreTheInnerOnesWithTheFrame) {
    QWidget window;
    window.setGeometry(40, 30, 200, 100);
    EXPECT_TRUE(FrameMargins(window).isNull());  // not framed before it is shown
    EXPECT_EQ(OuterBounds(window), QRect(40, 30, 200, 100));
    window.show();
    ASSERT_FALSE(FrameMargins(window).isNull());
    const QMargins frame = FrameMargins(window);
    EXPECT_EQ(OuterBounds(window), window.geometry().marginsAdded(frame));
    SetOuterBounds(window, QRect(10, 20, 300, 150));
    EXPECT_EQ(OuterBounds(window), QRect(10, 20, 300, 150));
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 150).marginsRemoved(frame));
}

// Bounds applied before the frame existed put the inside where the outside belongs; the
// keeper puts the outside there once the window is framed.
TEST(OuterBoundsKeeperTest, KeeperAppliesTheBoundsOnceTheWindowIsFramed) {
    QWidget window;
    const QRect wanted(10, 20, 300, 200);
    window.setGeometry(wanted);
    auto* keeper = new TOuterBoundsKeeper(window);
    keeper->Keep(wanted);
    EXPECT_TRUE(keeper->Keeping());
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keeper->Keeping(); }, 5000));
    ASSERT_FALSE(FrameMargins(window).isNull());
    EXPECT_EQ(OuterBounds(window), wanted);
    EXPECT_EQ(window.geometry(), wanted.marginsRemoved(FrameMargins(window)));
}

TEST(OuterBoundsKeeperTest, StoppedKeeperLeavesTheWindowAlone) {
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    auto* keeper = new TOuterBoundsKeeper(window);
    keeper->Keep(QRect(10, 20, 300, 200));
    keeper->Stop();
    EXPECT_FALSE(keeper->Keeping());
    window.show();
    QTest::qWait(50);
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
}

}  // namespace
