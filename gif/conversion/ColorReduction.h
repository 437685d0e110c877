// ReduceBitmapColors: a bitmap of any format to an 8-bit bitmap of at most 256 colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gif/model/GIFSettings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

/// Reduces bitmap to a new 8-bit bitmap (owned by the caller) whose 256-entry colour table
/// holds the method's palette, padded with black; its pixels are palette indices. KeepColors
/// gives a 24-bit copy instead. For the other methods the bitmap itself is converted to 24
/// bits in place. A method above 9, or a palette without entries (CallerPalette without
/// palette), gives an empty bitmap, and so does a dither kind above 6. paletteBits (1..8)
/// serves OctreeAdaptive, which fits 2^paletteBits colours to the bitmap; palette serves
/// CallerPalette only.
[[nodiscard]] std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& bitmap, TReductionMethod method,
                                                          TDitherKind ditherKind,
                                                          std::int32_t paletteBits,
                                                          const TPaletteHandle& palette);

/// The best adaptive palette, a reduction outside the document's methods: reduces bitmap
/// (converted to 24 bits in place) to a new 8-bit bitmap whose colour table holds up to
/// 2^paletteBits (paletteBits clamped to 1..8) colours fitted to it by TClusterQuantizer,
/// padded with black to 256 entries. A picture of no more distinct colours keeps exactly its
/// own. Without dithering every pixel takes its nearest entry and each entry is then moved to
/// the mean of its pixels; with a dither kind the ditherer walks the rows over the exactly
/// nearest entries (TNearestColorLookup). The work is shared among up to threads threads (0
/// counts as 1) without changing a byte of the result. A dither kind above 6 gives an empty
/// bitmap, as in ReduceBitmapColors.
[[nodiscard]] std::unique_ptr<TBitmap> ReduceBitmapColorsBest(TBitmap& bitmap,
                                                              TDitherKind ditherKind,
                                                              std::int32_t paletteBits,
                                                              std::size_t threads);
