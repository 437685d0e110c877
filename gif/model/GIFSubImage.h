// TGIFSubImage: one frame of a GIF document (descriptor, pixel indices, local colours,
// extensions, and the bitmap, mask and palette derived from them).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "gif/model/GIFExtensionList.h"
#include "gif/model/GIFItem.h"
#include "gif/model/GIFLocalColorMap.h"
#include "platform/core/Types.h"
#include "platform/graphics/Palette.h"

class TBitmap;
class TCanvas;
class TGraphic;
class TGIFColorMap;
class TGIFGraphicControlExtension;
class TLZWCodeParse;
struct TPreparedImageData;
class TTransparentCandidates;

/// The 10-byte image descriptor, held as stored in a file.
struct TGIFFrameDescriptor {
    static constexpr std::size_t kSize = 10;
    std::uint8_t SeparatorByte = 0x2C;
    std::uint16_t FrameLeft = 0;
    std::uint16_t FrameTop = 0;
    std::uint16_t FrameWidth = 0;
    std::uint16_t FrameHeight = 0;
    std::uint8_t FrameFlags = 0;  // 0x80 local table, 0x40 interlaced, 0x20 sort, 0x07 size

    [[nodiscard]] std::array<std::uint8_t, kSize> ToBytes() const noexcept;
    [[nodiscard]] static TGIFFrameDescriptor FromBytes(
        std::span<const std::uint8_t, kSize> bytes) noexcept;
    friend bool operator==(const TGIFFrameDescriptor&, const TGIFFrameDescriptor&) = default;
};

/// One frame. It owns its local table, extensions, pixels, bitmap, mask and palette; when
/// destroyed it detaches itself from its document's Frames. Its members are defined in the
/// folder of their job, named at each group below (paths under gif/; gif/README.md has the
/// whole table).
class TGIFSubImage : public TGIFItem {
  public:
    // --- Life and copies (model/GIFSubImage.cpp) ---
    explicit TGIFSubImage(TGIFImage* owner);
    ~TGIFSubImage() override;

    /// none clears the frame; another frame is copied; a bitmap, another picture or a
    /// picture holder is imported. Anything else raises the conversion error.
    void Assign(const TPersistent* source) override;
    /// 2 when the local table is sorted by use or the frame has an extension, else 1.
    [[nodiscard]] int RequiredVersion() const override;
    /// Writes the extensions, the image descriptor, the local table and the image data.
    /// (encoding/DocumentWriter.cpp)
    void SaveToStream(TStream& stream) override;
    /// Reads the extensions, the image descriptor, the local table and the image data.
    /// (decoding/GIFReader.cpp)
    void LoadFromStream(TStream& stream) override;

    // --- The frame's state (model/GIFSubImage.cpp) ---
    /// Frees extensions, local colours, pixels, bitmap and mask; size 0 x 0.
    void ClearFrame();
    /// False only when pixels exist and both sizes are not 0.
    [[nodiscard]] bool IsEmpty() const noexcept;
    [[nodiscard]] std::int32_t FrameLeft() const noexcept { return FFrameDescriptor.FrameLeft; }
    [[nodiscard]] std::int32_t FrameTop() const noexcept { return FFrameDescriptor.FrameTop; }
    [[nodiscard]] std::int32_t FrameWidth() const noexcept { return FFrameDescriptor.FrameWidth; }
    [[nodiscard]] std::int32_t FrameHeight() const noexcept { return FFrameDescriptor.FrameHeight; }
    void SetFrameLeft(std::int32_t value);
    void SetFrameTop(std::int32_t value);
    void SetFrameWidth(std::int32_t value);
    void SetFrameHeight(std::int32_t value);
    /// (left, top, left + width, top + height).
    [[nodiscard]] TRect FrameRect() const noexcept;
    /// Places and sizes the frame; a new size reallocates zero-filled pixels. A logical
    /// screen too small for the frame grows, with warnings when it was not 0 wide/high.
    void SetFrameRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    [[nodiscard]] bool InterlaceFlag() const noexcept {
        return (FFrameDescriptor.FrameFlags & 0x40) != 0;
    }
    void SetInterlaceFlag(bool value) noexcept;
    /// The global table when the local one is empty and the global one is not, else the local.
    [[nodiscard]] TGIFColorMap& ActiveColors();
    [[nodiscard]] int FrameBitsPerPixel() const noexcept;
    [[nodiscard]] int FrameColorResolution() const noexcept;

    // --- Pixels (model/GIFSubImage.cpp) ---
    /// A zero-filled buffer of FrameWidth x FrameHeight bytes (none when that is 0).
    void AllocatePixels();
    void FreePixels() noexcept;
    /// AllocatePixels when there is no buffer; throws GIFException "Image is empty" for 0.
    void EnsurePixels();
    [[nodiscard]] std::uint8_t* PixelIndices() noexcept { return FPixelIndices.get(); }
    [[nodiscard]] const std::uint8_t* PixelIndices() const noexcept { return FPixelIndices.get(); }
    [[nodiscard]] std::int32_t PixelBytes() const noexcept { return FPixelBytes; }

    // --- Palette and cached bitmap (model/GIFSubImage.cpp) ---
    /// The frame's palette: the cached bitmap's, FramePalette, a newly kept one (web cube or
    /// local table), or else the document's palette (not kept).
    [[nodiscard]] TPaletteHandle GetPaletteHandle();
    /// Replaces FramePalette; a cached bitmap with another palette is dropped.
    void SetPaletteHandle(TPaletteHandle palette);
    [[nodiscard]] bool HasCachedBitmap() const noexcept { return FCachedBitmap != nullptr; }
    /// true builds the cached bitmap, false frees it.
    void SetHasCachedBitmap(bool value);
    /// FreeCachedBitmap, then a new empty bitmap.
    void ResetCachedBitmap();
    void FreeCachedBitmap() noexcept;
    /// Deletes the mask and marks it to be rebuilt.
    void FreeTransparencyMask() noexcept;
    /// Rebuilds the cached bitmap (and with it the mask) when due; tells whether a mask exists.
    [[nodiscard]] bool HasTransparencyMask();
    [[nodiscard]] TBitmap* CachedBitmap() const noexcept { return FCachedBitmap.get(); }
    [[nodiscard]] TBitmap* TransparencyMask() const noexcept { return FTransparencyMask.get(); }
    void SetTransparencyMask(std::unique_ptr<TBitmap> mask) noexcept;
    [[nodiscard]] bool MaskPending() const noexcept { return FMaskPending; }
    [[nodiscard]] const TPaletteHandle& FramePalette() const noexcept { return FFramePalette; }
    /// The LZW parse done along with the import's reduction, or none: the writer packs it
    /// instead of encoding while the indices are still a renumbering of the parsed ones, and
    /// drops it once the frame is written. Cleared with the frame.
    [[nodiscard]] const std::shared_ptr<const TLZWCodeParse>& ImportedCodes() const noexcept {
        return FImportedCodes;
    }
    /// Image data the size-first coder made ahead, or none: the writer of BestLzwCompression
    /// writes it instead of coding while the frame still holds the indices it codes, and drops
    /// it once the frame is written. Cleared with the frame.
    void SetPreparedImageData(std::shared_ptr<const TPreparedImageData> data) noexcept {
        FPreparedImageData = std::move(data);
    }

    // --- Import: bitmaps and other pictures into this frame (conversion/BitmapImport.cpp) ---
    /// Imports a bitmap: palette bitmaps keep table and indices, others are reduced first.
    void ImportBitmap(const TBitmap& bitmap);
    /// Imports the pixels of rect within bitmap exactly as ImportBitmap imports a bitmap of
    /// rect's size holding them (black outside bitmap) in bitmap's pixel format, colour table
    /// and bit fields, without its transparency. Where the document's reduction allows it
    /// (ReducesRectInPlace) and bitmap has 24 bits and holds all of rect, the rows are reduced
    /// where they are, straight into the frame's indices, so the frame holds its indices
    /// alone (progress is then told at the start and the end only); otherwise rect is copied
    /// out first.
    void ImportBitmapRect(const TBitmap& bitmap, const TRect& rect);
    /// Imports a picture that is not a bitmap (drawn or assigned onto a bitmap first).
    void ImportPicture(const TGraphic& picture);
    /// Makes the pixels non-zero in mask (of at least the frame's size) transparent. The
    /// mask is converted to 8 bits per pixel in place.
    void ApplyTransparencyMask(TBitmap& mask);

    // --- Writing (encoding/DocumentWriter.cpp) ---
    /// Recomputes FrameFlags from the local table.
    void PrepareDescriptor();
    /// Writes the frame's image data through the document's encoder.
    void CompressPixels(TStream& stream);

    // --- Reading (decoding/GIFReader.cpp) ---
    /// Decodes the frame's image data into PixelIndices.
    void DecodePixels(TStream& stream);

    // --- Rendering (display/FrameRendering.cpp) ---
    /// The cached bitmap, built when absent; none for an empty frame. The frame owns it.
    [[nodiscard]] TBitmap* FrameBitmap();

    // --- Drawing (display/FrameDrawing.cpp) ---
    /// The frame's rectangle when rect stands for the whole logical screen.
    [[nodiscard]] TRect PlacedFrameRect(const TRect& rect) const;
    void DrawAt(TCanvas& canvas, const TRect& rect, bool transparent, bool tile);
    void DrawStretched(TCanvas& canvas, const TRect& rect, bool transparent, bool tile);

    // --- Pixel access (display/PixelAccess.cpp) ---
    /// The row of PixelIndices; throws GIFException "Invalid pixel coordinates" outside.
    [[nodiscard]] std::uint8_t* ScanlineAt(std::int32_t row);
    [[nodiscard]] std::uint8_t PixelAt(std::int32_t x, std::int32_t y);

    // --- Document optimization (encoding/DocumentOptimizer.cpp) ---
    /// Cuts the transparent border off a transparent frame; a frame of transparent pixels only
    /// is cleared (ClearFrame, extensions included).
    void CropToContent();
    /// Makes the pixels that repeat what the earlier frame shows there transparent (see
    /// TDocumentOptimizer); nothing happens when the earlier frame is disposed of.
    void MergeWithPrevious(TGIFSubImage* earlier);
    /// The same, taking another frame's transparent index from candidates (which the caller
    /// keeps up to date) instead of searching the document's frames.
    void MergeWithPrevious(TGIFSubImage* earlier, const TTransparentCandidates* candidates);
    /// Whether this frame's colour table can take one more entry for a transparent colour.
    [[nodiscard]] bool RoomForTransparent();
    /// An index that can become this frame's transparent index: another frame's transparent
    /// index in the global table, or a black entry appended to the frame's table; never one
    /// that a pixel of this frame uses (then -1).
    [[nodiscard]] std::int32_t ObtainTransparentIndex();
    /// The same, with the other frames' transparent indices taken from candidates (all frames
    /// are searched when it is null).
    [[nodiscard]] std::int32_t ObtainTransparentIndex(const TTransparentCandidates* candidates);

    // --- Parts (here) ---
    [[nodiscard]] TGIFLocalColorMap& LocalColors() noexcept { return *FLocalColors; }
    [[nodiscard]] const TGIFLocalColorMap& LocalColors() const noexcept { return *FLocalColors; }
    [[nodiscard]] TGIFFrameDescriptor& FrameDescriptor() noexcept { return FFrameDescriptor; }
    [[nodiscard]] const TGIFFrameDescriptor& FrameDescriptor() const noexcept {
        return FFrameDescriptor;
    }
    [[nodiscard]] TGIFExtensionList& ExtensionItems() noexcept { return *FExtensionItems; }
    [[nodiscard]] const TGIFExtensionList& ExtensionItems() const noexcept {
        return *FExtensionItems;
    }
    [[nodiscard]] bool HasTransparency() const noexcept { return FHasTransparency; }
    void SetHasTransparency(bool value) noexcept { FHasTransparency = value; }
    /// The frame's first graphic control extension (it lives in ExtensionItems), or nullptr.
    [[nodiscard]] TGIFGraphicControlExtension* ControlExtension() const noexcept {
        return FControlExtension;
    }
    void SetControlExtension(TGIFGraphicControlExtension* extension) noexcept {
        FControlExtension = extension;
    }

    [[nodiscard]] std::string ClassName() const override { return "TGIFSubImage"; }

  protected:
    /// A bitmap target receives the frame's bitmap; anything else raises the conversion error.
    /// (model/GIFSubImage.cpp)
    void AssignTo(TPersistent* dest) const override;

  private:
    // model/GIFSubImage.cpp
    void CopyFrame(const TGIFSubImage& source);
    /// Installs a bitmap as the frame's cached bitmap (the import and the renderer).
    void SetCachedBitmap(std::unique_ptr<TBitmap> bitmap) noexcept;
    void SetMaskPending(bool value) noexcept { FMaskPending = value; }
    // conversion/BitmapImport.cpp
    void ImportRows(TBitmap& bitmap, int bits);
    // display/FrameRendering.cpp: the two renderings FrameBitmap chooses between, each also
    // building the transparency mask when it is due. Called only for a frame with pixels.
    [[nodiscard]] std::unique_ptr<TBitmap> RenderPlain();
    [[nodiscard]] std::unique_ptr<TBitmap> RenderDithered();

    std::unique_ptr<TBitmap> FCachedBitmap;
    std::shared_ptr<const TLZWCodeParse> FImportedCodes;
    std::shared_ptr<const TPreparedImageData> FPreparedImageData;
    std::unique_ptr<TBitmap> FTransparencyMask;
    bool FMaskPending = true;
    TPaletteHandle FFramePalette;
    struct TFreeDeleter {
        void operator()(std::uint8_t* pixels) const noexcept { std::free(pixels); }
    };
    // From calloc: a large frame's fresh pages come zeroed, with no clearing pass and no
    // element-by-element initialisation. PixelBytes long, or none when that is 0.
    std::unique_ptr<std::uint8_t[], TFreeDeleter> FPixelIndices;
    std::int32_t FPixelBytes = 0;
    std::unique_ptr<TGIFLocalColorMap> FLocalColors;
    TGIFFrameDescriptor FFrameDescriptor;
    std::unique_ptr<TGIFExtensionList> FExtensionItems;
    bool FHasTransparency = false;
    TGIFGraphicControlExtension* FControlExtension = nullptr;
};
