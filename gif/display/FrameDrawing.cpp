// Drawing one frame: placed on the logical screen, stretched or tiled, opaque or through
// its transparency mask.
#include <algorithm>
#include <mutex>

#include "gif/display/MaskedStretchBlit.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// value * numerator / denominator rounded to the nearest, halves away from zero.
std::int32_t ScaledRounded(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t product = value * numerator;
    const std::int64_t half = denominator / 2;
    return static_cast<std::int32_t>(product >= 0 ? (product + half) / denominator
                                                  : -((-product + half) / denominator));
}

// Calls action with each tile's rectangle: the frame at its own size at (rect.Left + FrameLeft
// + i * LogicalWidth, rect.Top + FrameTop + j * LogicalHeight) while the tile starts inside.
template <class Action>
void ForEachTile(const TGIFSubImage& frame, const TRect& rect, const Action& action) {
    const TGIFImage* document = frame.OwnerImage();
    // A screen of 0 would repeat in place forever.
    const std::int32_t stepX = std::max(document != nullptr ? document->GetWidth() : 0, 1);
    const std::int32_t stepY = std::max(document != nullptr ? document->GetHeight() : 0, 1);
    for (std::int64_t top = std::int64_t{rect.Top} + frame.FrameTop(); top < rect.Bottom;
         top += stepY)
        for (std::int64_t left = std::int64_t{rect.Left} + frame.FrameLeft(); left < rect.Right;
             left += stepX) {
            const auto x = static_cast<std::int32_t>(left);
            const auto y = static_cast<std::int32_t>(top);
            action(Rect(x, y, x + frame.FrameWidth(), y + frame.FrameHeight()));
        }
}

}  // namespace

TRect TGIFSubImage::PlacedFrameRect(const TRect& rect) const {
    const TGIFImage* document = OwnerImage();
    const std::int64_t logicalWidth = document != nullptr ? document->GetWidth() : 0;
    const std::int64_t logicalHeight = document != nullptr ? document->GetHeight() : 0;
    // Without a logical screen the frame keeps its own scale.
    const std::int64_t width = logicalWidth > 0 ? logicalWidth : rect.Width();
    const std::int64_t height = logicalHeight > 0 ? logicalHeight : rect.Height();
    if (width == 0 || height == 0) return rect;
    return Rect(rect.Left + ScaledRounded(FrameLeft(), rect.Width(), width),
                rect.Top + ScaledRounded(FrameTop(), rect.Height(), height),
                rect.Left + ScaledRounded(FrameLeft() + FrameWidth(), rect.Width(), width),
                rect.Top + ScaledRounded(FrameTop() + FrameHeight(), rect.Height(), height));
}

void TGIFSubImage::DrawAt(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    DrawStretched(canvas, tile ? rect : PlacedFrameRect(rect), transparent, tile);
}

void TGIFSubImage::DrawStretched(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    TGIFImage* document = OwnerImage();
    std::unique_lock<std::recursive_mutex> render;
    if (document != nullptr) render = std::unique_lock(document->RenderLock());

    if (transparent && HasTransparency() && HasTransparencyMask()) {
        TBitmap* bitmap = FrameBitmap();
        const TBitmap* mask = TransparencyMask();
        if (bitmap == nullptr || mask == nullptr) return;
        const TRect whole = Rect(0, 0, bitmap->Width(), bitmap->Height());
        if (!tile) {
            MaskedStretchBlit(canvas, rect, bitmap->Canvas(), whole, *mask);
        } else {
            ForEachTile(*this, rect, [&](const TRect& r) {
                MaskedStretchBlit(canvas, r, bitmap->Canvas(), whole, *mask);
            });
        }
        canvas.Changed();
        return;
    }
    TBitmap* bitmap = FrameBitmap();
    if (bitmap == nullptr) return;
    if (tile)
        ForEachTile(*this, rect, [&](const TRect& r) { canvas.StretchDraw(r, *bitmap); });
    else
        canvas.StretchDraw(rect, *bitmap);
}
