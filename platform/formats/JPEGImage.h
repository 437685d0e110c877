// TJPEGImage: a JPEG picture decoded with libjpeg, for the picture registry ("jpg", "jpeg").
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

namespace JPEGMessages {
/// A file libjpeg refuses; %s is libjpeg's message number.
inline constexpr const char* kJPEGError = "JPEG-Fehler #%s";
inline constexpr const char* kChangeJPGSize =
    "Die Größe eines JPEG-Bildes kann nicht geändert werden";
}  // namespace JPEGMessages

/// A JPEG picture: keeps the file's bytes and the decoded 24-bit bitmap, turned upright as the
/// file's Exif orientation says. LoadFromStream throws EInvalidGraphic ("JPEG-Fehler #n") for
/// data libjpeg refuses and EOutOfResources for pictures beyond the bitmap size limit; the
/// size cannot change (EInvalidGraphic).
class TJPEGImage : public TDecodedImage {
  public:
    TJPEGImage();
    ~TJPEGImage() override;

    [[nodiscard]] std::string ClassName() const override { return "TJPEGImage"; }

  protected:
    [[nodiscard]] std::unique_ptr<TBitmap> Decode(
        const std::vector<std::uint8_t>& bytes) const override;
    [[nodiscard]] const char* SizeChangeMessage() const override {
        return JPEGMessages::kChangeJPGSize;
    }
};

[[nodiscard]] const TGraphicClass& JPEGGraphicClass();
/// Registers TJPEGImage for "jpg" and "jpeg" (a second call changes nothing).
void RegisterJPEGImage();

/// Decodes JPEG bytes into a 24-bit bitmap, turned upright by the Exif orientation; throws as
/// TJPEGImage::LoadFromStream.
[[nodiscard]] std::unique_ptr<TBitmap> DecodeJPEG(const std::vector<std::uint8_t>& bytes);

/// The orientation (1 to 8, as Exif numbers them) that an APP1 segment's payload records: the
/// "Exif" identifier, then a TIFF header whose first directory holds the tag 0x0112. 1 (as
/// stored) for any other segment, a missing tag, a value outside 1 to 8 or a damaged
/// structure: a broken tag never stops the picture from being shown.
[[nodiscard]] int ExifOrientation(std::span<const std::uint8_t> app1);
