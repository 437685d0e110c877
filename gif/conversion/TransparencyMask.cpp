// Building transparency masks from a bitmap's transparent colour, an icon's mask or a metafile's
// drawings on white and on black.
#include "gif/conversion/TransparencyMask.h"

#include <utility>

#include "platform/graphics/Canvas.h"

namespace {

// Builds 8-bit masks of the source's size, where index 1 (white) marks a transparent pixel and
// index 0 (black) any other. Both builders start from the same two-colour blank and fill it row by
// row, and the caller owns the result.
std::unique_ptr<TBitmap> BlankMask(std::int32_t width, std::int32_t height) {
    auto mask = std::make_unique<TBitmap>(width, height, TPixelFormat::pf8bit);
    mask->SetColorTable({TPaletteEntry{0, 0, 0, 0}, TPaletteEntry{255, 255, 255, 0}});
    return mask;
}

}  // namespace

std::unique_ptr<TBitmap> MakeTransparencyMask(const TBitmap& bitmap) {
    auto mask = BlankMask(bitmap.Width(), bitmap.Height());
    // Returns before the corner is read, as an empty bitmap has no pixel there.
    if (bitmap.Empty()) return mask;
    const TColor transparent = bitmap.GetPixelColor(0, bitmap.Height() - 1);
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = mask->ScanLine(y);
        // The bottom-left pixel matches itself, so a one-colour bitmap gives a mask of all ones.
        for (std::int32_t x = 0; x < bitmap.Width(); ++x)
            row[x] = bitmap.GetPixelColor(x, y) == transparent ? 1 : 0;
    }
    return mask;
}

std::unique_ptr<TBitmap> MakeIconMask(const TIcon& icon) {
    auto mask = BlankMask(icon.Width(), icon.Height());
    for (std::int32_t y = 0; y < icon.Height(); ++y) {
        std::uint8_t* row = mask->ScanLine(y);
        for (std::int32_t x = 0; x < icon.Width(); ++x) row[x] = icon.IsTransparent(x, y) ? 1 : 0;
    }
    return mask;
}

std::unique_ptr<TBitmap> MakeMetafileMask(const TMetafile& metafile) {
    const std::int32_t width = metafile.Width();
    const std::int32_t height = metafile.Height();
    const auto drawOn = [&](TColor background) {
        auto drawn = std::make_unique<TBitmap>(width, height, TPixelFormat::pf24bit);
        drawn->Canvas().Brush.Color = background;
        drawn->Canvas().FillRect(Rect(0, 0, width, height));
        // Drawing reads the picture only; Draw is not const because every graphic's is not.
        drawn->Canvas().Draw(0, 0, const_cast<TMetafile&>(metafile));
        return drawn;
    };
    const std::unique_ptr<TBitmap> white = drawOn(clWhite);
    const std::unique_ptr<TBitmap> black = drawOn(clBlack);
    auto mask = BlankMask(width, height);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* combined = white->ScanLine(y);
        const std::uint8_t* other = std::as_const(*black).ScanLine(y);
        for (std::size_t i = 0; i < rowBytes; ++i) combined[i] ^= other[i];
        // Any bit left set, in any channel, marks a pixel whose colour the background made.
        std::uint8_t* row = mask->ScanLine(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = combined + 3 * static_cast<std::ptrdiff_t>(x);
            row[x] = (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
        }
    }
    return mask;
}
