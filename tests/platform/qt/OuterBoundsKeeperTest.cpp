// Tests of the outer bounds on the offscreen platform, which frames a shown window with 2 px on
// every side: the frame counts into the outer bounds, and the keeper applies them once framed.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/qt/OuterBoundsKeeper.h"

namespace {

// The frame the offscreen platform gives every shown top-level window.
const QMargins kOffscreenFrame(2, 2, 2, 2);

TEST(OuterBoundsKeeperTest, OuterBoundsAreTheInnerOnesWithTheFrame) {
    QWidget window;
    window.setGeometry(40, 30, 200, 100);
    EXPECT_TRUE(FrameMargins(window).isNull());  // not framed before it is shown
    EXPECT_EQ(OuterBounds(window), QRect(40, 30, 200, 100));
    window.show();
    ASSERT_EQ(FrameMargins(window), kOffscreenFrame);
    // The inside stays where it was put; the outside reaches 2 px further on every side.
    EXPECT_EQ(window.geometry(), QRect(40, 30, 200, 100));
    EXPECT_EQ(OuterBounds(window), QRect(38, 28, 204, 104));
    SetOuterBounds(window, QRect(10, 20, 300, 150));
    EXPECT_EQ(OuterBounds(window), QRect(10, 20, 300, 150));
    EXPECT_EQ(window.geometry(), QRect(12, 22, 296, 146));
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
    ASSERT_EQ(FrameMargins(window), kOffscreenFrame);
    EXPECT_EQ(OuterBounds(window), wanted);
    EXPECT_EQ(window.geometry(), QRect(12, 22, 296, 196));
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
