// The document's side of its painters: starting, stopping, waiting for and detaching them.
#include <algorithm>
#include <memory>
#include <thread>

#include "gif/display/GIFPainter.h"
#include "gif/model/GIFImage.h"
#include "platform/os/Thread.h"

namespace {
// How long one round of waiting for painters waits for their cross-thread calls.
constexpr std::int32_t kPumpSliceMs = 10;
}  // namespace

TGIFPainter* TGIFImage::StartPainting(TGIFPainter** slot, TCanvas& canvas, TRenderOptions options,
                                      const TRect& rect) {
    if (GetEmpty() || rect.Left >= rect.Right || rect.Top >= rect.Bottom) {
        if (slot != nullptr) *slot = nullptr;
        return nullptr;
    }
    if (Frames().ItemCount() == 1)
        options &= static_cast<TRenderOptions>(
            ~(RenderOption::PaintInBackground | RenderOption::PaintAnimated));
    auto painter = std::make_unique<TGIFPainter>(slot, options, rect, canvas, *this);
    {
        std::lock_guard lock(FActivePainters->Lock);
        FActivePainters->Painters.push_back(painter.get());
    }
    painter->PaintStartHandler = FPaintStartHandler;
    painter->PaintHandler = FPaintHandler;
    painter->AfterPaintHandler = FAfterPaintHandler;
    painter->LoopHandler = FLoopHandler;
    painter->PaintEndHandler = FPaintEndHandler;
    if ((options & RenderOption::PaintInBackground) != 0) {
        painter->SetPriority(static_cast<TThreadPriority>(std::min<std::uint8_t>(
            FPainterPriority, static_cast<std::uint8_t>(TThreadPriority::tpTimeCritical))));
        return TThread::ReleaseToItself(std::move(painter));
    }
    painter->RunInCaller();
    painter.reset();
    if (slot != nullptr) *slot = nullptr;
    return nullptr;
}

void TGIFImage::StartPainter(TGIFPainter* painter) {
    if (painter != nullptr) painter->StartPainter();
}

void TGIFImage::StopDrawPainter() {
    for (;;) {
        {
            std::lock_guard lock(FActivePainters->Lock);
            if (FDrawPainter == nullptr) break;
            FDrawPainter->StopPainter();
            // A painter without a thread ends inside its own run, further up this stack.
            if (!FDrawPainter->HasOwnThread()) break;
        }
        // Off the main thread nobody runs the painter's calls: let it go instead.
        if (!IsMainThread()) {
            KillPainterThreads();
            break;
        }
        CheckSynchronize(kPumpSliceMs);
        std::this_thread::yield();
    }
    FCachedBitmap.reset();
}

void TGIFImage::StopAllPainters() {
    for (;;) {
        int threaded = 0;
        {
            std::lock_guard lock(FActivePainters->Lock);
            std::vector<TGIFPainter*>& painters = FActivePainters->Painters;
            for (auto it = painters.rbegin(); it != painters.rend(); ++it) {
                (*it)->StopPainter();
                if ((*it)->HasOwnThread()) ++threaded;
            }
        }
        if (threaded == 0) break;
        // The cross-thread calls run only on the main thread; elsewhere the painters could
        // never finish, so they are let go.
        if (!IsMainThread()) {
            KillPainterThreads();
            break;
        }
        CheckSynchronize(kPumpSliceMs);
        std::this_thread::yield();
    }
    DropCachedBitmap();
}

void TGIFImage::KillPainterThreads() {
    std::lock_guard lock(FActivePainters->Lock);
    std::vector<TGIFPainter*>& painters = FActivePainters->Painters;
    for (std::size_t i = painters.size(); i-- > 0;) {
        TGIFPainter* painter = painters[i];
        if (!painter->HasOwnThread()) continue;
        painter->Abandon();
        painters.erase(painters.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void TGIFImage::DetachPainters() noexcept {
    std::lock_guard lock(FActivePainters->Lock);
    for (TGIFPainter* painter : FActivePainters->Painters) {
        try {
            painter->Abandon();
        } catch (...) {
            // A painter that cannot be woken any more stays stopped; it no longer knows us.
        }
    }
    FActivePainters->Painters.clear();
}
