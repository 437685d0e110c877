// Tests of the window timer: its state, and its ticks held to the desktop's 10 ms minimum.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>

#include "platform/qt/Timer.h"

namespace {

// Runs the event loop for about the given time; returns the time that really passed.
qint64 RunFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(milliseconds);
    return clock.elapsed();
}

TEST(TimerTest, StartsDisabledWithAnIntervalOfOneSecond) {
    QObject owner;
    TTimer timer(&owner);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
}

// The pace over a fixed time, never a speed check: no more ticks than whole 10 ms steps in the
// time that passed, and at least one.
TEST(TimerTest, OneMillisecondTicksNoMoreOftenThanEveryTenMilliseconds) {
    QObject owner;
    TTimer timer(&owner);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(1);
    EXPECT_EQ(timer.Interval(), 1);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    const qint64 elapsed = RunFor(200);
    timer.SetEnabled(false);
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, elapsed / TTimer::kMinimumInterval);
}

TEST(TimerTest, LongerIntervalsAreKept) {
    QObject owner;
    TTimer timer(&owner);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(50);
    timer.SetEnabled(true);
    const qint64 elapsed = RunFor(260);
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, elapsed / 50);
}

TEST(TimerTest, DisabledTimerDoesNotTick) {
    QObject owner;
    TTimer timer(&owner);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(1);
    timer.SetEnabled(true);
    timer.SetEnabled(true);  // still running, not started twice
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Enabled());
    RunFor(50);
    EXPECT_EQ(ticks, 0);
}

}  // namespace
