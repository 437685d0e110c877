// TCanvas: drawing operations on a TBitmap (copies, stretches, fills, pixels).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Types.h"

class TBitmap;
class TGraphic;

/// How CopyRect and Draw combine source and destination pixels.
enum class TCopyMode : std::uint8_t { cmSrcCopy, cmSrcAnd, cmSrcPaint, cmSrcInvert };

struct TBrush {
    TColor Color = clWhite;
};

struct TPen {
    TColor Color = clBlack;
};

/// Draws on the bitmap it belongs to; never owns it.
class TCanvas {
  public:
    explicit TCanvas(TBitmap& bitmap) : FBitmap(bitmap) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    /// Copies source's rectangle into dest of this canvas, combining by CopyMode. Rectangles
    /// of equal size copy pixel for pixel; otherwise the source is stretched by
    /// nearest-neighbour sampling. Source pixels outside the source picture count as black,
    /// destination pixels outside this picture are skipped.
    void CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect);
    /// Copies source's rectangle into dest like CopyRect with cmSrcCopy, except where mask (a
    /// 1-bit bitmap of the source's size, its pixels matching the source's) has a set bit:
    /// there the destination is kept. Mask pixels outside the mask count as clear.
    void MaskedCopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect,
                        const TBitmap& mask);
    /// Fills the rectangle (clipped to the picture) with Brush.Color.
    void FillRect(const TRect& rect);
    /// Draws a picture at its own size with its top-left corner at (x, y).
    void Draw(std::int32_t x, std::int32_t y, TGraphic& graphic);
    /// Draws a picture stretched into rect.
    void StretchDraw(const TRect& rect, TGraphic& graphic);

    [[nodiscard]] TColor Pixel(std::int32_t x, std::int32_t y) const;
    void SetPixel(std::int32_t x, std::int32_t y, TColor color);

    [[nodiscard]] TBitmap& Bitmap() const noexcept { return FBitmap; }
    /// Tells the bitmap's owner that the picture changed (every drawing operation does).
    void Changed();
    /// A token that expires when the canvas goes away: a holder of a canvas it does not own
    /// tells through it whether the canvas still exists.
    [[nodiscard]] std::weak_ptr<const void> Handle() const noexcept { return FHandle; }

    TBrush Brush;
    TPen Pen;
    TCopyMode CopyMode = TCopyMode::cmSrcCopy;

  private:
    TBitmap& FBitmap;
    std::shared_ptr<const int> FHandle = std::make_shared<const int>(0);
};
