// Transparency masks of pictures: 8-bit bitmaps, non-zero where the picture is transparent.
#pragma once

#include <memory>

#include "platform/formats/Icon.h"
#include "platform/graphics/Bitmap.h"

/// The mask of a bitmap marked transparent: pixels of its transparent colour, which (as the
/// framework's automatic mode has it) is the colour of the bottom-left pixel.
[[nodiscard]] std::unique_ptr<TBitmap> MakeTransparencyMask(const TBitmap& bitmap);
/// The mask of an icon's transparent pixels.
[[nodiscard]] std::unique_ptr<TBitmap> MakeIconMask(const TIcon& icon);
