// TIcon: a Windows icon (.ico) picture read by a small bounds-checked reader of ours.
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

namespace IconMessages {
inline constexpr const char* kInvalidIcon = "Symbol ist ungültig";
inline constexpr const char* kChangeIconSize = "Die Größe eines Symbols kann nicht geändert werden";
}  // namespace IconMessages

/// An icon file: the largest image of the file (bitmap images with 1, 4, 8, 24 or 32 bits per
/// pixel; compressed PNG images are skipped) with its transparency mask. The bytes, the
/// bitmap, the size and saving are those of every decoded picture; the icon adds the mask.
class TIcon : public TDecodedImage {
  public:
    TIcon();
    ~TIcon() override;

    /// nullptr empties the icon; another icon is copied (sharing bitmap and mask).
    void Assign(const TPersistent* source) override;
    /// Draws the opaque pixels stretched into rect; transparent ones leave the canvas as it is.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    /// Reads the rest of the stream as an icon file. Throws EInvalidGraphic
    /// ("Symbol ist ungültig") for anything malformed or beyond kMaxFileBytes; the picture is
    /// unchanged on failure.
    void LoadFromStream(TStream& stream) override;

    /// The chosen image as a 24-bit bitmap (nullptr when empty).
    [[nodiscard]] const TBitmap* Image() const noexcept { return Bitmap(); }
    /// True where the pixel is transparent (row-major, Width() x Height()).
    [[nodiscard]] bool IsTransparent(std::int32_t x, std::int32_t y) const;

    [[nodiscard]] std::string ClassName() const override { return "TIcon"; }

    /// The largest icon file read into memory.
    static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
    /// The largest edge of an icon image.
    static constexpr std::int32_t kMaxEdge = 1024;

  protected:
    /// An icon is not handed to a bitmap: its transparency has no place there. Raises the
    /// conversion error of every picture.
    void AssignTo(TPersistent* dest) const override;
    /// The chosen image of the file, without its mask. The icon's own edge limit (kMaxEdge)
    /// keeps it far below any pixel budget.
    [[nodiscard]] std::unique_ptr<TBitmap> Decode(const std::vector<std::uint8_t>& bytes,
                                                  std::int64_t maxPixels) const override;
    [[nodiscard]] const char* SizeChangeMessage() const override {
        return IconMessages::kChangeIconSize;
    }

  private:
    std::shared_ptr<const std::vector<std::uint8_t>> FMask;  // 1 = transparent
};

[[nodiscard]] const TGraphicClass& IconGraphicClass();
/// Registers TIcon for "ico" (a second call changes nothing).
void RegisterIcon();
