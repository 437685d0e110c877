// TPNGImage: a PNG picture decoded with libpng, for the picture registry ("png").
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/formats/DecodedImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Picture.h"

namespace PNGMessages {
/// A file libpng refuses; %s is libpng's own reason ("Not a PNG file", "IDAT: CRC error").
inline constexpr const char* kPNGError = "PNG-Fehler: %s";
inline constexpr const char* kChangePNGSize =
    "Die Größe eines PNG-Bildes kann nicht geändert werden";
/// libpng's reason when the file ends before the picture does.
inline constexpr const char* kTruncated = "Read Error";
}  // namespace PNGMessages

/// A PNG picture: keeps the file's bytes and the decoded 24-bit bitmap. Every colour type and
/// bit depth is read (palette, grey, true colour, with or without alpha; 1 to 16 bits;
/// interlaced or not); 16-bit samples are rounded to 8 bits, transparent pixels are composited
/// over white, gamma and colour-space chunks are not applied. LoadFromStream throws
/// EInvalidGraphic ("PNG-Fehler: reason") for data libpng refuses and EOutOfResources for
/// pictures beyond the pixel budget ("Frame exceeds the pixel limit", checked on the header
/// before any row is allocated) or the bitmap size limit; the size cannot change
/// (EInvalidGraphic).
class TPNGImage : public TDecodedImage {
  public:
    TPNGImage();
    ~TPNGImage() override;

    [[nodiscard]] std::string ClassName() const override { return "TPNGImage"; }

  protected:
    [[nodiscard]] std::unique_ptr<TBitmap> Decode(const std::vector<std::uint8_t>& bytes,
                                                  std::int64_t maxPixels) const override;
    [[nodiscard]] const char* SizeChangeMessage() const override {
        return PNGMessages::kChangePNGSize;
    }
};

[[nodiscard]] const TGraphicClass& PNGGraphicClass();
/// Registers TPNGImage for "png" (a second call changes nothing).
void RegisterPNGImage();

/// Decodes PNG bytes into a 24-bit bitmap of at most maxPixels pixels; throws as
/// TPNGImage::LoadFromStream.
[[nodiscard]] std::unique_ptr<TBitmap> DecodePNG(
    std::span<const std::uint8_t> bytes, std::int64_t maxPixels = TDecodedImage::kDefaultMaxPixels);
