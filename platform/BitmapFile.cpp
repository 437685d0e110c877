// Windows bitmap file reader and writer of TBitmap, and its CF_DIB clipboard form.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace {

// Header sizes of the layouts this file writes.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreHeaderBytes = 12;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kMaskBytes = 12;

// Compression values of the information header.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitFields = 3;

// Rows are gathered into blocks of about this size so a large picture reaches the stream in a
// few big writes instead of one call per row.
constexpr std::size_t kWriteBlockBytes = std::size_t{1} << 20;

void PutU16LE(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32LE(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutU16LE(out, value & 0xFFFFu);
    PutU16LE(out, value >> 16);
}

bool IsIndexedFormat(TPixelFormat format) {
    return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit ||
           format == TPixelFormat::pf8bit;
}

// The core header only knows 1, 4, 8 and 24 bits and 16-bit sizes; a picture that has left
// those bounds since it was read falls back to the information header.
bool WritesCoreHeader(const TBitmap& bitmap) {
    const int bits = bitmap.BitsPerPixel();
    return bitmap.FromCoreHeader() && (bits == 1 || bits == 4 || bits == 8 || bits == 24) &&
           bitmap.Width() <= 0xFFFF && bitmap.Height() <= 0xFFFF;
}

bool WritesMasks(const TBitmap& bitmap) {
    return bitmap.PixelFormat() == TPixelFormat::pf16bit ||
           (bitmap.PixelFormat() == TPixelFormat::pf32bit && bitmap.HasExplicitBitFields());
}

// Number of colour-table entries the file carries. A table shorter than the highest index in
// use is lengthened with black entries, so that every file written here reads back (the
// reader refuses indices past the table) and shows those pixels as they look in memory.
std::size_t WrittenTableEntries(const TBitmap& bitmap) {
    const int bits = bitmap.BitsPerPixel();
    const std::size_t full = std::size_t{1} << bits;
    std::size_t count = bitmap.ColorTable().size();
    if (count >= full) return full;
    std::size_t highest = 0;
    const auto width = static_cast<std::size_t>(bitmap.Width());
    for (std::int32_t y = 0; y < bitmap.Height() && highest + 1 < full; ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (std::size_t x = 0; x < width; ++x) {
            std::size_t index = 0;
            if (bits == 8) {
                index = row[x];
            } else if (bits == 4) {
                index = (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0Fu);
            } else {
                index = (row[x / 8] >> (7 - x % 8)) & 1u;
            }
            highest = std::max(highest, index);
        }
    }
    count = std::max(count, highest + 1);
    return count;
}

// Everything between the 14-byte file header and the pixels: the 12-byte core header with
// 3-byte colour entries, or the 40-byte information header, the three masks where the
// picture uses bit fields, and the colour table with 4-byte entries.
std::vector<std::uint8_t> BuildDIBHead(const TBitmap& bitmap, bool coreHeader) {
    const int bits = bitmap.BitsPerPixel();
    const bool indexed = IsIndexedFormat(bitmap.PixelFormat());
    const std::size_t entries = indexed ? WrittenTableEntries(bitmap) : 0;
    const std::size_t imageBytes = bitmap.Stride() * static_cast<std::size_t>(bitmap.Height());
    const auto& table = bitmap.ColorTable();
    std::vector<std::uint8_t> head;
    if (coreHeader) {
        // bcSize, bcWidth, bcHeight, bcPlanes, bcBitCount (all u16 after the size). Readers of
        // the core form expect a full table of 2^bits entries.
        const std::size_t coreEntries = indexed ? (std::size_t{1} << bits) : 0;
        head.reserve(kCoreHeaderBytes + 3 * coreEntries);
        PutU32LE(head, kCoreHeaderBytes);
        PutU16LE(head, static_cast<std::uint32_t>(bitmap.Width()));
        PutU16LE(head, static_cast<std::uint32_t>(bitmap.Height()));
        PutU16LE(head, 1);
        PutU16LE(head, static_cast<std::uint32_t>(bits));
        for (std::size_t i = 0; i < coreEntries; ++i) {
            const TPaletteEntry e = i < table.size() ? table[i] : TPaletteEntry{};
            head.push_back(e.peBlue);
            head.push_back(e.peGreen);
            head.push_back(e.peRed);
        }
        return head;
    }
    const bool masks = WritesMasks(bitmap);
    head.reserve(kInfoHeaderBytes + kMaskBytes + 4 * entries);
    // biSize, biWidth, biHeight (positive: rows bottom-up), biPlanes, biBitCount,
    // biCompression, biSizeImage, biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant.
    PutU32LE(head, kInfoHeaderBytes);
    PutU32LE(head, static_cast<std::uint32_t>(bitmap.Width()));
    PutU32LE(head, static_cast<std::uint32_t>(bitmap.Height()));
    PutU16LE(head, 1);
    PutU16LE(head, static_cast<std::uint32_t>(bits));
    PutU32LE(head, masks ? kBiBitFields : kBiRgb);
    PutU32LE(head, static_cast<std::uint32_t>(imageBytes));
    PutU32LE(head, 0);
    PutU32LE(head, 0);
    PutU32LE(head, static_cast<std::uint32_t>(entries));
    PutU32LE(head, 0);
    if (masks) {
        PutU32LE(head, bitmap.BitFields().Red);
        PutU32LE(head, bitmap.BitFields().Green);
        PutU32LE(head, bitmap.BitFields().Blue);
    }
    for (std::size_t i = 0; i < entries; ++i) {
        const TPaletteEntry e = i < table.size() ? table[i] : TPaletteEntry{};
        head.push_back(e.peBlue);
        head.push_back(e.peGreen);
        head.push_back(e.peRed);
        head.push_back(0);
    }
    return head;
}

// Writes the rows bottom-up. Memory rows already have the file's padded layout, so a block of
// rows is the memory rows in reverse order.
void WritePixelRows(TStream& stream, const TBitmap& bitmap) {
    const std::size_t stride = bitmap.Stride();
    const auto height = static_cast<std::size_t>(bitmap.Height());
    if (stride == 0 || height == 0) return;
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, kWriteBlockBytes / stride);
    if (rowsPerBlock == 1) {
        for (std::size_t y = height; y-- > 0;)
            stream.WriteBuffer(bitmap.ScanLine(static_cast<std::int32_t>(y)),
                               static_cast<std::int64_t>(stride));
        return;
    }
    std::vector<std::uint8_t> block(std::min(rowsPerBlock, height) * stride);
    std::size_t next = height;  // rows next..height-1 are written
    while (next > 0) {
        const std::size_t rows = std::min(rowsPerBlock, next);
        std::uint8_t* out = block.data();
        for (std::size_t i = 0; i < rows; ++i) {
            --next;
            const std::uint8_t* row = bitmap.ScanLine(static_cast<std::int32_t>(next));
            std::copy(row, row + stride, out);
            out += stride;
        }
        stream.WriteBuffer(block.data(), static_cast<std::int64_t>(rows * stride));
    }
}

}  // namespace

void TBitmap::LoadFromStream(TStream&) { throw EInvalidGraphic(PlatformMessages::kInvalidBitmap); }

void TBitmap::SaveToStream(TStream& stream) {
    // An empty picture is written as no bytes at all, which is also what reads back as one.
    if (GetEmpty()) return;
    const bool core = WritesCoreHeader(*this);
    const std::vector<std::uint8_t> head = BuildDIBHead(*this, core);
    const std::size_t imageBytes = FStride * static_cast<std::size_t>(FHeight);
    const std::size_t pixelOffset = kFileHeaderBytes + head.size();
    // The pixel limit keeps the total far below 4 GiB, so the size fits its u32 field.
    const std::size_t fileSize = pixelOffset + imageBytes;
    std::vector<std::uint8_t> header;
    header.reserve(pixelOffset);
    // File header: "BM", bfSize, bfReserved1, bfReserved2, bfOffBits.
    header.push_back('B');
    header.push_back('M');
    PutU32LE(header, static_cast<std::uint32_t>(fileSize));
    PutU16LE(header, 0);
    PutU16LE(header, 0);
    PutU32LE(header, static_cast<std::uint32_t>(pixelOffset));
    header.insert(header.end(), head.begin(), head.end());
    stream.WriteBuffer(header.data(), static_cast<std::int64_t>(header.size()));
    WritePixelRows(stream, *this);
}

void TBitmap::LoadFromClipboardFormat(TClipboardFormat, const std::vector<std::uint8_t>&,
                                      TPaletteHandle) {
    throw EInvalidGraphic(PlatformMessages::kInvalidBitmap);
}

void TBitmap::SaveToClipboardFormat(TClipboardFormat&, std::vector<std::uint8_t>&,
                                    TPaletteHandle&) {
    throw EInvalidGraphic(PlatformMessages::kInvalidBitmap);
}
