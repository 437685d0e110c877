// TPNGImage: a PNG picture decoded with libpng, for the picture registry ("png").
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/Picture.h"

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
/// over white, gamma and colour-space chunks are not applied. Only decoding is offered; saving
/// writes the bytes that were loaded.
class TPNGImage : public TGraphic {
  public:
    TPNGImage();
    ~TPNGImage() override;

    void Assign(const TPersistent* source) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    [[nodiscard]] bool GetEmpty() const override { return FBitmap == nullptr; }
    [[nodiscard]] std::int32_t GetHeight() const override;
    [[nodiscard]] std::int32_t GetWidth() const override;
    /// The size of a PNG picture cannot change: throws EInvalidGraphic.
    void SetHeight(std::int32_t value) override;
    void SetWidth(std::int32_t value) override;
    /// Reads the rest of the stream as one PNG file and decodes it. Throws EInvalidGraphic
    /// ("PNG-Fehler: reason") for data libpng refuses and EOutOfResources for pictures beyond
    /// the bitmap size limit; the picture is unchanged on failure.
    void LoadFromStream(TStream& stream) override;
    /// Writes the PNG bytes that were loaded (nothing for an empty picture).
    void SaveToStream(TStream& stream) override;

    /// The decoded picture (nullptr when empty).
    [[nodiscard]] const TBitmap* Bitmap() const noexcept { return FBitmap.get(); }

    [[nodiscard]] std::string ClassName() const override { return "TPNGImage"; }

    /// The largest PNG file read into memory.
    static constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

  protected:
    /// A bitmap target receives the decoded pixels (shared, not copied).
    void AssignTo(TPersistent* dest) const override;

  private:
    std::vector<std::uint8_t> FData;
    std::shared_ptr<const TBitmap> FBitmap;
};

[[nodiscard]] const TGraphicClass& PNGGraphicClass();
/// Registers TPNGImage for "png" (a second call changes nothing).
void RegisterPNGImage();

/// Decodes PNG bytes into a 24-bit bitmap; throws as TPNGImage::LoadFromStream.
[[nodiscard]] std::unique_ptr<TBitmap> DecodePNG(std::span<const std::uint8_t> bytes);
