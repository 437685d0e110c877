// The selection's arithmetic: clamping, snapping to the grid, and view/picture conversion.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

/// The corners ordered: Left = min(x1, x2), Top = min(y1, y2), Right = max, Bottom = max.
[[nodiscard]] TRect NormalizedRect(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                   std::int32_t y2);

/// A view coordinate clamped to 0 .. size.
[[nodiscard]] std::int32_t ClampToView(std::int32_t value, std::int32_t size);

/// The largest multiple of 2 x cells that is not greater than distance (cells >= 1,
/// distance >= 0): every one of the cells then gets an even share.
[[nodiscard]] std::int32_t SnapDistance(std::int32_t distance, std::int32_t cells);

/// trunc(value / zoom) in extended precision; zoom must be greater than 0.
[[nodiscard]] std::int32_t ViewToPicture(std::int32_t value, float zoom);
/// trunc(value x zoom) in extended precision.
[[nodiscard]] std::int32_t PictureToView(std::int32_t value, float zoom);

/// True when rect lies within a picture of width x height pixels (0 <= Left, Top and Right <=
/// width, Bottom <= height), so that every section cut from it is made of the picture's pixels.
[[nodiscard]] bool LiesWithin(const TRect& rect, std::int32_t width, std::int32_t height);

/// Each of the four numbers times zoom, truncated toward zero (the selection as drawn).
[[nodiscard]] TRect ScaleRect(const TRect& rect, float zoom);

/// The outcome of moving the selection's corner to a pointer position.
struct TSnapResult {
    TPoint Corner;         ///< the moving corner in view pixels, clamped and snapped
    std::int32_t N = 0;    ///< snapped width in picture pixels (shown in the status bar)
    std::int32_t M = 0;    ///< snapped height in picture pixels
    TRect ImageSelection;  ///< the selection in picture pixels, each view corner converted alone
    TRect ViewSelection;   ///< the selection in view pixels
};

/// Moves the corner to pointer: clamps it to the view (0 .. viewWidth, 0 .. viewHeight), snaps
/// the distances to the anchor in picture pixels to multiples of 2 x columns and 2 x rows, and
/// places the corner back in view pixels. zoom must be greater than 0 and columns, rows >= 1.
[[nodiscard]] TSnapResult SnapSelection(TPoint anchor, TPoint pointer, std::int32_t viewWidth,
                                        std::int32_t viewHeight, float zoom, std::int32_t columns,
                                        std::int32_t rows);
