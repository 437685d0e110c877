// The painter's run: passes, frame waits, the paint steps with their disposal table, events.
#include "gif/display/GIFPainter.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Exceptions.h"
#include "platform/os/Clock.h"

namespace {

// The platform's window colour, the background of a document without a global table.
constexpr TColor kWindowColor = clWhite;
// Longest sleep of a painter without a thread before it handles messages again.
constexpr std::int64_t kMessageSliceMs = 100;
// The wait of a painter without a thread at speed 0 or below.
constexpr std::int64_t kUnthreadedSlowWaitMs = 12000;

// n / d rounded to the nearest, halves away from zero (d > 0).
std::int64_t RoundedDiv(std::int64_t n, std::int64_t d) {
    // Integer division truncates towards zero, so a negative n is mirrored, rounded and mirrored
    // back: 5 / 2 gives 3 and -5 / 2 gives -3.
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

TRect WholeArea(const TBitmap& bitmap) { return Rect(0, 0, bitmap.Width(), bitmap.Height()); }

// Only the size of rect counts: the buffer's own coordinates start at 0, 0. The brush stays set to
// the background because RestoreBackground's plain fill paints with it.
std::unique_ptr<TBitmap> MakeBuffer(const TRect& rect, TColor background) {
    auto buffer = std::make_unique<TBitmap>(rect.Width(), rect.Height(), TPixelFormat::pf24bit);
    buffer->Canvas().Brush.Color = background;
    buffer->Canvas().CopyMode = TCopyMode::cmSrcCopy;
    return buffer;
}

// Plain copying onto a canvas whose copy mode belongs to its owner.
void CopyPlain(TCanvas& target, const TRect& dest, const TCanvas& source, const TRect& from) {
    // Put back on the normal and the failing path alike, since the target can be the caller's
    // canvas.
    const TCopyMode mode = target.CopyMode;
    target.CopyMode = TCopyMode::cmSrcCopy;
    try {
        target.CopyRect(dest, source, from);
    } catch (...) {
        target.CopyMode = mode;
        throw;
    }
    target.CopyMode = mode;
}

}  // namespace

namespace detail {

std::int32_t FrameDelay(const TGIFSubImage& frame, bool threaded) noexcept {
    const TGIFGraphicControlExtension* control = frame.ControlExtension();
    // A missing control extension and a delay of 0 are treated alike and bypass the limits below.
    if (control == nullptr || control->DelayHundredths() == 0) return kDefaultDelay;
    const std::int32_t delay = std::max<std::int32_t>(control->DelayHundredths(), kMinimumDelay);
    // The upper limit holds only without a thread, where the wait blocks the caller.
    return threaded ? delay : std::min(delay, kMaximumDelay);
}

}  // namespace detail

TGIFPainter::TGIFPainter(TGIFPainter** slot, TRenderOptions options, const TRect& rect,
                         TCanvas& canvas, TGIFImage& document)
    : FOwnerSlot(slot),
      FSourceImage(&document),
      FTargetCanvas(canvas),
      FTargetRect(rect),
      FPainterOptions(options),
      FPainterSpeed(document.AnimationSpeed()) {
    OnTerminate = [this](TObject*) { DetachPainter(); };
    const std::int32_t count = document.Frames().ItemCount();
    // WaitForFrame sleeps on this event so that StopPainter can cut a wait short. A negative speed
    // never waits, and a run of one frame has no long wait, so neither gets an event.
    if (HasOwnThread() && (options & RenderOption::PaintAnimated) != 0 && count > 1 &&
        FPainterSpeed >= 0)
        FWakeEvent = std::make_unique<TEvent>(false, false);

    // Our colours are plain RGB values, so the backdrop needs no conversion.
    if (document.BackdropColor() != clNone)
        FBackgroundColor = document.BackdropColor();
    else if (document.GlobalColors().EntryCount() == 0)
        FBackgroundColor = kWindowColor;
    else
        FBackgroundColor = document.BackgroundColorValue();

    // Decides which buffers the run needs. Disposal 2 in any frame, or PaintClearFirst, calls for
    // restoring the background; disposal 3 calls for showing a frame without keeping it.
    bool restoresBackground = (options & RenderOption::PaintClearFirst) != 0;
    bool restoresPrevious = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const TGIFGraphicControlExtension* control =
            document.Frames().FrameAt(i)->ControlExtension();
        if (control == nullptr) continue;
        restoresBackground = restoresBackground || control->DisposalCode() == 2;
        restoresPrevious = restoresPrevious || control->DisposalCode() == 3;
    }
    const TRect area = Rect(0, 0, rect.Width(), rect.Height());
    // Transparent painting must bring back the caller's own pixels, so they are copied before the
    // first frame covers them. Opaque painting fills with a colour and needs no copy.
    if (restoresBackground && (options & RenderOption::PaintTransparent) != 0) {
        FSavedBackground = MakeBuffer(rect, FBackgroundColor);
        CopyPlain(FSavedBackground->Canvas(), area, canvas, rect);
    }
    // The existence of FCompositionBuffer is what makes Paint choose PaintBufferedStep. If all
    // frames have disposal 0 or 1 and PaintClearFirst is off, no buffer is made and frames go
    // straight to the target.
    if (restoresBackground || restoresPrevious) {
        FCompositionBuffer = MakeBuffer(rect, FBackgroundColor);
        FFrameScratch = MakeBuffer(rect, FBackgroundColor);
        CopyPlain(FCompositionBuffer->Canvas(), area, canvas, rect);
    }
    // Recorded here on the main thread, where the canvas lives; the run only compares it.
    if ((options & RenderOption::PaintCheckCanvas) != 0) FLivenessHandle = canvas.Handle();
    // Done last, so that a constructor that throws leaves no pointer to a dead painter in the
    // owner's slot.
    if (slot != nullptr) *slot = this;
}

TGIFPainter::~TGIFPainter() {
    { const std::lock_guard abandoning(FAbandonLock); }
    // A painter with a thread detaches through OnTerminate. One without a thread has no such end,
    // so it detaches here.
    if (HasOwnThread()) return;
    // A painting error goes to the warning handler; nothing may leave a destructor.
    try {
        DetachPainter();
    } catch (...) {
    }
}

void TGIFPainter::StartPainter() {
    // Does nothing for a painter without a thread, whose run is started by RunInCaller.
    if (HasOwnThread()) Resume();
}

// Asks the run to end but does not wait for it. The flag is set before the event, so that a woken
// thread finds it; a suspended thread is resumed because it can only finish by running.
void TGIFPainter::StopPainter() {
    Terminate();
    if (!HasOwnThread()) return;
    if (FWakeEvent != nullptr) FWakeEvent->SetEvent();
    SetPriority(TThreadPriority::tpNormal);
    if (Suspended()) Resume();
}

// Can be called twice: the first call clears FSourceImage, so a later one finds no document,
// unregisters nothing and reports no warning again.
void TGIFPainter::DetachPainter() {
    TGIFImage* document = nullptr;
    if (!FAbandoned.load()) {
        document = SourceImage();
        if (document != nullptr) {
            TGIFPainterList& painters = document->ActivePainters();
            std::lock_guard lock(painters.Lock);
            // The slot may already hold a newer painter, which must stay, so it is cleared only
            // while it points here.
            if (FOwnerSlot != nullptr && *FOwnerSlot == this) *FOwnerSlot = nullptr;
            std::erase(painters.Painters, this);
        }
    }
    FOwnerSlot = nullptr;
    {
        std::lock_guard lock(FSourceLock);
        FSourceImage = nullptr;
    }
    FCompositionBuffer.reset();
    FFrameScratch.reset();
    FSavedBackground.reset();
    // Last: the handler may draw the document again.
    if (document != nullptr && !FKeptMessage.empty())
        document->ReportWarning(this, kGIFWarningSeverity, FKeptMessage);
}

void TGIFPainter::RunInCaller() { Execute(); }

// Cuts the painter off from its document at once, without the unregistering and the warning of
// DetachPainter. FAbandonLock is held to the end, so the destructor, which takes the same lock
// first, cannot finish while StopPainter still uses the members.
void TGIFPainter::Abandon() {
    const std::lock_guard abandoning(FAbandonLock);
    FAbandoned.store(true);
    if (FOwnerSlot != nullptr && *FOwnerSlot == this) *FOwnerSlot = nullptr;
    FOwnerSlot = nullptr;
    {
        // Also waits until the painter's thread has left any frame it is reading under this lock.
        std::lock_guard lock(FSourceLock);
        FSourceImage = nullptr;
    }
    StopPainter();
}

TGIFImage* TGIFPainter::SourceImage() const {
    std::lock_guard lock(FSourceLock);
    return FSourceImage;
}

// Takes FSourceLock through SourceImage. That mutex is not recursive, so no caller may hold it
// already.
bool TGIFPainter::Stopped() const { return Terminated() || SourceImage() == nullptr; }

void TGIFPainter::DoTerminate() {
    // Leaving out the base class's work keeps an abandoned painter's OnTerminate handler from
    // running.
    if (FAbandoned.load()) return;
    TThread::DoTerminate();
}

void TGIFPainter::Execute() {
    // Whatever goes wrong ends the run in order; the message reaches the document's
    // WarningHandler on the main thread through DetachPainter.
    try {
        Paint();
    } catch (const EAbort&) {
        // An abort is a silent end: no message is kept, so DetachPainter has nothing to report.
        Terminate();
    } catch (const std::exception& e) {
        Terminate();
        FKeptError = std::current_exception();
        FKeptMessage = e.what();
    } catch (...) {
        Terminate();
        // An unknown exception offers no text, so FKeptMessage stays empty and no warning is
        // raised; FKeptError alone records it.
        FKeptError = std::current_exception();
    }
}

// The outer loop runs passes, the inner one frames. Each frame is checked, waited for, announced,
// examined for loop, disposal and delay, painted and then followed by the next index. Handlers may
// stop the painter, hence the check of Stopped after each of them. The source lock is held only in
// short blocks, never across an event or a paint step, because both take it again.
void TGIFPainter::Paint() {
    const bool threaded = HasOwnThread();
    const bool animated = (FPainterOptions & RenderOption::PaintAnimated) != 0;
    const bool looping = (FPainterOptions & RenderOption::PaintLoop) != 0;
    const bool forever = (FPainterOptions & RenderOption::PaintLoopForever) != 0;

    SetActiveFrame(0);
    FireEvent(PaintStartHandler);
    // Stays false until a paint step succeeds, which keeps LoopHandler from being called for the
    // first pass.
    FFirstFramePainted.store(false);

    std::int32_t passesLeft = 1;
    std::int32_t passStart = 0;
    bool loopSeen = false;
    // With a thread the first frame is shown without a wait. Without one, the 1 sends the first
    // frame through WaitForFrame's building and message handling too.
    std::int32_t wait = threaded ? 0 : 1;
    // The first frame is treated as following one that was left in place.
    FPreviousDisposal = 1;
    std::int64_t lastTick = MillisecondClock();
    std::int64_t lastWait = 0;

    // The run reads the frames itself; it holds the source lock for that (threaded painters),
    // so a document that lets go of its painters never has them inside it.
    const auto lockSource = [this, threaded] {
        return threaded ? std::unique_lock(FSourceLock) : std::unique_lock<std::mutex>();
    };
    // Reads FSourceImage directly, since SourceImage would lock the mutex the caller holds. An
    // index past the last frame gives null, which is how a pass ends.
    const auto frameAt = [this](std::int32_t index) -> TGIFSubImage* {
        if (FSourceImage == nullptr || index < 0 || index >= FSourceImage->Frames().ItemCount())
            return nullptr;
        return FSourceImage->Frames().FrameAt(index);
    };

    while ((passesLeft != 0 || forever) && !Stopped()) {
        SetActiveFrame(passStart);
        if (FirstFramePainted()) FireEvent(LoopHandler);
        while (!Stopped()) {
            {
                const auto lock = lockSource();
                const TGIFSubImage* frame = frameAt(ActiveFrame());
                if (frame == nullptr || frame->IsEmpty()) break;
            }
            if (!WaitForFrame(wait, lastTick, lastWait) || Stopped()) break;
            FireEvent(PaintHandler);
            if (Stopped()) break;

            std::int32_t delay = kDefaultDelay;
            {
                const auto lock = lockSource();
                TGIFSubImage* frame = frameAt(ActiveFrame());
                if (frame == nullptr) break;
                // Reset for each frame, so one without a control extension is left in place and
                // does not inherit the last frame's disposal. With several control extensions the
                // last one counts.
                FCurrentDisposal = 1;
                TGIFExtensionList& extensions = frame->ExtensionItems();
                for (std::int32_t i = 0; i < extensions.ItemCount(); ++i) {
                    TGIFExtension* extension = extensions.ExtensionAt(i);
                    if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(extension)) {
                        if (!loopSeen) {
                            loopSeen = true;
                            // The pass under way is included: a count of 3 is lowered to 2 when
                            // this pass ends, giving 3 passes in all. Later loop extensions are
                            // ignored.
                            passesLeft = loop->LoopCount();
                            // -1 is never counted down, so it lasts until the painter is stopped.
                            // Without a thread a count of 0 stays 0 and ends the run after this
                            // pass, unless PaintLoopForever is set.
                            if ((loop->LoopCount() == 0 || forever) && threaded) passesLeft = -1;
                            // Later passes begin at the frame carrying the extension; frames
                            // before it are shown once.
                            passStart = ActiveFrame();
                        }
                    } else if (const auto* control =
                                   dynamic_cast<const TGIFGraphicControlExtension*>(extension)) {
                        FCurrentDisposal = control->DisposalCode();
                    }
                }
                delay = detail::FrameDelay(*frame, threaded);
            }

            PaintStep(FCompositionBuffer != nullptr ? &TGIFPainter::PaintBufferedStep
                                                    : &TGIFPainter::PaintDirectStep);
            // Changed only after the step, which compares both disposals.
            FPreviousDisposal = FCurrentDisposal;
            if (Stopped()) break;
            // A frame's delay is how long it stays visible, so it is waited before the next frame
            // is painted.
            wait = delay;

            const std::int32_t shown = ActiveFrame();
            FireEvent(AfterPaintHandler);
            if (Stopped()) break;
            // The handler may have chosen another frame; the index advances only if it was left
            // alone.
            if (ActiveFrame() == shown) SetActiveFrame(shown + 1);
            if (!animated) break;
        }
        if (passesLeft > 0) --passesLeft;
        // Without PaintLoop there is one pass, whatever the loop extension or PaintLoopForever
        // says.
        if (!animated || !looping) break;
    }
    // No frame is active any more. After a stop PaintEndHandler is not called, as FireEvent checks
    // Stopped.
    SetActiveFrame(-1);
    FireEvent(PaintEndHandler);
}

// Returns false only if the document has gone. lastTick and lastWait carry the time and planned
// length of the previous wait from call to call.
bool TGIFPainter::WaitForFrame(std::int32_t& wait, std::int64_t& lastTick, std::int64_t& lastWait) {
    if (wait <= 0) {
        std::this_thread::yield();
        return true;
    }
    const bool threaded = HasOwnThread();
    {
        // The next frame's bitmap is built before its wait. On the painter's thread this
        // happens only when the main thread is not building or drawing frames itself at this
        // moment; otherwise the paint step builds it.
        if (threaded) {
            std::lock_guard lock(FSourceLock);
            if (FSourceImage == nullptr) return false;
            const std::int32_t index = ActiveFrame();
            if (index >= 0 && index < FSourceImage->Frames().ItemCount()) {
                // Only tried: blocking here with FSourceLock held could lock up against a main
                // thread that holds the render lock and calls into this painter.
                std::unique_lock render(FSourceImage->RenderLock(), std::try_to_lock);
                if (render.owns_lock()) (void)FSourceImage->Frames().FrameAt(index)->FrameBitmap();
            }
        } else if (FSourceImage != nullptr) {
            const std::int32_t index = ActiveFrame();
            if (index >= 0 && index < FSourceImage->Frames().ItemCount())
                (void)FSourceImage->Frames().FrameAt(index)->FrameBitmap();
        }
    }

    const std::int64_t now = MillisecondClock();
    std::int64_t waitMs = 0;
    if (FPainterSpeed > 0) {
        // Half of what the previous frame took beyond its own wait comes off this one.
        const std::int64_t overshoot = (now - lastTick - lastWait) / 2;
        // The speed is a percentage. For a wait of 100 ms at speed 200, with 130 ms gone since the
        // last tick and 100 ms planned, the overshoot is 15 and the result is 8500 / 200, rounded
        // to 43 ms.
        waitMs = RoundedDiv((std::int64_t{wait} * kDelayUnitMs - overshoot) * 100, FPainterSpeed);
        lastWait = waitMs;
    } else {
        waitMs = threaded ? -1 : kUnthreadedSlowWaitMs;
    }
    lastTick = now;

    if (threaded) {
        // A negative speed, or a wait used up by the overshoot, goes on at once. Speed 0 passes
        // this test and waits until the event is set.
        if (waitMs <= 0 && FPainterSpeed != 0) return true;
        // A finite wait is kept one below kInfiniteWait, so that a very long one is not taken for
        // an endless one.
        const std::uint32_t timeout = FPainterSpeed == 0
                                          ? kInfiniteWait
                                          : static_cast<std::uint32_t>(std::min<std::int64_t>(
                                                waitMs, std::int64_t{kInfiniteWait} - 1));
        if (FWakeEvent != nullptr) {
            if (FWakeEvent->WaitFor(timeout) == TWaitResult::wrSignaled) {
                // Woken early, so timing starts afresh. The unused part of the wait would
                // otherwise make the next overshoot negative and lengthen the next wait.
                lastWait = 0;
                lastTick = MillisecondClock();
            }
        } else {
            // Only a painter that is not animated lacks the event, and it never waits long;
            // still, it must notice a stop.
            const std::int64_t end = MillisecondClock() + (timeout == kInfiniteWait ? 0 : waitMs);
            while (!Stopped() && MillisecondClock() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Without a thread the caller's messages are handled while waiting, so its window stays
    // responsive during a synchronous animation.
    waitMs = std::max<std::int64_t>(waitMs, 1);
    while (waitMs > 0 && !Terminated()) {
        const std::int64_t start = MillisecondClock();
        // A wait of 250 ms is slept as about 100, 100 and 50 ms, with messages handled after each
        // slice.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, kMessageSliceMs)));
        waitMs -= MillisecondClock() - start;
        if (ProcessMessages()) Terminate();
    }
    return true;
}

// Runs the step on the main thread and returns when it is done. The caller must not hold
// FSourceLock, which the step takes there.
void TGIFPainter::PaintStep(void (TGIFPainter::*step)()) {
    if (Stopped()) return;
    if (!HasOwnThread()) {
        (this->*step)();
        return;
    }
    // The step may have waited in the queue while the painter was stopped or let go of.
    Synchronize([this, step] {
        if (!Stopped()) (this->*step)();
    });
}

void TGIFPainter::FireEvent(const TNotifyEvent& handler) {
    if (!handler) return;
    // Points at the handler only while it is being called; it is cleared on an exception too,
    // which then travels on to Execute and ends the run.
    FCurrentEvent = &handler;
    const auto clear = [this] { FCurrentEvent = nullptr; };
    try {
        if (!Stopped()) {
            if (HasOwnThread()) {
                Synchronize([this, &handler] {
                    if (!Stopped()) handler(this);
                });
            } else {
                handler(this);
            }
        }
    } catch (...) {
        clear();
        throw;
    }
    clear();
}

// Gives null once the document is let go of, or when a handler has set an index outside the
// frames; the paint steps then draw nothing.
TGIFSubImage* TGIFPainter::ActiveFrameOnMainThread() const {
    TGIFImage* document = SourceImage();
    const std::int32_t index = ActiveFrame();
    if (document == nullptr || index < 0 || index >= document->Frames().ItemCount()) return nullptr;
    return document->Frames().FrameAt(index);
}

void TGIFPainter::PaintDirectStep() {
    TGIFSubImage* frame = ActiveFrameOnMainThread();
    if (frame == nullptr) return;
    frame->DrawAt(FTargetCanvas, FTargetRect,
                  (FPainterOptions & RenderOption::PaintTransparent) != 0,
                  (FPainterOptions & RenderOption::PaintTiled) != 0);
    // Ends the wait in TGIFImage::Draw and allows LoopHandler on the next pass.
    FFirstFramePainted.store(true);
}

void TGIFPainter::PaintBufferedStep() {
    // FTargetCanvas is only a reference, so the handle recorded at construction must be tested
    // before anything touches the canvas.
    if ((FPainterOptions & RenderOption::PaintCheckCanvas) != 0 && FLivenessHandle.expired()) {
        Terminate();
        return;
    }
    TGIFSubImage* frame = ActiveFrameOnMainThread();
    if (frame == nullptr) return;
    const bool clearFirst =
        (FPainterOptions & RenderOption::PaintClearFirst) != 0 && ActiveFrame() == 0;
    const TRect whole = WholeArea(*FCompositionBuffer);

    // Where the frame goes, by its disposal and the previous frame's.
    TCanvas* into = nullptr;
    TRect area = whole;
    TBitmap* showBuffer = nullptr;
    bool scratchFromComposition = false;
    switch (FCurrentDisposal) {
        case 0:
        case 1:
        case 2:
            into = &FCompositionBuffer->Canvas();
            showBuffer = FCompositionBuffer.get();
            break;
        case 3:
            // The target still matches the composition buffer here, so the frame can go straight
            // onto it. The buffer stays without the frame, and the next copy from it removes the
            // frame again.
            if (FPreviousDisposal <= 1) {
                into = &FTargetCanvas;
                area = FTargetRect;
            } else if (FPreviousDisposal <= 3) {
                // The target still shows a frame that must vanish, so this one is drawn on a copy
                // of the composition. With disposals 1, 3, 3 the second frame goes onto the target
                // and the third through the scratch buffer.
                into = &FFrameScratch->Canvas();
                showBuffer = FFrameScratch.get();
                scratchFromComposition = true;
            }
            break;
        default:
            break;
    }
    // Our canvases map colours themselves, so no palette is selected or realized.
    if (clearFirst) RestoreBackground();
    if (scratchFromComposition)
        CopyPlain(FFrameScratch->Canvas(), whole, FCompositionBuffer->Canvas(), whole);
    if (into != nullptr)
        frame->DrawAt(*into, area, (FPainterOptions & RenderOption::PaintTransparent) != 0,
                      (FPainterOptions & RenderOption::PaintTiled) != 0);
    // The target receives the finished picture in one copy, never a half-composed one.
    if (showBuffer != nullptr) CopyPlain(FTargetCanvas, FTargetRect, showBuffer->Canvas(), whole);
    // Clears the frame from the buffer only; it stays visible on the target until the next step.
    if (FCurrentDisposal == 2) RestoreBackground();
    FFirstFramePainted.store(true);
}

// Clears the active frame's area in the composition buffer: from the saved backdrop when painting
// transparently, otherwise with a colour. The target is not touched.
void TGIFPainter::RestoreBackground() {
    TGIFSubImage* frame = ActiveFrameOnMainThread();
    TGIFImage* document = SourceImage();
    if (frame == nullptr || document == nullptr || FCompositionBuffer == nullptr) return;
    TCanvas& buffer = FCompositionBuffer->Canvas();
    const TRect whole = WholeArea(*FCompositionBuffer);
    const bool tiled = (FPainterOptions & RenderOption::PaintTiled) != 0;
    const std::int32_t stepX = std::max(document->GetWidth(), 1);
    const std::int32_t stepY = std::max(document->GetHeight(), 1);
    // The tile positions DrawStretched draws a tiled frame at, in the buffer's coordinates.
    const auto forEachTile = [&](const auto& action) {
        // With a logical width of 100, a frame at left 10 and a buffer 250 wide, the tiles start
        // at 10, 110 and 210.
        for (std::int32_t top = frame->FrameTop(); top < whole.Bottom; top += stepY)
            for (std::int32_t left = frame->FrameLeft(); left < whole.Right; left += stepX)
                action(Rect(left, top, left + frame->FrameWidth(), top + frame->FrameHeight()));
    };
    if ((FPainterOptions & RenderOption::PaintTransparent) != 0) {
        if (FSavedBackground == nullptr) return;
        const TCanvas& saved = FSavedBackground->Canvas();
        if (!tiled) {
            // One rectangle serves both sides, as the saved backdrop and the composition buffer
            // have the same size and origin.
            const TRect r = frame->PlacedFrameRect(whole);
            CopyPlain(buffer, r, saved, r);
        } else {
            forEachTile([&](const TRect& r) { CopyPlain(buffer, r, saved, r); });
        }
        return;
    }
    if (tiled && frame->FrameWidth() < document->GetWidth() &&
        frame->FrameHeight() < document->GetHeight()) {
        // Without a backdrop colour the background chosen at construction fills.
        const TColor brush = buffer.Brush.Color;
        // The backdrop is read again here, so a colour set during the run takes effect. The brush
        // is put back afterwards because the plain fill at the end relies on it.
        buffer.Brush.Color =
            document->BackdropColor() != clNone ? document->BackdropColor() : FBackgroundColor;
        forEachTile([&](const TRect& r) { buffer.FillRect(r); });
        buffer.Brush.Color = brush;
        return;
    }
    buffer.FillRect(frame->PlacedFrameRect(whole));
}
