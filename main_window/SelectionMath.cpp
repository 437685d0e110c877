// Selection arithmetic in extended precision, saturated to 32 bits.
#include "main_window/SelectionMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Converts between view and picture pixels and snaps a dragged selection to the grid.
// SnapSelection leads the way: it clamps the pointer, measures its distance from the anchor,
// converts that to picture pixels, snaps it and places the corner back in the view. Conversions
// pass through Saturate, so large values stop at the 32-bit limits instead of overflowing.
std::int32_t Saturate(long double value) {
    constexpr auto kMin = static_cast<long double>(std::numeric_limits<std::int32_t>::min());
    constexpr auto kMax = static_cast<long double>(std::numeric_limits<std::int32_t>::max());
    // Written as a negation so that NaN, which fails every comparison, also ends here and never
    // reaches the cast.
    if (!(value >= kMin)) return std::numeric_limits<std::int32_t>::min();
    if (value > kMax) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(value));
}

std::int32_t Distance(std::int32_t a, std::int32_t b) {
    // Widened first: the distance between the two 32-bit limits is 4294967295, which is then
    // capped at 2147483647.
    const std::int64_t d = std::llabs(static_cast<std::int64_t>(a) - b);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(d, std::numeric_limits<std::int32_t>::max()));
}

// The snapped selection's corner, once the distances are whole sections: the snapped distance
// from the anchor, on the side the pointer was (equal values count as the lower side).
std::int32_t PlaceCorner(std::int32_t anchor, std::int32_t corner, std::int32_t snapped,
                         float zoom) {
    // Snapping and truncation only shorten the distance, so the corner never passes the pointer.
    const std::int64_t offset = PictureToView(snapped, zoom);
    const std::int64_t placed = anchor < corner ? anchor + offset : anchor - offset;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(placed, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TRect NormalizedRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    return Rect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

// size itself is allowed because right and bottom edges are exclusive.
std::int32_t ClampToView(std::int32_t value, std::int32_t size) {
    if (value < 0) return 0;
    if (value > size) return size;
    return value;
}

// With 2 cells the step is 4, so 54 becomes 52 and anything below 4 becomes 0.
std::int32_t SnapDistance(std::int32_t distance, std::int32_t cells) {
    if (distance <= 0 || cells <= 0) return 0;
    const std::int64_t step = 2 * static_cast<std::int64_t>(cells);
    return static_cast<std::int32_t>(distance - distance % step);
}

// Truncation makes the round trip lossy: at zoom 2, view 5 gives picture 2, which gives view 4.
std::int32_t ViewToPicture(std::int32_t value, float zoom) {
    return Saturate(static_cast<long double>(value) / static_cast<long double>(zoom));
}

std::int32_t PictureToView(std::int32_t value, float zoom) {
    return Saturate(static_cast<long double>(value) * static_cast<long double>(zoom));
}

// Expects ordered corners; an empty rectangle passes.
bool LiesWithin(const TRect& rect, std::int32_t width, std::int32_t height) {
    return rect.Left >= 0 && rect.Top >= 0 && rect.Right <= width && rect.Bottom <= height;
}

TRect ScaleRect(const TRect& rect, float zoom) {
    return Rect(PictureToView(rect.Left, zoom), PictureToView(rect.Top, zoom),
                PictureToView(rect.Right, zoom), PictureToView(rect.Bottom, zoom));
}

TSnapResult SnapSelection(TPoint anchor, TPoint pointer, std::int32_t viewWidth,
                          std::int32_t viewHeight, float zoom, std::int32_t columns,
                          std::int32_t rows) {
    TSnapResult r;
    const std::int32_t cx = ClampToView(pointer.X, viewWidth);
    const std::int32_t cy = ClampToView(pointer.Y, viewHeight);
    // Anchor 10, pointer 118, zoom 2, 2 columns: distance 108 is 54 picture pixels, N is 52 and
    // the corner lands at 10 + 104 = 114.
    r.N = SnapDistance(ViewToPicture(Distance(anchor.X, cx), zoom), columns);
    r.M = SnapDistance(ViewToPicture(Distance(anchor.Y, cy), zoom), rows);
    r.Corner = TPoint{PlaceCorner(anchor.X, cx, r.N, zoom), PlaceCorner(anchor.Y, cy, r.M, zoom)};
    r.ImageSelection =
        NormalizedRect(ViewToPicture(anchor.X, zoom), ViewToPicture(anchor.Y, zoom),
                       ViewToPicture(r.Corner.X, zoom), ViewToPicture(r.Corner.Y, zoom));
    r.ViewSelection = NormalizedRect(anchor.X, anchor.Y, r.Corner.X, r.Corner.Y);
    return r;
}
