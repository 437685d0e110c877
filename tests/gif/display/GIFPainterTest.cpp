// Tests of the animation painter: disposal through the buffers, passes and loops, delays,
// speed, stopping, errors and letting painters go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gif/display/GIFPainter.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/os/Thread.h"
#include "tests/gif/display/DisplayTestSupport.h"

namespace {

using display::FilledBitmap;
using display::FrameSpec;
using display::MakeAnimation;
using display::PumpUntil;
using Clock = std::chrono::steady_clock;

// Plays one-row animations through a painter, with or without a thread, and checks the picture
// after each frame, the order of events, the waits and the ways a painter ends. StartPainting
// creates the painter, lists it in ActivePainters and stores it in the caller's slot if one is
// given; StartPainter sets it going. The test then pumps while handlers record what happens, and a
// slot back at null tells that the painter is gone. Handlers capture locals and painters draw on a
// local bitmap, so each test lets its painter end before those go out of scope.
double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

constexpr TColor kBackdrop = RGBColor(200, 100, 50);
// PaintInBackground is what gives the painter a thread. PaintLoop is left out, so tests that want
// more than one pass add it.
constexpr TRenderOptions kThreaded =
    RenderOption::PaintInBackground | RenderOption::PaintAnimated | RenderOption::PaintTransparent;

// What a painter showed: the target after every frame, and the events in order.
struct Playback {
    // One entry per after-paint event. A skipped frame adds one too, repeating the picture before
    // it.
    std::vector<std::string> Shots;
    std::vector<std::string> Events;
    // Taken before each frame is painted, so the gap between two entries holds the first one's
    // painting and its wait.
    std::vector<Clock::time_point> PaintTimes;
    bool HadBuffers = false;
    // Set by the end handler, which runs only after a regular finish; stopped and failed painters
    // leave it false.
    bool Ended = false;
};

// Plays the document once through a painter on a w x 1 backdrop and records it.
Playback Play(TGIFImage& image, TRenderOptions options, std::int32_t speed = -1) {
    Playback run;
    // The target is one row high, so documents played here must be too.
    const auto target = FilledBitmap(image.GetWidth(), 1, kBackdrop);
    // Valid only inside a handler, where the sender is a live painter. In a loop event ActiveFrame
    // is already the frame the next pass starts with.
    const auto name = [](TObject* sender) {
        return std::to_string(static_cast<TGIFPainter*>(sender)->ActiveFrame());
    };
    // The default of -1 makes a painter without a wake event, for tests that don't measure time.
    image.SetAnimationSpeed(speed);
    // The document keeps these handlers after Play returns, and they refer to its locals. A
    // further playback of the same document has to replace them first, as another Play call does.
    image.SetPaintStartHandler([&](TObject* sender) {
        run.HadBuffers = static_cast<TGIFPainter*>(sender)->CompositionBuffer() != nullptr;
        run.Events.push_back("start");
    });
    image.SetPaintHandler([&](TObject* sender) {
        run.Events.push_back("paint " + name(sender));
        run.PaintTimes.push_back(Clock::now());
    });
    image.SetAfterPaintHandler([&](TObject* sender) {
        run.Events.push_back("after " + name(sender));
        run.Shots.push_back(display::RowText(*target, 0, kBackdrop, 'X'));
    });
    image.SetLoopHandler([&](TObject* sender) { run.Events.push_back("loop " + name(sender)); });
    image.SetPaintEndHandler([&](TObject*) { run.Ended = true; });
    TGIFPainter* slot = nullptr;
    TGIFPainter* painter =
        image.StartPainting(&slot, target->Canvas(), options, Rect(0, 0, image.GetWidth(), 1));
    TGIFImage::StartPainter(painter);
    // Once started, the painter may end at any moment, so the wait looks at the slot, which is
    // cleared then, and not at the returned pointer.
    EXPECT_TRUE(PumpUntil([&] { return slot == nullptr; }));
    EXPECT_TRUE(image.ActivePainters().Painters.empty());
    return run;
}

struct DisposalCase {
    const char* name;
    // Each entry lists left, top, width, height, colour index, disposal code and delay in
    // hundredths; the last two may be left out.
    std::vector<FrameSpec> frames;
    // Whether the painter is expected to have a composition buffer when it starts.
    bool buffers;
    std::vector<std::string> shots;
};

// Test listings show the case by its name.
void PrintTo(const DisposalCase& c, std::ostream* out) { *out << c.name; }

class PainterDisposal : public testing::TestWithParam<DisposalCase> {};

TEST_P(PainterDisposal, ShowsEveryFrameAsTheRulesCompose) {
    const DisposalCase& c = GetParam();
    // A disposal code acts after its frame was shown, so its effect first appears in the next
    // shot. In the second case frame 1 gives 1221; its code 2 then returns x 1 and 2 to the
    // backdrop, and frame 2 adds x 3: 1XX3.
    const auto image = MakeAnimation(4, 1, c.frames);
    // Code 3 brings back what lay beneath the frame. In PreviousAfterBackground, frame 1's code 2
    // clears x 0, frame 2 is shown on that as X221, and its code 3 returns to X111 before frame 3
    // makes it X113.
    const Playback run = Play(*image, kThreaded);
    // Codes 0 and 1 leave the picture standing and need no buffers; a single frame with code 2 or
    // 3 is enough to require them.
    EXPECT_EQ(run.HadBuffers, c.buffers);
    EXPECT_EQ(run.Shots, c.shots);
    EXPECT_TRUE(run.Ended);
}

// Frame 0 covers the 4 x 1 screen with index 1; X is the target's backdrop.
INSTANTIATE_TEST_SUITE_P(
    All, PainterDisposal,
    testing::Values(
        DisposalCase{"KeepOnlyNeedsNoBuffers",
                     {{0, 0, 4, 1, 1, 1}, {1, 0, 2, 1, 2, 0}, {3, 0, 1, 1, 3}},
                     false,
                     {"1111", "1221", "1223"}},
        DisposalCase{"BackgroundRestoresTheBackdropAfterShowing",
                     {{0, 0, 4, 1, 1, 1}, {1, 0, 2, 1, 2, 2}, {3, 0, 1, 1, 3, 1}},
                     true,
                     {"1111", "1221", "1XX3"}},
        DisposalCase{"PreviousAfterKeepIsDrawnStraightOnTheTarget",
                     {{0, 0, 4, 1, 1, 1}, {1, 0, 2, 1, 2, 3}, {3, 0, 1, 1, 3, 1}},
                     true,
                     {"1111", "1221", "1113"}},
        DisposalCase{
            "PreviousAfterBackgroundGoesThroughTheScratch",
            {{0, 0, 4, 1, 1, 1}, {0, 0, 1, 1, 4, 2}, {1, 0, 2, 1, 2, 3}, {3, 0, 1, 1, 3, 1}},
            true,
            {"1111", "4111", "X221", "X113"}},
        DisposalCase{"UndefinedCodeIsSkipped",
                     {{0, 0, 4, 1, 1, 1}, {1, 0, 2, 1, 2, 5}, {3, 0, 1, 1, 3, 2}},
                     true,
                     {"1111", "1111", "1113"}}),
    [](const testing::TestParamInfo<DisposalCase>& param) {
        // GoogleTest makes this part of the test's name, so case names have to be unique and may
        // hold only letters, digits and underscores.
        return std::string(param.param.name);
    });

TEST(GIFPainterTest, SkippedFrameKeepsItsEventsAndDelay) {
    // Frame 1 has disposal 5 and waits 30 hundredths (360 ms); the others the minimum.
    const auto image =
        MakeAnimation(4, 1, {{0, 0, 4, 1, 1, 1, 3}, {1, 0, 2, 1, 2, 5, 30}, {3, 0, 1, 1, 3, 2, 3}});
    const Playback run = Play(*image, kThreaded, 100);
    // The unknown code suppresses only the drawing: frame 1 still reports both of its events, in
    // turn.
    EXPECT_THAT(run.Events, testing::ElementsAre("start", "paint 0", "after 0", "paint 1",
                                                 "after 1", "paint 2", "after 2"));
    EXPECT_EQ(run.Shots, (std::vector<std::string>{"1111", "1111", "1113"}));
    // The gaps below index up to element 2, so the test must not go on with fewer entries.
    ASSERT_EQ(run.PaintTimes.size(), 3u);
    const auto gap = [&](std::size_t i) {
        return MillisecondsBetween(run.PaintTimes[i], run.PaintTimes[i + 1]);
    };
    // Frame 1's 360 ms stay in the run. A late first paint is taken back from the next wait
    // (by half the overshoot), so under load only the sum of the two gaps is a steady measure.
    EXPECT_GT(gap(0) + gap(1), 250);
}

TEST(GIFPainterTest, ThreeLoopsFireTheLoopHandlerTwice) {
    // The 3 after the frames is the number of passes. The loop event marks the step from one pass
    // to the next, so three passes give two of them and none follows the last.
    const auto image = MakeAnimation(4, 1, {{0, 0, 4, 1, 1}, {0, 0, 2, 1, 2}}, 3);
    const Playback run = Play(*image, kThreaded | RenderOption::PaintLoop, -1);
    EXPECT_THAT(run.Events,
                testing::ElementsAre("start", "paint 0", "after 0", "paint 1", "after 1", "loop 0",
                                     "paint 0", "after 0", "paint 1", "after 1", "loop 0",
                                     "paint 0", "after 0", "paint 1", "after 1"));
    EXPECT_TRUE(run.Ended);
}

TEST(GIFPainterTest, LaterPassesStartAtTheFrameWithTheLoopingExtension) {
    // Two passes, with the looping extension on frame 1. The first pass shows frames 0, 1 and 2,
    // the second only 1 and 2, and the loop event between them already names frame 1.
    const auto image =
        MakeAnimation(4, 1, {{0, 0, 4, 1, 1}, {0, 0, 2, 1, 2}, {0, 0, 1, 1, 3}}, 2, 1);
    const Playback run = Play(*image, kThreaded | RenderOption::PaintLoop, -1);
    EXPECT_THAT(run.Events, testing::ElementsAre("start", "paint 0", "after 0", "paint 1",
                                                 "after 1", "paint 2", "after 2", "loop 1",
                                                 "paint 1", "after 1", "paint 2", "after 2"));
}

TEST(GIFPainterTest, EndlessLoopPlaysOnceWithoutAThreadAndNeedsLoopToRepeat) {
    // A count of 0 means endless. Without a thread an endless run would never give control back,
    // so the painter stops after one pass even though PaintLoop is set.
    const auto image = MakeAnimation(4, 1, {{0, 0, 4, 1, 1, 1, 3}, {0, 0, 2, 1, 2, 1, 3}}, 0);
    const TRenderOptions unthreaded = RenderOption::PaintAnimated | RenderOption::PaintLoop;
    const Playback once = Play(*image, unthreaded, 1000);
    EXPECT_EQ(once.Shots, (std::vector<std::string>{"1111", "2211"}));
    // Without PaintLoop a threaded painter shows the document once despite the extension.
    const Playback single = Play(*image, kThreaded, -1);
    EXPECT_EQ(single.Shots.size(), 2u);
}

TEST(GIFPainterTest, DelaysAreRaisedToTheMinimumAndCappedWithoutAThread) {
    const auto image = MakeAnimation(1, 1, {{0, 0, 1, 1, 1}});
    TGIFSubImage& frame = *image->Frames().FrameAt(0);
    // Without a control extension the delay is 10 hundredths, the same as for a stored delay of 0.
    EXPECT_EQ(detail::FrameDelay(frame, true), 10);  // no control extension
    TGIFGraphicControlExtension& control = display::AddControl(frame, 1, 0, -1);
    struct Case {
        int delay;
        bool threaded;
        int expected;
    };
    // A stored 0 becomes 10, while a 1 is raised only to the minimum of 3. The cap of 1000 applies
    // without a thread, where waiting holds up the caller; a threaded painter keeps the full 2000.
    for (const Case& c : {Case{0, true, 10}, Case{1, true, 3}, Case{3, false, 3},
                          Case{2000, true, 2000}, Case{2000, false, 1000}}) {
        SCOPED_TRACE(c.delay);
        control.SetDelayHundredths(static_cast<std::uint16_t>(c.delay));
        EXPECT_EQ(detail::FrameDelay(frame, c.threaded), c.expected);
    }
}

// The time from the first frame's paint to the second's, for a looping two-frame animation
// with delays of 100 and 20 hundredths.
double SecondFrameAfterMs(std::int32_t speed) {
    const auto image = MakeAnimation(4, 1, {{0, 0, 4, 1, 1, 1, 100}, {0, 0, 2, 1, 2, 1, 20}}, 0);
    image->SetAnimationSpeed(speed);
    std::vector<Clock::time_point> painted;
    image->SetPaintHandler([&](TObject*) { painted.push_back(Clock::now()); });
    const auto target = FilledBitmap(4, 1, kBackdrop);
    const auto started = Clock::now();
    // No slot is passed, since StopAllPainters finds the painter through the document's list.
    TGIFImage::StartPainter(image->StartPainting(
        nullptr, target->Canvas(), kThreaded | RenderOption::PaintLoop, Rect(0, 0, 4, 1)));
    EXPECT_TRUE(PumpUntil([&] { return painted.size() >= 2; }));
    // The loop is endless, so the painter has to be stopped here, before the bitmap and the list
    // of times it uses go out of scope.
    image->StopAllPainters();
    EXPECT_TRUE(image->ActivePainters().Painters.empty());
    // If the pump gave up early there is no gap to measure. The 0 then fails the caller's lower
    // bound.
    if (painted.size() < 2) return 0;
    // The first frame comes at once.
    EXPECT_LT(MillisecondsBetween(started, painted[0]), 500);
    return MillisecondsBetween(painted[0], painted[1]);
}

TEST(GIFPainterTest, WaitsFollowTheDelayAndTheSpeedLoosely) {
    // 100 hundredths are 1200 ms at full speed and about half at 200 %. A loaded machine (or the
    // sanitizers) only lengthens waits, so the lower bounds tell a wait from none, and the
    // halved wait is told from the full one by their order rather than by a tight upper bound.
    const double full = SecondFrameAfterMs(100);
    EXPECT_GT(full, 1000);
    EXPECT_LT(full, 4000);
    const double fast = SecondFrameAfterMs(200);
    EXPECT_GT(fast, 450);
    EXPECT_LT(fast, full);
}

TEST(GIFPainterTest, SpeedZeroHoldsTheFirstFrameUntilStopped) {
    const auto image = MakeAnimation(4, 1, {{0, 0, 4, 1, 1, 1, 3}, {0, 0, 2, 1, 2, 1, 3}}, 0);
    // At speed 0 no delay ever runs out, so the painter shows frame 0 and then waits until it is
    // told to stop.
    image->SetAnimationSpeed(0);
    int paints = 0;
    bool ended = false;
    image->SetPaintHandler([&](TObject*) { ++paints; });
    image->SetPaintEndHandler([&](TObject*) { ended = true; });
    const auto target = FilledBitmap(4, 1, kBackdrop);
    TGIFPainter* slot = nullptr;
    TGIFPainter* painter = image->StartPainting(
        &slot, target->Canvas(), kThreaded | RenderOption::PaintLoop, Rect(0, 0, 4, 1));
    ASSERT_NE(painter, nullptr);
    // Looked at before the start, while the painter is sure to exist. The event lets a stop reach
    // a painter that is waiting.
    EXPECT_TRUE(painter->HasWakeEvent());
    TGIFImage::StartPainter(painter);
    EXPECT_TRUE(PumpUntil([&] { return paints == 1; }));
    // At full speed the delay would be 36 ms, so 300 ms would be time for several more frames.
    display::PumpFor(300);
    EXPECT_EQ(paints, 1);
    const auto stopped = Clock::now();
    slot->StopPainter();
    EXPECT_TRUE(PumpUntil([&] { return slot == nullptr; }, 2000));
    // The stop has to interrupt the wait, and the slot is cleared soon after.
    EXPECT_LT(MillisecondsBetween(stopped, Clock::now()), 1000);
    EXPECT_FALSE(ended);  // a stopped painter reports no end
}

TEST(GIFPainterTest, PaintingErrorsEndThePainterAndReachTheWarningHandler) {
    // Both kinds of painter must treat an error alike, though one meets it on a thread of its own.
    for (const TRenderOptions options : {kThreaded, TRenderOptions{RenderOption::PaintAnimated}}) {
        SCOPED_TRACE(options);
        const auto image = MakeAnimation(4, 1, {{0, 0, 4, 1, 1, 1, 3}, {0, 0, 2, 1, 2, 1, 3}});
        std::vector<std::string> warnings;
        bool onMainThread = true;
        image->SetWarningHandler([&](TObject* sender, int severity, const std::string& message) {
            // Joined with the earlier result, so one call on another thread is enough to leave it
            // false.
            onMainThread = onMainThread && IsMainThread();
            EXPECT_NE(dynamic_cast<TGIFPainter*>(sender), nullptr);
            EXPECT_EQ(severity, 1);
            warnings.push_back(message);
        });
        int paints = 0;
        image->SetAfterPaintHandler([&](TObject*) {
            ++paints;
            // Thrown after frame 0 was shown. Frame 1 must not follow, so the count stays at 1.
            throw EInvalidGraphic("Bitmap ist ungültig");
        });
        bool ended = false;
        image->SetPaintEndHandler([&](TObject*) { ended = true; });
        const auto target = FilledBitmap(4, 1, kBackdrop);
        TGIFPainter* slot = nullptr;
        TGIFImage::StartPainter(
            image->StartPainting(&slot, target->Canvas(), options, Rect(0, 0, 4, 1)));
        EXPECT_TRUE(PumpUntil([&] { return slot == nullptr; }));
        EXPECT_EQ(paints, 1);
        // A failed painter clears its slot like any other but reports no end; the single warning
        // carries the exception's own text.
        EXPECT_FALSE(ended);
        EXPECT_THAT(warnings, testing::ElementsAre("Bitmap ist ungültig"));
        EXPECT_TRUE(onMainThread);
    }
}

TEST(GIFPainterTest, StopAllPaintersWaitsForEveryThreadedPainter) {
    const auto image = MakeAnimation(4, 1, {{0, 0, 4, 1, 1, 1, 3}, {0, 0, 2, 1, 2, 1, 3}}, 0);
    // Holds the first painter on frame 0, so it can't end by itself before the stop.
    image->SetAnimationSpeed(0);
    const auto first = FilledBitmap(4, 1, kBackdrop);
    const auto second = FilledBitmap(4, 1, kBackdrop);
    TGIFImage::StartPainter(image->StartPainting(
        nullptr, first->Canvas(), kThreaded | RenderOption::PaintLoop, Rect(0, 0, 4, 1)));
    // The second is never started: stopping starts it so that it can end.
    TGIFPainter* suspended =
        image->StartPainting(nullptr, second->Canvas(), kThreaded, Rect(0, 0, 4, 1));
    ASSERT_NE(suspended, nullptr);
    EXPECT_TRUE(suspended->Suspended());
    // Painters are listed from StartPainting on, so the one that never ran counts as well.
    EXPECT_EQ(image->ActivePainters().Painters.size(), 2u);
    image->StopAllPainters();
    // Nothing is pumped in between: when StopAllPainters returns, both painters must already be
    // gone.
    EXPECT_TRUE(image->ActivePainters().Painters.empty());
}

TEST(GIFPainterTest, KilledPaintersLetGoOfTheDocumentAndEndOnTheirOwn) {
    auto image = MakeAnimation(4, 1, {{0, 0, 4, 1, 1, 1, 3}, {0, 0, 2, 1, 2, 1, 3}}, 0);
    image->SetAnimationSpeed(0);
    int paints = 0;
    image->SetPaintHandler([&](TObject*) { ++paints; });
    const auto target = FilledBitmap(4, 1, kBackdrop);
    // The document's own slot is used here, which is what DrawPainter reads back below.
    TGIFImage::StartPainter(image->StartPainting(image->DrawPainterSlot(), target->Canvas(),
                                                 kThreaded | RenderOption::PaintLoop,
                                                 Rect(0, 0, 4, 1)));
    EXPECT_TRUE(PumpUntil([&] { return paints == 1; }));
    // Unlike StopAllPainters this cuts the tie without waiting: the slot and the list are empty at
    // once, while the thread may still be finishing.
    image->KillPainterThreads();
    EXPECT_EQ(image->DrawPainter(), nullptr);
    EXPECT_TRUE(image->ActivePainters().Painters.empty());
    // The document may go at once; the painter never touches it again.
    image.reset();
    // Gives the released painter time to end while its target bitmap still exists. The count must
    // stay at 1, so no handler runs for it any more.
    display::PumpFor(200);
    EXPECT_EQ(paints, 1);
}

TEST(GIFPainterTest, BuffersAndEventAreMadeOnlyWhenNeeded) {
    struct Case {
        const char* name;
        TRenderOptions options;
        // Given to both frames of the document.
        int disposal;
        std::int32_t speed;
        // The expected presence of the composition buffer, the saved background and the wake
        // event. The frame scratch is expected exactly when the composition buffer is.
        bool composition, saved, wake;
    };
    // Codes 2 and 3 and PaintClearFirst each call for composition. The saved background is added
    // only where the backdrop must come back under transparent painting, so RestoreOpaque and
    // Previous do without it. A negative speed drops the wake event.
    for (const Case& c : {
             Case{"KeepFrames", kThreaded, 1, 100, false, false, true},
             Case{"RestoreTransparent", kThreaded, 2, 100, true, true, true},
             Case{"RestoreOpaque", RenderOption::PaintInBackground | RenderOption::PaintAnimated, 2,
                  100, true, false, true},
             Case{"ClearFirst", kThreaded | RenderOption::PaintClearFirst, 1, 100, true, true,
                  true},
             Case{"Previous", kThreaded, 3, 100, true, false, true},
             Case{"NegativeSpeed", kThreaded, 1, -1, false, false, false},
         }) {
        SCOPED_TRACE(c.name);
        const auto image =
            MakeAnimation(4, 1, {{0, 0, 4, 1, 1, c.disposal}, {0, 0, 2, 1, 2, c.disposal}});
        image->SetAnimationSpeed(c.speed);
        const auto target = FilledBitmap(4, 1, kBackdrop);
        // The painter is never started: buffers and event must exist as soon as StartPainting
        // returns.
        TGIFPainter* painter =
            image->StartPainting(nullptr, target->Canvas(), c.options, Rect(0, 0, 4, 1));
        ASSERT_NE(painter, nullptr);
        EXPECT_EQ(painter->CompositionBuffer() != nullptr, c.composition);
        EXPECT_EQ(painter->FrameScratch() != nullptr, c.composition);
        EXPECT_EQ(painter->SavedBackground() != nullptr, c.saved);
        EXPECT_EQ(painter->HasWakeEvent(), c.wake);
        // Ends the suspended painter before its target goes out of scope.
        image->StopAllPainters();
    }
}

}  // namespace
