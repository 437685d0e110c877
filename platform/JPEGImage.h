// TJPEGImage: a JPEG picture decoded with libjpeg, for the picture registry ("jpg", "jpeg").
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/Picture.h"

namespace JPEGMessages {
/// A file libjpeg refuses; %s is libjpeg's message number.
inline constexpr const char* kJPEGError = "JPEG-Fehler #%s";
inline constexpr const char* kChangeJPGSize =
    "Die Größe eines JPEG-Bildes kann nicht geändert werden";
}  // namespace JPEGMessages

/// A JPEG picture: keeps the file's bytes and the decoded 24-bit bitmap, turned upright as the
/// file's Exif orientation says. Only decoding is offered; saving writes the bytes that were
/// loaded.
class TJPEGImage : public TGraphic {
  public:
    TJPEGImage();
    ~TJPEGImage() override;

    void Assign(const TPersistent* source) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    [[nodiscard]] bool GetEmpty() const override { return FBitmap == nullptr; }
    [[nodiscard]] std::int32_t GetHeight() const override;
    [[nodiscard]] std::int32_t GetWidth() const override;
    /// The size of a JPEG picture cannot change: throws EInvalidGraphic.
    void SetHeight(std::int32_t value) override;
    void SetWidth(std::int32_t value) override;
    /// Reads the rest of the stream as one JPEG file and decodes it. Throws EInvalidGraphic
    /// ("JPEG-Fehler #n") for data libjpeg refuses and EOutOfResources for pictures beyond
    /// the bitmap size limit; the picture is unchanged on failure.
    void LoadFromStream(TStream& stream) override;
    /// Writes the JPEG bytes that were loaded (nothing for an empty picture).
    void SaveToStream(TStream& stream) override;

    /// The decoded picture (nullptr when empty).
    [[nodiscard]] const TBitmap* Bitmap() const noexcept { return FBitmap.get(); }

    [[nodiscard]] std::string ClassName() const override { return "TJPEGImage"; }

    /// The largest JPEG file read into memory.
    static constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

  protected:
    /// A bitmap target receives the decoded pixels (shared, not copied).
    void AssignTo(TPersistent* dest) const override;

  private:
    std::vector<std::uint8_t> FData;
    std::shared_ptr<const TBitmap> FBitmap;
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
