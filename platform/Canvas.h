// TCanvas: drawing operations on a TBitmap (copies, stretches, fills, pixels).
#pragma once

#include <cstdint>

#include "platform/Types.h"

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
    /// Fills the rectangle (clipped to the picture) with Brush.Color.
    void FillRect(const TRect& rect);
    /// Draws a picture at its own size with its top-left corner at (x, y).
    void Draw(std::int32_t x, std::int32_t y, TGraphic& graphic);
    /// Draws a picture stretched into rect.
    void StretchDraw(const TRect& rect, TGraphic& graphic);

    [[nodiscard]] TColor Pixel(std::int32_t x, std::int32_t y) const;
    void SetPixel(std::int32_t x, std::int32_t y, TColor color);

    [[nodiscard]] TBitmap& Bitmap() const noexcept { return FBitmap; }

    TBrush Brush;
    TPen Pen;
    TCopyMode CopyMode = TCopyMode::cmSrcCopy;

  private:
    TBitmap& FBitmap;
};
