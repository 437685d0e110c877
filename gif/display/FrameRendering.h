// Helpers of frame rendering that tests reach directly: the render target and mask rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/graphics/Bitmap.h"

namespace detail {

/// Frames of more pixels than this are rendered into a bitmap first switched to 1 bit, so that
/// sizing it never allocates a full-colour picture first.
inline constexpr std::int64_t kLargeFramePixels = 500000;
/// Rendering reports progress at every row divisible by this.
inline constexpr std::int32_t kProgressRows = 32;

/// The new bitmap a frame of width x height is rendered into: pf1bit for a large frame, the
/// bitmap's default format otherwise.
[[nodiscard]] std::unique_ptr<TBitmap> CreateRenderTarget(std::int32_t width, std::int32_t height);

/// Bytes of one transparency mask row: padded to 16 bits, as monochrome bitmaps keep rows.
[[nodiscard]] constexpr std::size_t MaskRowBytes(std::int32_t width) noexcept {
    return static_cast<std::size_t>((width + 15) / 16) * 2;
}

/// The dithered rendering's stand-in for a transparent pixel: one above the web cube index of
/// the transparent colour (r, g, b), which makes a colour on the cube land on its own index.
[[nodiscard]] constexpr std::uint8_t TransparentFiller(std::uint8_t r, std::uint8_t g,
                                                       std::uint8_t b) noexcept {
    // round(6g / 51) and round(36r / 51): (6g * 2 + 51) / 102 for non-negative values.
    const int index = b / 51 + (6 * g * 2 + 51) / 102 + (36 * r * 2 + 51) / 102 + 1;
    return static_cast<std::uint8_t>(index % 256);
}

}  // namespace detail
