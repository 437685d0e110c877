// ReduceBitmapColors: a bitmap of any format to an 8-bit bitmap of at most 256 colours.
#pragma once

class TLZWCodeParse;

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gif/model/GIFSettings.h"
#include "platform/core/Types.h"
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

/// ReduceBitmapColors that, for Floyd-Steinberg on the web cube walked one channel per thread,
/// also runs the LZW parse of the result's rows (top to bottom) on a thread of its own as each
/// row is finished, and hands it over in codes (not yet finished; rows pointing into the
/// result). Any other reduction leaves codes empty.
[[nodiscard]] std::unique_ptr<TBitmap> ReduceBitmapColorsParsing(
    TBitmap& bitmap, TReductionMethod method, TDitherKind ditherKind, std::int32_t paletteBits,
    std::unique_ptr<TLZWCodeParse>& codes);

/// Whether ReduceBitmapRectColors serves method and ditherKind: every method whose palette is
/// fixed or the caller's (not KeepColors, not the octree palettes fitted to a whole bitmap),
/// with every dither kind.
[[nodiscard]] bool ReducesRectInPlace(TReductionMethod method, TDitherKind ditherKind) noexcept;

/// ReduceBitmapColors for the pixels of rect within a 24-bit bitmap, read where they are: the
/// bitmap is neither copied nor changed. The indices go to indices (rect's width bytes a row,
/// the rows one after another, top row first), exactly those of the bitmap ReduceBitmapColors
/// would make of a bitmap holding rect's pixels; the result is that bitmap's colour table (256
/// entries). nullopt, with nothing written, when that is not served here: a method or dither
/// kind ReducesRectInPlace refuses, a bitmap of another format, a rect that is empty or not
/// wholly within the bitmap, indices too short, or no palette for CallerPalette.
[[nodiscard]] std::optional<std::vector<TPaletteEntry>> ReduceBitmapRectColors(
    const TBitmap& bitmap, const TRect& rect, TReductionMethod method, TDitherKind ditherKind,
    const TPaletteHandle& palette, std::span<std::uint8_t> indices);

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
