// Zoom ladder steps; every ladder value is exact in single precision.
#include "main_window/ZoomMath.h"

#include <cmath>

#include "main_window/SelectionMath.h"

// Moves a zoom factor along a ladder of steps and converts between factors and percentages. The
// step functions return whole percentages, which ZoomFactor turns back into a factor.
float ZoomFactor(std::int32_t percent) {
    return static_cast<float>(static_cast<long double>(percent) / 100.0L);
}

bool ZoomFitsWindow(std::int32_t percent, std::int32_t windowWidth, std::int32_t windowHeight) {
    const double factor = percent / 100.0;
    return !(factor * windowWidth * factor * windowHeight > kMaxZoomedWindowArea);
}

std::optional<std::int32_t> ZoomInPercent(float zoom) {
    double z = zoom;
    if (z >= 10) return std::nullopt;
    if (z >= 2) z += 1;
    // A value raised by the line above is now at least 3 and skips this one, so a single step
    // applies.
    if (z >= 1 && z < 2) z += 0.5;
    if (z < 1) z += 0.25;
    return static_cast<std::int32_t>(std::lround(z * 100));
}

std::optional<std::int32_t> ZoomOutPercent(float zoom) {
    double z = zoom;
    if (z <= 0.25) return std::nullopt;
    if (z > 2) z -= 1;
    // Tested again after the subtraction: 3 has just become 2 and drops on to 1.5, passing over
    // 200 %.
    if (z > 1 && z <= 2)
        z -= 0.5;
    else if (z <= 1)
        z -= 0.25;
    return static_cast<std::int32_t>(std::lround(z * 100));
}

std::int32_t ZoomedLength(std::int32_t length, float zoom) { return PictureToView(length, zoom); }

std::string ZoomText(float zoom) {
    return std::to_string(std::lround(static_cast<double>(zoom) * 100)) + " %";
}
