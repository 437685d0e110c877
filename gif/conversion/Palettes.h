// The fixed palettes of colour reduction and display: web cube, greys, black and white,
// the 20 stock colours and the 256-colour halftone palette.
#pragma once

#include "platform/graphics/Palette.h"

/// The 216-colour web cube: entry 36 r + 6 g + b has (51 r, 51 g, 51 b); flags 0.
[[nodiscard]] TPaletteHandle MakeWebCubePalette();
/// 256 greys (i, i, i), flag no-collapse.
[[nodiscard]] TPaletteHandle MakeGrayRampPalette();
/// Black, then white; flag no-collapse.
[[nodiscard]] TPaletteHandle MakeBlackWhitePalette();
/// The greys 0x00, 0x80, 0xC0, 0xFF in that order; flag no-collapse.
[[nodiscard]] TPaletteHandle MakeStockGrayPalette();
/// The 20 stock colours of the system's default palette: the 16 standard colours plus money
/// green, sky blue, cream and medium grey, in the system palette's order.
[[nodiscard]] TPaletteHandle MakeStockColorPalette();
/// A general-purpose 256-colour halftone palette: the 20 stock colours, the 216 web cube
/// colours, then 20 greys between the cube's grey levels.
[[nodiscard]] TPaletteHandle MakeHalftonePalette();
