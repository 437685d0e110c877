// Row access to bitmaps: the in-place reader and the 8/24-bit writer.
#include "gif/conversion/DIB.h"

#include <algorithm>
#include <new>

#include "gif/model/GIFException.h"
#include "platform/core/Exceptions.h"

namespace {

// Gives access to a bitmap's rows in a chosen pixel format, either reading them in place or
// building a new image. The reader converts the given bitmap once, in its constructor, and then
// hands out that bitmap's own rows. The writer only notes its parameters at first; the first row
// request creates the header bytes and a separate pixel bitmap. Committing, directly or through
// the destructor, replaces the target's contents, so until then the writer leaves the target as it
// was.
constexpr std::int32_t kInfoHeaderBytes = 40;
constexpr std::int32_t kColorEntries = 256;

// Stores the low 16 bits, low byte first: 256 becomes the bytes 0, 1. Higher bits are cut off by
// the casts, which lets PutU32 pass its whole value for the lower half.
void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    PutU16(b, at, v);
    PutU16(b, at + 2, v >> 16);
}

}  // namespace

namespace {

/// 32-bit pixels with the standard masks (blue, green, red, unused) to 24 bits, row by row;
/// the platform's general conversion goes pixel by pixel through colour values.
void Convert32To24(TBitmap& bitmap) {
    TBitmap converted(bitmap.Width(), bitmap.Height(), TPixelFormat::pf24bit);
    // The const reference selects the read-only ScanLine, so pixels shared with another bitmap are
    // not copied just to be read.
    const TBitmap& source = bitmap;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* from = source.ScanLine(y);
        std::uint8_t* to = converted.ScanLine(y);
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            from += 4;
            to += 3;
        }
    }
    bitmap.Assign(&converted);
    bitmap.SetPaletteModified(true);
}

}  // namespace

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) {
    if (bitmap.PixelFormat() == format) return;
    // The quick path picks bytes by position, so it is right only for the default masks; other
    // layouts need the general conversion.
    if (format == TPixelFormat::pf24bit && bitmap.PixelFormat() == TPixelFormat::pf32bit &&
        bitmap.BitFields() == DefaultBitFields(TPixelFormat::pf32bit) && !bitmap.Empty())
        Convert32To24(bitmap);
    else
        bitmap.SetPixelFormat(format);
}

std::uint8_t* TDIBReader::RowPointer(std::int32_t row) { return SourceBitmap().ScanLine(row); }

const std::uint8_t* TDIBReader::ReadRow(std::int32_t row) const {
    const TBitmap& bitmap = SourceBitmap();
    return bitmap.ScanLine(row);
}

TDIBWriter::TDIBWriter(TBitmap& bitmap, TPixelFormat format, std::int32_t width,
                       std::int32_t height, TPaletteHandle palette)
    : TDIB(bitmap, format),
      FWriterPalette(std::move(palette)),
      FDibHeight(height),
      FDibWidth(width) {
    if (format != TPixelFormat::pf8bit && format != TPixelFormat::pf24bit)
        throw GIFException(GIFMessages::kUnsupportedPixelFormat);
    // Only zero is refused here. A negative size gets through and ends as EOutOfMemory in
    // AllocateBuffer.
    if (width == 0 || height == 0) throw GIFException(GIFMessages::kInvalidDimensions);
}

TDIBWriter::~TDIBWriter() {
    try {
        CommitToBitmap();
    } catch (...) {
    }
    // Matters when the commit threw; a successful one has already released the buffers.
    ReleaseBuffer();
}

void TDIBWriter::AllocateBuffer() {
    ReleaseBuffer();
    const bool eightBits = DibFormat() == TPixelFormat::pf8bit;
    const int bits = eightBits ? 8 : 24;
    FInfoSize = eightBits ? kInfoHeaderBytes + kColorEntries * 4 : kInfoHeaderBytes;

    // Information header: size, width, height (positive: bottom-up), planes, bits,
    // compression, image size, resolutions, colours used, colours important.
    FInfoHeader.assign(static_cast<std::size_t>(FInfoSize), 0);
    std::uint32_t copied = 0;
    // A longer palette is cut to 256 entries; without a palette nothing is copied.
    if (eightBits && FWriterPalette != nullptr)
        copied = static_cast<std::uint32_t>(
            std::min<std::size_t>(FWriterPalette->Entries.size(), kColorEntries));
    PutU32(FInfoHeader, 0, kInfoHeaderBytes);
    PutU32(FInfoHeader, 4, static_cast<std::uint32_t>(FDibWidth));
    PutU32(FInfoHeader, 8, static_cast<std::uint32_t>(FDibHeight));
    PutU16(FInfoHeader, 12, 1);
    PutU16(FInfoHeader, 14, static_cast<std::uint32_t>(bits));
    if (eightBits) {
        PutU32(FInfoHeader, 32, kColorEntries);
        PutU32(FInfoHeader, 36, copied);
        for (std::uint32_t i = 0; i < copied; ++i) {
            const TPaletteEntry& e = FWriterPalette->Entries[i];
            // Entries are four bytes, blue first, after the 40 header bytes: entry 2 starts at 48.
            const std::size_t at = static_cast<std::size_t>(kInfoHeaderBytes) + i * 4;
            FInfoHeader[at] = e.peBlue;
            FInfoHeader[at + 1] = e.peGreen;
            FInfoHeader[at + 2] = e.peRed;
        }
    }

    // A negative or oversized image cannot be had; refuse before sizing anything.
    const std::size_t stride = FDibWidth > 0 ? RowBytes(FDibWidth, bits) : 0;
    // Dividing the limit avoids a product that could overflow, and the earlier tests keep the
    // divisor above zero.
    const bool fits = FDibWidth > 0 && FDibHeight > 0 &&
                      stride <= TBitmap::kMaxPixelBytes / static_cast<std::size_t>(FDibHeight);
    try {
        if (!fits) throw std::bad_alloc();
        FPixelBuffer = std::make_unique<TBitmap>(
            FDibWidth, FDibHeight, eightBits ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    } catch (const std::bad_alloc&) {
        // The header is already filled at this point, so it is dropped too and no half-built state
        // remains.
        ReleaseBuffer();
        throw EOutOfMemory(GIFMessages::kDIBAllocFailed);
    } catch (const EOutOfResources&) {
        ReleaseBuffer();
        throw EOutOfMemory(GIFMessages::kDIBAllocFailed);
    }
    FBufferSize = static_cast<std::int32_t>(stride * static_cast<std::size_t>(FDibHeight));
}

void TDIBWriter::EnsureBuffer() {
    if (FPixelBuffer == nullptr) AllocateBuffer();
}

std::uint8_t* TDIBWriter::RowPointer(std::int32_t row) {
    EnsureBuffer();
    if (FPixelBuffer == nullptr) throw GIFException(GIFMessages::kNoDIB);
    // Tested after EnsureBuffer, so even a refused row leaves an allocated image that a later
    // commit will load.
    if (row < 0 || row >= FDibHeight) throw EInvalidGraphic(PlatformMessages::kScanLineRange);
    return FPixelBuffer->ScanLine(row);
}

void TDIBWriter::CommitToBitmap() {
    // Without a buffer the target stays untouched, which also makes a second commit harmless.
    if (FPixelBuffer == nullptr) return;
    // The same result as reading a bitmap file of this header and these rows: size, format,
    // colour table and pixels of the bitmap are replaced.
    if (DibFormat() == TPixelFormat::pf8bit) {
        // The colours come back out of the header bytes, and must be set before Assign passes the
        // finished image on.
        std::vector<TPaletteEntry> table(kColorEntries);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::size_t at = static_cast<std::size_t>(kInfoHeaderBytes) + i * 4;
            table[i] = TPaletteEntry{FInfoHeader[at + 2], FInfoHeader[at + 1], FInfoHeader[at], 0};
        }
        FPixelBuffer->SetColorTable(std::move(table));
    }
    SourceBitmap().Assign(FPixelBuffer.get());
    ReleaseBuffer();
}

void TDIBWriter::ReleaseBuffer() noexcept {
    FPixelBuffer.reset();
    // Assigning a new vector gives up the storage, where clear() would keep the capacity.
    // FInfoSize keeps its last value.
    FInfoHeader = std::vector<std::uint8_t>();
    FBufferSize = 0;
}
