// Small value types shared by every layer: colours, points and rectangles.
#pragma once

#include <cstdint>

/// A colour laid out 0x00BBGGRR (red in the low byte).
using TColor = std::uint32_t;

/// The "no colour" value.
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clWhite = 0x00FFFFFF;

/// Builds a colour from its components.
[[nodiscard]] constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
[[nodiscard]] constexpr std::uint8_t GetRValue(TColor c) { return static_cast<std::uint8_t>(c); }
[[nodiscard]] constexpr std::uint8_t GetGValue(TColor c) {
    return static_cast<std::uint8_t>(c >> 8);
}
[[nodiscard]] constexpr std::uint8_t GetBValue(TColor c) {
    return static_cast<std::uint8_t>(c >> 16);
}

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

/// A rectangle; Right and Bottom are exclusive.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    [[nodiscard]] constexpr std::int32_t Width() const { return Right - Left; }
    [[nodiscard]] constexpr std::int32_t Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

[[nodiscard]] constexpr TRect Rect(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom) {
    return TRect{left, top, right, bottom};
}
