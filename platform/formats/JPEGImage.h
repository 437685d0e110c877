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
/// libjpeg's own text for a picture without pixels (a file that refuses, or is damaged, fails
/// with libjpeg's own message: "Premature end of JPEG file", "Not a JPEG file: ...").
inline constexpr const char* kEmptyImage = "Empty JPEG image (DNL not supported)";
inline constexpr const char* kChangeJPGSize =
    "Die Größe eines JPEG-Bildes kann nicht geändert werden";
}  // namespace JPEGMessages

/// A JPEG picture: keeps the file's bytes and the decoded 24-bit bitmap, turned upright as the
/// file's Exif orientation says. LoadFromStream throws EInvalidGraphic with libjpeg's own
/// message for data libjpeg refuses or reports damaged (a file cut short, corrupt data: never
/// a picture padded with grey), and EOutOfResources for pictures beyond the pixel budget
/// ("Frame exceeds the pixel limit", checked on the header before anything is decoded) or the
/// bitmap size limit; the size cannot change (EInvalidGraphic).
class TJPEGImage : public TDecodedImage {
  public:
    TJPEGImage();
    ~TJPEGImage() override;

    [[nodiscard]] std::string ClassName() const override { return "TJPEGImage"; }

  protected:
    [[nodiscard]] std::unique_ptr<TBitmap> Decode(const std::vector<std::uint8_t>& bytes,
                                                  std::int64_t maxPixels) const override;
    [[nodiscard]] const char* SizeChangeMessage() const override {
        return JPEGMessages::kChangeJPGSize;
    }
};

[[nodiscard]] const TGraphicClass& JPEGGraphicClass();
/// Registers TJPEGImage for "jpg" and "jpeg" (a second call changes nothing).
void RegisterJPEGImage();

/// Decodes JPEG bytes into a 24-bit bitmap of at most maxPixels pixels, turned upright by the
/// Exif orientation; throws as TJPEGImage::LoadFromStream.
[[nodiscard]] std::unique_ptr<TBitmap> DecodeJPEG(
    const std::vector<std::uint8_t>& bytes,
    std::int64_t maxPixels = TDecodedImage::kDefaultMaxPixels);

/// The orientation (1 to 8, as Exif numbers them) that an APP1 segment's payload records: the
/// "Exif" identifier, then a TIFF header whose first directory holds the tag 0x0112. 1 (as
/// stored) for any other segment, a missing tag, a value outside 1 to 8 or a damaged
/// structure: a broken tag never stops the picture from being shown.
[[nodiscard]] int ExifOrientation(std::span<const std::uint8_t> app1);
