// The screen's colour depth, as the window system reports it.
#pragma once

#include <functional>

/// Bits per pixel and planes of the screen.
struct TScreenDepth {
    int BitsPerPixel = 24;
    int Planes = 1;
};

/// The screen's depth: what the window system's query says, or 24 bits in one plane for a
/// program without a screen.
[[nodiscard]] TScreenDepth ScreenDepth();
/// Installs the window system's query; empty restores the default.
void SetScreenDepthQuery(std::function<TScreenDepth()> query);
