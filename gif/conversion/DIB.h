// TDIB, TDIBReader and TDIBWriter: row access to a bitmap in a chosen pixel format.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Object.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

/// Row access to a bitmap (not owned) in one pixel format.
class TDIB : public TObject {
  public:
    TDIB(TBitmap& bitmap, TPixelFormat format) : FSourceBitmap(bitmap), FDibFormat(format) {}
    /// The start of a row, top row 0.
    [[nodiscard]] virtual std::uint8_t* RowPointer(std::int32_t row) = 0;

    [[nodiscard]] TBitmap& SourceBitmap() const noexcept { return FSourceBitmap; }
    [[nodiscard]] TPixelFormat DibFormat() const noexcept { return FDibFormat; }

  private:
    TBitmap& FSourceBitmap;
    TPixelFormat FDibFormat;
};

/// Reads a bitmap in a given format; the constructor converts the bitmap in place when it
/// has another format.
class TDIBReader : public TDIB {
  public:
    TDIBReader(TBitmap& bitmap, TPixelFormat format);
    /// The bitmap's own row (writable: a shared bitmap gets its own pixels). Throws the
    /// scan-line range error outside the bitmap.
    [[nodiscard]] std::uint8_t* RowPointer(std::int32_t row) override;
    /// The row for reading only; never copies shared pixels.
    [[nodiscard]] const std::uint8_t* ReadRow(std::int32_t row) const;
};

/// Builds a device-independent bitmap of 8 or 24 bits in memory; destroying the writer loads
/// it into the bitmap (size, format, colour table and pixels replaced), as reading the same
/// bitmap file would.
class TDIBWriter : public TDIB {
  public:
    /// Throws GIFException "Unsupported PixelFormat" unless format is 8 or 24 bits, and
    /// "Invalid image dimensions" when width or height is 0. Allocates nothing yet.
    TDIBWriter(TBitmap& bitmap, TPixelFormat format, std::int32_t width, std::int32_t height,
               TPaletteHandle palette);
    /// CommitToBitmap, then ReleaseBuffer. Errors while committing are dropped, because a
    /// destructor cannot pass them on; call CommitToBitmap yourself to see them.
    ~TDIBWriter() override;

    /// Row row (top row 0) of the image being built, allocated on first use. Throws GIFException
    /// "Image has no DIB" without pixel memory and the scan-line range error outside.
    [[nodiscard]] std::uint8_t* RowPointer(std::int32_t row) override;
    /// Allocates header and pixel buffer. Throws EOutOfMemory "Failed to allocate memory for
    /// GIF DIB" when the pixel memory cannot be had.
    void AllocateBuffer();
    /// AllocateBuffer when there is no pixel buffer.
    void EnsureBuffer();
    /// Loads the built image into the bitmap (only when a pixel buffer exists) and releases
    /// the buffers, so the destructor has nothing left to do.
    void CommitToBitmap();
    void ReleaseBuffer() noexcept;

    [[nodiscard]] std::int32_t InfoSize() const noexcept { return FInfoSize; }
    [[nodiscard]] std::int32_t BufferSize() const noexcept { return FBufferSize; }
    [[nodiscard]] std::int32_t DibWidth() const noexcept { return FDibWidth; }
    [[nodiscard]] std::int32_t DibHeight() const noexcept { return FDibHeight; }
    /// The information header and colour table, as a bitmap file holds them.
    [[nodiscard]] const std::vector<std::uint8_t>& InfoHeader() const noexcept {
        return FInfoHeader;
    }

  private:
    std::vector<std::uint8_t> FInfoHeader;
    // The pixel rows live directly in the bitmap being built, so committing copies nothing.
    std::unique_ptr<TBitmap> FPixelBuffer;
    std::int32_t FInfoSize = 0;
    std::int32_t FBufferSize = 0;
    TPaletteHandle FWriterPalette;
    std::int32_t FDibHeight;
    std::int32_t FDibWidth;
};
