// The zoom ladder, the zoom size check and the zoomed sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The largest zoomed window area the view accepts.
inline constexpr double kMaxZoomedWindowArea = 4'000'000.0;

/// The zoom factor of a percentage, in single precision (150 -> 1.5).
[[nodiscard]] float ZoomFactor(std::int32_t percent);

/// True when (p / 100) x width x (p / 100) x height of the window's outer size is at most
/// kMaxZoomedWindowArea. The picture's size plays no part.
[[nodiscard]] bool ZoomFitsWindow(std::int32_t percent, std::int32_t windowWidth,
                                  std::int32_t windowHeight);

/// The next step up the ladder 25, 50, 75, 100, 150, 200, 300 ... 1000 as a percentage, or
/// std::nullopt at 1000 % and above.
[[nodiscard]] std::optional<std::int32_t> ZoomInPercent(float zoom);
/// The next step down (300 % goes to 150 %), or std::nullopt at 25 % and below.
[[nodiscard]] std::optional<std::int32_t> ZoomOutPercent(float zoom);

/// trunc(length x zoom): a picture edge in view pixels.
[[nodiscard]] std::int32_t ZoomedLength(std::int32_t length, float zoom);

/// The status text of a zoom: the percentage as a whole number, then " %" ("150 %").
[[nodiscard]] std::string ZoomText(float zoom);
