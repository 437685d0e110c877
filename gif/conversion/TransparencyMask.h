// Transparency masks of pictures: 8-bit bitmaps, non-zero where the picture is transparent.
#pragma once

#include <memory>

#include "platform/formats/Icon.h"
#include "platform/formats/metafile/Metafile.h"
#include "platform/graphics/Bitmap.h"

/// The mask of a bitmap marked transparent: pixels of its transparent colour, which (as the
/// framework's automatic mode has it) is the colour of the bottom-left pixel.
[[nodiscard]] std::unique_ptr<TBitmap> MakeTransparencyMask(const TBitmap& bitmap);
/// The mask of an icon's transparent pixels.
[[nodiscard]] std::unique_ptr<TBitmap> MakeIconMask(const TIcon& icon);
/// The mask of a metafile: drawn at its size on white and on black 24-bit bitmaps, the two
/// combined by exclusive-or into the white one; non-zero where they differ, which is where
/// the background shows through.
[[nodiscard]] std::unique_ptr<TBitmap> MakeMetafileMask(const TMetafile& metafile);
