// TBitmap: a device-independent bitmap in one of the framework's pixel formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/Palette.h"

class TCanvas;

/// Pixel formats of the framework. pf15bit is 16 bits with 5-5-5 masks; pf16bit is 16 bits
/// with explicit bit-field masks (5-6-5 unless a file said otherwise).
enum class TPixelFormat : std::uint8_t {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};

/// Bits per pixel of a format; pfDevice and pfCustom count as 24.
[[nodiscard]] int BitsPerPixel(TPixelFormat format) noexcept;
/// Row stride of a padded DIB row: ((width * bits + 31) & ~31) / 8.
[[nodiscard]] std::size_t RowBytes(std::int64_t width, int bits, int align = 32) noexcept;

/// Red, green and blue masks of a 16- or 32-bit pixel.
struct TBitFields {
    std::uint32_t Red = 0;
    std::uint32_t Green = 0;
    std::uint32_t Blue = 0;
    friend bool operator==(const TBitFields&, const TBitFields&) = default;
};

/// A bitmap that owns its pixels (rows padded to 4 bytes, top row first in memory), its
/// colour table and the facts the bitmap file writer must keep. Assign shares the pixels
/// until either side writes to them.
class TBitmap : public TGraphic {
  public:
    TBitmap();
    TBitmap(std::int32_t width, std::int32_t height, TPixelFormat format);
    ~TBitmap() override;

    /// Copies another bitmap (pixels, format, colour table, file facts); nullptr empties it.
    void Assign(const TPersistent* source) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    [[nodiscard]] bool GetEmpty() const override { return FWidth == 0 || FHeight == 0; }
    [[nodiscard]] std::int32_t GetHeight() const override { return FHeight; }
    /// The colour table as a palette handle (nullptr for formats without one).
    [[nodiscard]] TPaletteHandle GetPalette() override;
    [[nodiscard]] std::int32_t GetWidth() const override { return FWidth; }
    /// Resizes, keeping the pixel format, the colour table and the overlapping pixels;
    /// new pixels are 0.
    void SetHeight(std::int32_t value) override;
    /// Replaces the colour table by the palette's entries (indexed formats only).
    void SetPalette(TPaletteHandle palette) override;
    void SetWidth(std::int32_t value) override;
    /// Reads a Windows bitmap file from the stream's position (see platform/README.md for what
    /// it accepts) and leaves the stream right after it. No bytes left: an empty 0 x 0
    /// picture. Throws EReadError ("Stream-Read-Fehler") when fewer than the 14 bytes of the
    /// file header are left, EInvalidGraphic ("Bitmap ist ungültig") for any malformed input;
    /// on an exception the bitmap keeps its previous content.
    void LoadFromStream(TStream& stream) override;
    /// Writes a Windows bitmap file in the bitmap's own pixel format: the 40-byte information
    /// header (the 12-byte core header when FromCoreHeader() and the format allows it), masks
    /// for bit fields, the colour table, the rows bottom-up. An empty picture writes nothing.
    /// Throws EWriteError when the stream refuses bytes.
    void SaveToStream(TStream& stream) override;
    /// Writes rect (non-empty, within a 24-bit bitmap) as a bitmap file, byte for byte what
    /// SaveToStream writes for a copy of those pixels that keeps FromCoreHeader(), reading the
    /// rows where they lie. Throws EInvalidGraphic for another format or rectangle, EWriteError
    /// when the stream refuses bytes.
    void SaveRectToStream(TStream& stream, const TRect& rect) const;
    /// Reads CF_DIB data (a bitmap file without its 14-byte file header); the DIB's own colour
    /// table is used, the palette is ignored. Empty data gives an empty picture. Throws
    /// EInvalidGraphic for other formats and malformed data.
    void LoadFromClipboardFormat(TClipboardFormat format, const std::vector<std::uint8_t>& data,
                                 TPaletteHandle palette) override;
    /// Produces CF_DIB data with the information header, and the palette of indexed formats
    /// (nullptr otherwise). An empty picture gives empty data.
    void SaveToClipboardFormat(TClipboardFormat& format, std::vector<std::uint8_t>& data,
                               TPaletteHandle& palette) override;

    /// Sets both sizes at once (one reallocation).
    void SetSize(std::int32_t width, std::int32_t height);
    [[nodiscard]] TPixelFormat PixelFormat() const noexcept { return FPixelFormat; }
    /// Converts the pixels in place to another format. Going to an indexed format maps each
    /// colour to the nearest entry of the colour table (a grey ramp, or the 16 or 2 standard
    /// colours, when the bitmap had none).
    void SetPixelFormat(TPixelFormat format);
    [[nodiscard]] int BitsPerPixel() const noexcept { return ::BitsPerPixel(FPixelFormat); }
    /// Bytes per padded row.
    [[nodiscard]] std::size_t Stride() const noexcept { return FStride; }

    /// The row, top row being 0; writing through it unshares the pixels.
    [[nodiscard]] std::uint8_t* ScanLine(std::int32_t row);
    [[nodiscard]] const std::uint8_t* ScanLine(std::int32_t row) const;
    /// All pixel bytes, top row first.
    [[nodiscard]] std::span<const std::uint8_t> Pixels() const;
    [[nodiscard]] std::span<std::uint8_t> MutablePixels();

    /// The colour table of an indexed bitmap (at most 2^bits entries; may be shorter).
    [[nodiscard]] const std::vector<TPaletteEntry>& ColorTable() const noexcept {
        return FColorTable;
    }
    void SetColorTable(std::vector<TPaletteEntry> table);

    /// The colour of a pixel (0x00BBGGRR); outside the bitmap, black.
    [[nodiscard]] TColor GetPixelColor(std::int32_t x, std::int32_t y) const;
    /// Sets a pixel; indexed formats store the nearest colour-table entry.
    void SetPixelColor(std::int32_t x, std::int32_t y, TColor color);

    /// Bit-field masks of 16- and 32-bit pixels, and whether the file stored them explicitly.
    [[nodiscard]] const TBitFields& BitFields() const noexcept { return FBitFields; }
    [[nodiscard]] bool HasExplicitBitFields() const noexcept { return FExplicitBitFields; }
    void SetBitFields(const TBitFields& masks, bool explicitMasks);
    /// True when the picture came from a file with the 12-byte core header.
    [[nodiscard]] bool FromCoreHeader() const noexcept { return FFromCoreHeader; }
    void SetFromCoreHeader(bool value) noexcept { FFromCoreHeader = value; }

    /// The canvas that draws on this bitmap.
    [[nodiscard]] TCanvas& Canvas();

    [[nodiscard]] std::string ClassName() const override { return "TBitmap"; }

    /// The largest pixel memory a bitmap may take; larger sizes throw EOutOfResources.
    static constexpr std::size_t kMaxPixelBytes = std::size_t{1} << 30;

  private:
    void Reallocate(std::int32_t width, std::int32_t height, TPixelFormat format, bool keepPixels);
    void Unshare();
    void DropCaches() noexcept { FCachedPalette.reset(); }

    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    TPixelFormat FPixelFormat = TPixelFormat::pf24bit;
    std::size_t FStride = 0;
    /// Pixel memory taken zeroed from the system (calloc), so that a large bitmap costs
    /// nothing until its rows are written: a damaged compressed file that claims a huge
    /// picture fails without touching it, and a reader fills the rows without a zeroing pass.
    class TPixelStore {
      public:
        /// size zeroed bytes; throws EOutOfMemory when the system has none.
        explicit TPixelStore(std::size_t size);
        TPixelStore(const TPixelStore& other);
        TPixelStore& operator=(const TPixelStore&) = delete;
        [[nodiscard]] std::uint8_t* data() noexcept { return FData.get(); }
        [[nodiscard]] const std::uint8_t* data() const noexcept { return FData.get(); }
        [[nodiscard]] std::size_t size() const noexcept { return FSize; }

      private:
        struct FreeDeleter {
            void operator()(std::uint8_t* bytes) const noexcept;
        };
        std::unique_ptr<std::uint8_t[], FreeDeleter> FData;
        std::size_t FSize = 0;
    };
    std::shared_ptr<TPixelStore> FPixels;
    std::vector<TPaletteEntry> FColorTable;
    TBitFields FBitFields;
    bool FExplicitBitFields = false;
    bool FFromCoreHeader = false;
    TPaletteHandle FCachedPalette;
    std::unique_ptr<TCanvas> FCanvas;
};

/// A monochrome bitmap (pf1bit, entries black and white) from rows of bits laid out as the
/// window system's monochrome bitmaps are: top row first, most significant bit first, each row
/// padded to a multiple of 16 bits. A set bit is white (index 1). Throws EInvalidGraphic when
/// bits holds fewer than ((width + 15) / 16) * 2 * height bytes or a size is negative.
[[nodiscard]] std::unique_ptr<TBitmap> CreateMonochromeBitmap(std::int32_t width,
                                                              std::int32_t height,
                                                              std::span<const std::uint8_t> bits);

/// The default masks of a pixel format (5-5-5, 5-6-5, or 8-8-8 for 32 bits).
[[nodiscard]] TBitFields DefaultBitFields(TPixelFormat format) noexcept;
