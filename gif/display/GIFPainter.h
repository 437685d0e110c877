// TGIFPainter: shows a GIF document on one canvas rectangle, frame after frame, with the
// frames' delays, disposal methods and loop count.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "gif/model/GIFSettings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/os/SyncObjects.h"
#include "platform/os/Thread.h"

class TGIFImage;
class TGIFSubImage;

/// Milliseconds per 1/100 s of frame delay.
inline constexpr std::int32_t kDelayUnitMs = 12;
/// The delay of a frame without a control extension or with delay 0, in 1/100 s.
inline constexpr std::int32_t kDefaultDelay = 10;
/// The smallest delay, in 1/100 s.
inline constexpr std::int32_t kMinimumDelay = 3;
/// The largest delay of a painter without a thread of its own, in 1/100 s.
inline constexpr std::int32_t kMaximumDelay = 1000;

namespace detail {
/// The delay after a frame, in 1/100 s: DefaultDelay without a control extension or with
/// delay 0, else the frame's delay raised to MinimumDelay and, for a painter without a thread
/// of its own, lowered to MaximumDelay.
[[nodiscard]] std::int32_t FrameDelay(const TGIFSubImage& frame, bool threaded) noexcept;
}  // namespace detail

/// A painter. With PaintInBackground it runs on a thread of its own and hands every drawing
/// step and every event call to the main thread (Synchronize), waiting in between; without it
/// the document's StartPainting runs its body in the caller. The document creates painters
/// (StartPainting) and stops them (StopPainter, StopAllPainters); everything except the body
/// is called on the main thread.
class TGIFPainter : public TThread {
  public:
    /// A suspended painter of document on (canvas, rect) with options: picks the background
    /// colour, makes the buffers the frames' disposal codes need and fills slot (may be null).
    /// Throws EOutOfResources when a buffer of rect's size cannot be had.
    TGIFPainter(TGIFPainter** slot, TRenderOptions options, const TRect& rect, TCanvas& canvas,
                TGIFImage& document);
    /// A painter without a thread of its own detaches itself here.
    ~TGIFPainter() override;

    /// With PaintInBackground, starts the thread.
    void StartPainter();
    /// Sets the terminate request; a threaded painter is also woken, set to normal priority
    /// and started if it was still suspended.
    void StopPainter();
    /// The end-of-run clean-up: clears OwnerSlot when it still holds this painter, leaves
    /// ActivePainters, reports a painting error to the document's WarningHandler, lets go of
    /// the document, frees the buffers and closes WakeEvent.
    void DetachPainter();
    /// Runs the body in the caller (the painter without a thread of its own).
    void RunInCaller();
    /// Lets go of the document at once without running DetachPainter (KillPainterThreads and
    /// the document's destructor): stops, clears OwnerSlot when it holds this painter, and
    /// never touches the document again. The caller removes it from ActivePainters.
    void Abandon();

    // --- State ---
    /// The document; none once the run has ended or the painter was abandoned.
    [[nodiscard]] TGIFImage* SourceImage() const;
    [[nodiscard]] TCanvas& TargetCanvas() const noexcept { return FTargetCanvas; }
    [[nodiscard]] const TRect& TargetRect() const noexcept { return FTargetRect; }
    [[nodiscard]] TRenderOptions PainterOptions() const noexcept { return FPainterOptions; }
    [[nodiscard]] bool HasOwnThread() const noexcept {
        return (FPainterOptions & RenderOption::PaintInBackground) != 0;
    }
    [[nodiscard]] std::int32_t PainterSpeed() const noexcept { return FPainterSpeed; }
    /// The frame being shown; -1 while the painter does not run. An AfterPaintHandler may
    /// change it: the painter then goes on from there.
    [[nodiscard]] std::int32_t ActiveFrame() const noexcept { return FActiveFrame.load(); }
    void SetActiveFrame(std::int32_t value) noexcept { FActiveFrame.store(value); }
    [[nodiscard]] std::uint8_t CurrentDisposal() const noexcept { return FCurrentDisposal; }
    [[nodiscard]] std::uint8_t PreviousDisposal() const noexcept { return FPreviousDisposal; }
    [[nodiscard]] TBitmap* CompositionBuffer() const noexcept { return FCompositionBuffer.get(); }
    [[nodiscard]] TBitmap* FrameScratch() const noexcept { return FFrameScratch.get(); }
    [[nodiscard]] TBitmap* SavedBackground() const noexcept { return FSavedBackground.get(); }
    [[nodiscard]] bool FirstFramePainted() const noexcept { return FFirstFramePainted.load(); }
    [[nodiscard]] bool HasWakeEvent() const noexcept { return FWakeEvent != nullptr; }
    /// The colour the buffers' brush fills with.
    [[nodiscard]] TColor BackgroundColor() const noexcept { return FBackgroundColor; }
    /// The message of the error that ended the run; empty when none did.
    [[nodiscard]] const std::string& KeptError() const noexcept { return FKeptMessage; }

    TNotifyEvent PaintStartHandler;
    TNotifyEvent PaintHandler;
    TNotifyEvent AfterPaintHandler;
    TNotifyEvent LoopHandler;
    TNotifyEvent PaintEndHandler;

    [[nodiscard]] std::string ClassName() const override { return "TGIFPainter"; }

  protected:
    /// The run: passes over the frames with their waits, paint steps and events.
    void Execute() override;
    /// An abandoned painter ends without the end-of-run call into the main thread.
    void DoTerminate() override;

  private:
    void Paint();
    /// The wait before the active frame (Timing); false when the run must stop.
    bool WaitForFrame(std::int32_t& wait, std::int64_t& lastTick, std::int64_t& lastWait);
    void PaintStep(void (TGIFPainter::*step)());
    void FireEvent(const TNotifyEvent& handler);
    void PaintDirectStep();
    void PaintBufferedStep();
    void RestoreBackground();
    /// The active frame of the document on the main thread; none when there is none left.
    [[nodiscard]] TGIFSubImage* ActiveFrameOnMainThread() const;
    [[nodiscard]] bool Stopped() const;

    TGIFPainter** FOwnerSlot;
    // Written on the main thread and read by the run, under FSourceLock.
    mutable std::mutex FSourceLock;
    TGIFImage* FSourceImage;
    TCanvas& FTargetCanvas;
    TRect FTargetRect;
    TRenderOptions FPainterOptions;
    std::int32_t FPainterSpeed;
    std::atomic<std::int32_t> FActiveFrame{-1};
    std::uint8_t FCurrentDisposal = 1;
    std::uint8_t FPreviousDisposal = 1;
    std::unique_ptr<TBitmap> FCompositionBuffer;
    std::unique_ptr<TBitmap> FFrameScratch;
    std::unique_ptr<TBitmap> FSavedBackground;
    std::weak_ptr<const void> FLivenessHandle;
    std::atomic<bool> FFirstFramePainted{false};
    std::unique_ptr<TEvent> FWakeEvent;
    std::exception_ptr FKeptError;
    std::string FKeptMessage;
    const TNotifyEvent* FCurrentEvent = nullptr;
    TColor FBackgroundColor = clWhite;
    std::atomic<bool> FAbandoned{false};
    // Held by Abandon from start to end. A painter on its own thread deletes itself when its
    // run ends, which the stop Abandon asks for can bring about at once: its destructor takes
    // this lock first, so it waits until Abandon no longer touches it.
    std::mutex FAbandonLock;
};
