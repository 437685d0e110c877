// TMetafile: an EMF or WMF picture, read by our own checked reader and drawn by the record
// player of the system, for the picture registry ("emf", "wmf").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/formats/metafile/MetafileReader.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Picture.h"

/// A metafile picture: keeps the file's bytes and what its header says. Width and height are
/// the natural size at PixelsPerInch (96 unless set); Draw plays the records stretched into
/// the rectangle, over what the canvas already shows where the picture leaves it blank.
class TMetafile : public TGraphic {
  public:
    TMetafile();
    ~TMetafile() override;

    /// Copies a metafile (sharing its bytes); nullptr empties the picture.
    void Assign(const TPersistent* source) override;
    /// Plays the records stretched into rect. Throws EOutOfResources ("Zu wenig
    /// Systemressourcen") when the part of rect on the canvas exceeds MaxDrawPixels.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    [[nodiscard]] bool GetEmpty() const override { return FData == nullptr; }
    [[nodiscard]] std::int32_t GetHeight() const override;
    [[nodiscard]] std::int32_t GetWidth() const override;
    /// Sets the size the picture is drawn at by the canvas's Draw (a vector picture scales).
    void SetHeight(std::int32_t value) override;
    void SetWidth(std::int32_t value) override;
    /// Reads the rest of the stream as an EMF or WMF file. Throws EInvalidGraphic ("Bitmap
    /// ist ungültig") for anything that is no readable metafile and EOutOfResources for a
    /// file beyond the reader's limit; the picture is unchanged on failure.
    void LoadFromStream(TStream& stream) override;
    /// Writes the file bytes that were loaded.
    void SaveToStream(TStream& stream) override;

    /// True for an EMF picture, false for a WMF one.
    [[nodiscard]] bool Enhanced() const noexcept {
        return FData != nullptr && FHeader.Kind == TMetafileKind::Enhanced;
    }
    [[nodiscard]] const TMetafileHeader& Header() const noexcept { return FHeader; }
    /// The resolution of the natural size; setting it resets Width and Height to the natural
    /// size at that resolution.
    [[nodiscard]] std::int32_t PixelsPerInch() const noexcept { return FPixelsPerInch; }
    void SetPixelsPerInch(std::int32_t value);
    /// The largest drawing surface Draw makes, in pixels.
    [[nodiscard]] std::int64_t MaxDrawPixels() const noexcept { return FMaxDrawPixels; }
    void SetMaxDrawPixels(std::int64_t value) noexcept { FMaxDrawPixels = value; }

    [[nodiscard]] std::string ClassName() const override { return "TMetafile"; }

    static constexpr std::int64_t kDefaultMaxDrawPixels = std::int64_t{16} << 20;
    static constexpr std::int32_t kMaxPixelsPerInch = 2400;

  protected:
    /// A bitmap target receives the picture drawn on white at its size.
    void AssignTo(TPersistent* dest) const override;

  private:
    void ResetSize();

    std::shared_ptr<const std::vector<std::uint8_t>> FData;
    TMetafileHeader FHeader;
    std::int32_t FPixelsPerInch = 96;
    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::int64_t FMaxDrawPixels = kDefaultMaxDrawPixels;
};

[[nodiscard]] const TGraphicClass& MetafileGraphicClass();
/// Registers TMetafile for "emf" and "wmf" (a second call changes nothing).
void RegisterMetafile();
