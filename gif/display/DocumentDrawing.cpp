// Drawing a whole document: one frame directly, an animation through its draw painter, and
// the document's picture of the logical screen.
#include <algorithm>
#include <mutex>

#include "gif/display/GIFPainter.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/os/Thread.h"

namespace {

// How long one round of the wait for the first frame waits for the painter's calls.
constexpr std::int32_t kPumpSliceMs = 10;

/// Sets a flag for the lifetime of the guard.
class TDrawingGuard {
  public:
    explicit TDrawingGuard(TGIFImage& document) noexcept : FDocument(document) {
        FDocument.SetDrawingNow(true);
    }
    ~TDrawingGuard() { FDocument.SetDrawingNow(false); }
    TDrawingGuard(const TDrawingGuard&) = delete;
    TDrawingGuard& operator=(const TDrawingGuard&) = delete;

  private:
    TGIFImage& FDocument;
};

}  // namespace

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (FDrawingNow || FFrames->ItemCount() == 0) return;
    const TDrawingGuard guard(*this);
    const bool transparent = (FRenderOptions & RenderOption::PaintTransparent) != 0;
    const bool tiled = (FRenderOptions & RenderOption::PaintTiled) != 0;
    const bool direct = (FRenderOptions & RenderOption::PaintDirect) != 0;

    if (FFrames->ItemCount() == 1 || (FRenderOptions & RenderOption::PaintAnimated) == 0) {
        FFrames->FrameAt(0)->DrawAt(canvas, rect, transparent, tiled);
        return;
    }
    // Normally the picture a painter is animating into; one built for another purpose is
    // shown as it stands.
    if (FCachedBitmap != nullptr && !direct) {
        DrawCachedBitmap(canvas, rect, *RenderedBitmap());
        return;
    }

    // Held until the first frame is shown; the painter's end-of-run clean-up takes it again
    // on this thread while we wait, hence the re-entrant lock.
    std::lock_guard lock(FActivePainters->Lock);
    if (FDrawPainter != nullptr && &FDrawPainter->TargetCanvas() == &canvas &&
        FDrawPainter->TargetRect() == rect)
        return;  // already at work there (PaintDirect)
    StopDrawPainter();

    TCanvas* target = &canvas;
    TRect targetRect = rect;
    if (!direct) {
        TBitmap* blank = BlankBitmap();
        target = &blank->Canvas();
        targetRect = Rect(0, 0, blank->Width(), blank->Height());
        // The caller's picture under the document is the animation's backdrop.
        target->CopyRect(targetRect, canvas, rect);
    }
    TGIFPainter* painter = StartPainting(&FDrawPainter, *target, FRenderOptions, targetRect);
    if (painter == nullptr) return;
    StartPainter(painter);
    if (direct) return;

    // The painter draws its first frame through a cross-thread call, which runs here.
    for (;;) {
        const TGIFPainter* current = FDrawPainter;
        if (current == nullptr || current->Terminated() || current->FirstFramePainted()) break;
        // Elsewhere nobody could run the painter's calls: show what there is.
        if (!IsMainThread()) break;
        CheckSynchronize(kPumpSliceMs);
    }
    DrawCachedBitmap(canvas, rect, *RenderedBitmap());
}

TBitmap* TGIFImage::RenderedBitmap() {
    if (FFrames->ItemCount() == 0) return nullptr;
    if (FCachedBitmap != nullptr) return FCachedBitmap.get();
    auto bitmap = std::make_unique<TBitmap>();
    TGIFSubImage* first = FFrames->FrameAt(0);
    if (first->FrameWidth() == GetWidth() && first->FrameHeight() == GetHeight()) {
        if (TBitmap* frameBitmap = first->FrameBitmap()) bitmap->Assign(frameBitmap);
    } else {
        bitmap->SetPalette(GetPalette());
        bitmap->SetSize(GetWidth(), GetHeight());
        first->DrawAt(bitmap->Canvas(), Rect(0, 0, bitmap->Width(), bitmap->Height()), false,
                      false);
    }
    // Tied only once built, so that building it reports no change of the document.
    bitmap->OnChange = [this](TObject*) { Changed(this); };
    FCachedBitmap = std::move(bitmap);
    return FCachedBitmap.get();
}

TBitmap* TGIFImage::BlankBitmap() {
    if (FCachedBitmap != nullptr) return FCachedBitmap.get();
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPalette(GetPalette());
    bitmap->SetSize(GetWidth(), GetHeight());
    bitmap->OnChange = [this](TObject*) { Changed(this); };
    FCachedBitmap = std::move(bitmap);
    return FCachedBitmap.get();
}

void TGIFImage::DrawCachedBitmap(TCanvas& canvas, const TRect& rect, TBitmap& bitmap) {
    if ((FRenderOptions & RenderOption::PaintTiled) == 0) {
        canvas.StretchDraw(rect, bitmap);
        return;
    }
    // Repeated at its own size from rect's top-left corner; the last row and column of tiles
    // are cut at rect's edges.
    const std::int32_t width = bitmap.Width();
    const std::int32_t height = bitmap.Height();
    if (width <= 0 || height <= 0) return;
    for (std::int64_t top = rect.Top; top < rect.Bottom; top += height)
        for (std::int64_t left = rect.Left; left < rect.Right; left += width) {
            const auto x = static_cast<std::int32_t>(left);
            const auto y = static_cast<std::int32_t>(top);
            const std::int32_t w = std::min(width, rect.Right - x);
            const std::int32_t h = std::min(height, rect.Bottom - y);
            canvas.CopyRect(Rect(x, y, x + w, y + h), bitmap.Canvas(), Rect(0, 0, w, h));
        }
}
