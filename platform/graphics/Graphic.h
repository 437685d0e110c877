// TGraphic: the base of every picture class (bitmaps, GIF documents, JPEG and icon pictures).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Types.h"
#include "platform/graphics/Palette.h"

class TCanvas;
class TStream;

using TNotifyEvent = std::function<void(TObject* sender)>;

enum class TProgressStage : std::uint8_t { psStarting = 0, psRunning = 1, psEnding = 2 };

using TProgressEvent =
    std::function<void(TObject* sender, TProgressStage stage, std::uint8_t percent, bool redrawNow,
                       const TRect& rect, const std::string& message)>;

/// A clipboard format number; registered names map to numbers in the clipboard layer.
using TClipboardFormat = std::uint32_t;
inline constexpr TClipboardFormat CF_BITMAP = 2;
inline constexpr TClipboardFormat CF_DIB = 8;

/// The abstract picture. Slots are listed in the framework's order.
class TGraphic : public TPersistent {
  public:
    /// Draws the picture stretched into rect of the canvas.
    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
    /// True when both pictures are empty, or both are of one class with equal saved bytes.
    [[nodiscard]] virtual bool Equals(TGraphic* graphic);
    [[nodiscard]] virtual bool GetEmpty() const = 0;
    [[nodiscard]] virtual std::int32_t GetHeight() const = 0;
    /// The picture's palette, or nullptr when it has none.
    [[nodiscard]] virtual TPaletteHandle GetPalette() { return nullptr; }
    [[nodiscard]] virtual std::int32_t GetWidth() const = 0;
    virtual void SetHeight(std::int32_t value) = 0;
    virtual void SetPalette(TPaletteHandle) {}
    virtual void SetWidth(std::int32_t value) = 0;
    /// Writes the picture for a container (the base writes SaveToStream's bytes).
    virtual void WriteData(TStream& stream);
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    /// Loads from clipboard data of the given format; the base refuses with EInvalidGraphic.
    virtual void LoadFromClipboardFormat(TClipboardFormat format,
                                         const std::vector<std::uint8_t>& data,
                                         TPaletteHandle palette);
    /// Produces clipboard data; the base refuses with EInvalidGraphic.
    virtual void SaveToClipboardFormat(TClipboardFormat& format, std::vector<std::uint8_t>& data,
                                       TPaletteHandle& palette);

    /// Opens the file and calls LoadFromStream. Throws EFOpenError when it cannot be opened.
    void LoadFromFile(const std::string& fileName);
    /// Creates the file and calls SaveToStream. Throws EFCreateError or EWriteError.
    void SaveToFile(const std::string& fileName);

    [[nodiscard]] bool Empty() const { return GetEmpty(); }
    [[nodiscard]] std::int32_t Width() const { return GetWidth(); }
    [[nodiscard]] std::int32_t Height() const { return GetHeight(); }
    [[nodiscard]] TPaletteHandle Palette() { return GetPalette(); }

    [[nodiscard]] bool Modified() const noexcept { return FModified; }
    void SetModified(bool value);
    [[nodiscard]] bool PaletteModified() const noexcept { return FPaletteModified; }
    void SetPaletteModified(bool value) noexcept { FPaletteModified = value; }
    [[nodiscard]] bool Transparent() const noexcept { return FTransparent; }
    virtual void SetTransparent(bool value);

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

    [[nodiscard]] std::string ClassName() const override { return "TGraphic"; }

    /// Marks the picture modified and calls OnChange.
    virtual void Changed(TObject* sender);
    /// Calls OnProgress when set.
    virtual void Progress(TObject* sender, TProgressStage stage, std::uint8_t percent,
                          bool redrawNow, const TRect& rect, const std::string& message);

  private:
    bool FModified = false;
    bool FPaletteModified = false;
    bool FTransparent = false;
};
