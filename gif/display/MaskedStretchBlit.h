// MaskedStretchBlit: copies a picture through its transparency mask, stretching as needed.
#pragma once

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

/// Copies sourceRect of source into destRect of dest, stretched by nearest-neighbour sampling
/// when the sizes differ, and leaves dest unchanged wherever mask (a 1-bit bitmap of the
/// source's size) has a set bit.
void MaskedStretchBlit(TCanvas& dest, const TRect& destRect, const TCanvas& source,
                       const TRect& sourceRect, const TBitmap& mask);
