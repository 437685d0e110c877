// Windows bitmap file reader and writer of TBitmap, and its CF_DIB clipboard form.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/Stream.h"
#include "platform/os/HeapTuning.h"

namespace {

// Header sizes. 16 and 64 are the short and full OS/2 2.x headers, whose first 40 bytes match
// the information header; 52 and 56 are the information header followed by the RGB and the
// RGBA masks.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreHeaderBytes = 12;
constexpr std::size_t kOs2ShortHeaderBytes = 16;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kInfoRgbMasksBytes = 52;
constexpr std::size_t kInfoRgbaMasksBytes = 56;
constexpr std::size_t kOs2HeaderBytes = 64;
constexpr std::size_t kInfoV4Bytes = 108;
constexpr std::size_t kInfoV5Bytes = 124;
constexpr std::size_t kMaskBytes = 12;
constexpr std::size_t kAlphaMaskBytes = 16;

// Compression values of the information header.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kBiAlphaBitFields = 6;

// No device resolves more than a million pixels per metre (25,400 dpi); larger values only
// occur in damaged headers.
constexpr std::uint32_t kMaxPelsPerMeter = 1'000'000;

// Rows are gathered into blocks of about this size so a large picture reaches the stream in a
// few big writes instead of one call per row.
constexpr std::size_t kWriteBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kRectWriteBlockBytes = std::size_t{1} << 18;
// Compressed pixel data is read in blocks of this size.
constexpr std::size_t kRleBlockBytes = std::size_t{1} << 16;

[[noreturn]] void ThrowInvalid() { throw EInvalidGraphic(PlatformMessages::kInvalidBitmap); }

bool IsIndexedFormat(TPixelFormat format) {
    return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit ||
           format == TPixelFormat::pf8bit;
}

// The colour-table index of pixel x in a 1-, 4- or 8-bit row (most significant bits first).
std::size_t IndexAt(const std::uint8_t* row, std::size_t x, int bits) {
    const unsigned byte = bits == 8 ? row[x] : bits == 4 ? row[x / 2] : row[x / 8];
    if (bits == 8) return byte;
    if (bits == 4) return x % 2 == 0 ? byte >> 4 : byte & 0x0Fu;
    return (byte >> (7 - x % 8)) & 1u;
}

// --- Reading -----------------------------------------------------------------------------------

std::uint16_t ReadU16LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2) ThrowInvalid();
    return LoadU16LE(bytes.data() + offset);
}

std::uint32_t ReadU32LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) ThrowInvalid();
    return LoadU32LE(bytes.data() + offset);
}

std::int32_t ReadI32LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::bit_cast<std::int32_t>(ReadU32LE(bytes, offset));
}

// The bitmap's bytes in a stream: every read goes through ReadExact, which delivers exactly
// the bytes asked for or refuses the bitmap, and never reads past the bytes the stream holds
// for it. Offsets count from where the bitmap starts.
class TBmpInput {
  public:
    TBmpInput(TStream& stream, std::int64_t available)
        : FStream(stream), FAvailable(std::max<std::int64_t>(available, 0)) {}

    void ReadExact(std::span<std::uint8_t> out) {
        const auto count = static_cast<std::int64_t>(out.size());
        if (count > FAvailable - FConsumed) ThrowInvalid();
        if (count > 0 && FStream.Read(out.data(), count) != count) ThrowInvalid();
        FConsumed += count;
    }

    /// Moves forward to an offset from the start of the bitmap.
    void SkipTo(std::int64_t offset) {
        if (offset < FConsumed || offset > FAvailable) ThrowInvalid();
        if (offset > FConsumed) FStream.Seek(offset - FConsumed, TSeekOrigin::soCurrent);
        FConsumed = offset;
    }

    /// Gives back bytes read ahead but not used, so the stream ends up right after the bitmap.
    void Unread(std::int64_t count) {
        if (count <= 0 || count > FConsumed) return;
        FStream.Seek(-count, TSeekOrigin::soCurrent);
        FConsumed -= count;
    }

    [[nodiscard]] std::int64_t Consumed() const noexcept { return FConsumed; }
    [[nodiscard]] std::int64_t Remaining() const noexcept { return FAvailable - FConsumed; }

  private:
    TStream& FStream;
    std::int64_t FAvailable;
    std::int64_t FConsumed = 0;
};

// The facts of a core, OS/2 2.x or information header (v2 to v5), validated.
struct TDIBInfo {
    std::size_t HeaderBytes = 0;
    bool Core = false;
    bool Os2 = false;
    std::int32_t Width = 0;
    std::int32_t Height = 0;  // always positive; TopDown tells the row order
    bool TopDown = false;
    int BitCount = 0;
    std::uint32_t Compression = kBiRgb;
    std::uint32_t ImageBytes = 0;
    std::uint32_t ColorsUsed = 0;
    TBitFields Masks;
    bool MasksInHeader = false;
    std::size_t Stride = 0;
};

bool IsBitFields(std::uint32_t compression) {
    return compression == kBiBitFields || compression == kBiAlphaBitFields;
}

bool IsRle(std::uint32_t compression) { return compression == kBiRle8 || compression == kBiRle4; }

bool IsKnownHeaderSize(std::size_t size) {
    switch (size) {
        case kCoreHeaderBytes:
        case kOs2ShortHeaderBytes:
        case kInfoHeaderBytes:
        case kInfoRgbMasksBytes:
        case kInfoRgbaMasksBytes:
        case kOs2HeaderBytes:
        case kInfoV4Bytes:
        case kInfoV5Bytes:
            return true;
        default:
            return false;
    }
}

// Checks every field of the header before any of them is used; header holds the whole header
// including its size field.
TDIBInfo ParseDIBHeader(std::span<const std::uint8_t> header) {
    TDIBInfo info;
    info.HeaderBytes = ReadU32LE(header, 0);
    if (info.HeaderBytes != header.size() || !IsKnownHeaderSize(info.HeaderBytes)) ThrowInvalid();
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t xPelsPerMeter = 0;
    std::uint32_t yPelsPerMeter = 0;
    if (info.HeaderBytes == kCoreHeaderBytes) {
        // bcWidth, bcHeight (u16, rows always bottom-up), bcPlanes, bcBitCount.
        info.Core = true;
        width = ReadU16LE(header, 4);
        height = ReadU16LE(header, 6);
        planes = ReadU16LE(header, 8);
        info.BitCount = ReadU16LE(header, 10);
    } else {
        // biWidth, biHeight (negative: top-down), biPlanes, biBitCount, then for the longer
        // forms biCompression, biSizeImage, biXPelsPerMeter, biYPelsPerMeter, biClrUsed,
        // biClrImportant and the masks.
        info.Os2 = info.HeaderBytes == kOs2ShortHeaderBytes || info.HeaderBytes == kOs2HeaderBytes;
        width = ReadI32LE(header, 4);
        height = ReadI32LE(header, 8);
        planes = ReadU16LE(header, 12);
        info.BitCount = ReadU16LE(header, 14);
        if (info.HeaderBytes >= kInfoHeaderBytes) {
            info.Compression = ReadU32LE(header, 16);
            info.ImageBytes = ReadU32LE(header, 20);
            xPelsPerMeter = ReadU32LE(header, 24);
            yPelsPerMeter = ReadU32LE(header, 28);
            info.ColorsUsed = ReadU32LE(header, 32);
        }
        if (info.HeaderBytes >= kInfoRgbMasksBytes && !info.Os2 && IsBitFields(info.Compression)) {
            info.Masks = {ReadU32LE(header, 40), ReadU32LE(header, 44), ReadU32LE(header, 48)};
            info.MasksInHeader = true;
        }
    }
    if (planes != 1) ThrowInvalid();
    // The core form knows only these depths.
    if (info.Core && info.BitCount != 1 && info.BitCount != 4 && info.BitCount != 8 &&
        info.BitCount != 24)
        ThrowInvalid();
    switch (info.BitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            ThrowInvalid();
    }
    switch (info.Compression) {
        case kBiRgb:
            break;
        case kBiRle8:
            if (info.BitCount != 8) ThrowInvalid();
            break;
        case kBiRle4:
            if (info.BitCount != 4) ThrowInvalid();
            break;
        case kBiBitFields:
        case kBiAlphaBitFields:
            // In OS/2 2.x headers these numbers mean Huffman and RLE24, which are not read.
            if (info.Os2 || (info.BitCount != 16 && info.BitCount != 32)) ThrowInvalid();
            // The 52-byte form has no room for the alpha mask the compression announces.
            if (info.Compression == kBiAlphaBitFields && info.HeaderBytes == kInfoRgbMasksBytes)
                ThrowInvalid();
            break;
        default:
            ThrowInvalid();
    }
    // -height of INT32_MIN does not exist; a zero width or height has no pixels to hold.
    if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min())
        ThrowInvalid();
    info.TopDown = height < 0;
    // Compressed rows are defined bottom-up only.
    if (info.TopDown && IsRle(info.Compression)) ThrowInvalid();
    info.Width = static_cast<std::int32_t>(width);
    info.Height = static_cast<std::int32_t>(info.TopDown ? -height : height);
    if (xPelsPerMeter > kMaxPelsPerMeter || yPelsPerMeter > kMaxPelsPerMeter) ThrowInvalid();
    if (info.BitCount <= 8 && info.ColorsUsed > (std::uint32_t{1} << info.BitCount)) ThrowInvalid();
    info.Stride = RowBytes(info.Width, info.BitCount);
    if (info.Stride > TBitmap::kMaxPixelBytes / static_cast<std::size_t>(info.Height))
        ThrowInvalid();
    return info;
}

// Red, green and blue must each be one run of set bits inside the pixel, and none may share a
// bit with another; otherwise the colours cannot be taken apart.
void ValidateMasks(const TBitFields& masks, int bitCount) {
    const std::uint32_t limit = bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    std::uint32_t seen = 0;
    for (const std::uint32_t mask : {masks.Red, masks.Green, masks.Blue}) {
        if (mask == 0 || mask > limit || (mask & seen) != 0) ThrowInvalid();
        const std::uint32_t low = mask >> std::countr_zero(mask);
        if ((low & (low + 1)) != 0) ThrowInvalid();
        seen |= mask;
    }
}

TPixelFormat FormatOf(const TDIBInfo& info) {
    switch (info.BitCount) {
        case 1:
            return TPixelFormat::pf1bit;
        case 4:
            return TPixelFormat::pf4bit;
        case 8:
            return TPixelFormat::pf8bit;
        case 16:
            return IsBitFields(info.Compression) ? TPixelFormat::pf16bit : TPixelFormat::pf15bit;
        case 32:
            return TPixelFormat::pf32bit;
        default:
            return TPixelFormat::pf24bit;
    }
}

// Sets one pixel index in a 4- or 8-bit row.
void PutIndex(std::uint8_t* row, std::size_t x, int bits, std::uint8_t index) {
    if (bits == 8) {
        row[x] = index;
    } else if (x % 2 == 0) {
        row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0x0F) | (index << 4));
    } else {
        row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0xF0) | (index & 0x0F));
    }
}

// Compressed pixel data, read block by block within its byte budget.
class TRleInput {
  public:
    TRleInput(TBmpInput& input, std::int64_t budget) : FInput(input), FBudget(budget) {}

    std::uint8_t Next() {
        if (FPosition == FBlock.size()) Refill();
        return FBlock[FPosition++];
    }
    [[nodiscard]] bool AtEnd() const noexcept { return FPosition == FBlock.size() && FBudget == 0; }
    /// Hands the bytes read ahead back to the stream.
    void Finish() {
        FInput.Unread(static_cast<std::int64_t>(FBlock.size() - FPosition));
        FPosition = FBlock.size();
    }

  private:
    void Refill() {
        if (FBudget == 0) ThrowInvalid();  // the data stops before the end-of-bitmap code
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(FBudget, static_cast<std::int64_t>(kRleBlockBytes)));
        FBlock.resize(count);
        FInput.ReadExact(FBlock);
        FBudget -= static_cast<std::int64_t>(count);
        FPosition = 0;
    }

    TBmpInput& FInput;
    std::int64_t FBudget;
    std::vector<std::uint8_t> FBlock;
    std::size_t FPosition = 0;
};

// Decodes RLE8 or RLE4 into a zeroed 8- or 4-bit bitmap; pixels the data skips keep index 0.
// Returns the highest index written, so the colour table can be checked without a pass over
// rows the data never touched.
// Any run, literal or jump that leaves its row or the picture refuses the bitmap: such data is
// damaged, and clipping it would hide where.
unsigned DecodeRle(TRleInput& rle, TBitmap& bitmap, int bits) {
    const auto width = static_cast<std::size_t>(bitmap.Width());
    const auto height = static_cast<std::size_t>(bitmap.Height());
    const std::size_t stride = bitmap.Stride();
    const std::span<std::uint8_t> pixels = bitmap.MutablePixels();
    std::size_t x = 0;
    std::size_t y = 0;  // counted from the bottom row, as the data runs
    unsigned highest = 0;
    auto rowAt = [&](std::size_t fileRow) {
        return pixels.data() + (height - 1 - fileRow) * stride;
    };
    auto put = [&](std::uint8_t* row, std::size_t at, std::uint8_t index) {
        PutIndex(row, at, bits, index);
        highest = std::max<unsigned>(highest, index);
    };
    for (;;) {
        // Some writers end a complete picture without the end-of-bitmap code.
        if (rle.AtEnd() && y >= height) break;
        const std::uint8_t count = rle.Next();
        const std::uint8_t code = rle.Next();
        if (count > 0) {
            // A run: count pixels of one index (RLE4 alternates the two nibbles).
            if (y >= height || count > width - x) ThrowInvalid();
            std::uint8_t* row = rowAt(y);
            for (std::size_t i = 0; i < count; ++i) {
                const auto index =
                    bits == 8 ? code
                              : static_cast<std::uint8_t>(i % 2 == 0 ? code >> 4 : code & 0x0F);
                put(row, x + i, index);
            }
            x += count;
        } else if (code == 0) {  // end of line
            if (y >= height) ThrowInvalid();
            x = 0;
            ++y;
        } else if (code == 1) {  // end of bitmap
            break;
        } else if (code == 2) {  // jump right and up
            const std::size_t dx = rle.Next();
            const std::size_t dy = rle.Next();
            if (y >= height || dx > width - x || dy >= height - y) ThrowInvalid();
            x += dx;
            y += dy;
        } else {
            // A literal of code indices, its bytes padded to an even count.
            const std::size_t n = code;
            if (y >= height || n > width - x) ThrowInvalid();
            std::uint8_t* row = rowAt(y);
            const std::size_t bytes = bits == 8 ? n : (n + 1) / 2;
            std::size_t pixel = 0;
            for (std::size_t i = 0; i < bytes; ++i) {
                const std::uint8_t value = rle.Next();
                if (bits == 8) {
                    put(row, x + pixel++, value);
                } else {
                    put(row, x + pixel++, static_cast<std::uint8_t>(value >> 4));
                    if (pixel < n) put(row, x + pixel++, value & 0x0F);
                }
            }
            if (bytes % 2 != 0) static_cast<void>(rle.Next());
            x += n;
        }
    }
    rle.Finish();
    return highest;
}

// True when every pixel's index lies inside a colour table of count entries.
bool IndicesFitTable(const TBitmap& bitmap, std::size_t count) {
    const int bits = bitmap.BitsPerPixel();
    if (count >= (std::size_t{1} << bits)) return true;
    const auto width = static_cast<std::size_t>(bitmap.Width());
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t index = IndexAt(row, x, bits);
            if (index >= count) return false;
        }
    }
    return true;
}

// Reads a device-independent bitmap: header, masks, colour table and pixels. pixelOffset is
// the file header's bfOffBits when there is one (offsets then count from the file's start);
// a packed DIB (the clipboard form) has its pixels right after the colour table.
void ReadDIB(TBmpInput& input, std::optional<std::uint32_t> pixelOffset, TBitmap& result) {
    std::array<std::uint8_t, 4> sizeField{};
    input.ReadExact(sizeField);
    const std::uint32_t headerBytes = ReadU32LE(sizeField, 0);
    if (!IsKnownHeaderSize(headerBytes)) ThrowInvalid();
    std::vector<std::uint8_t> header(headerBytes);
    std::copy(sizeField.begin(), sizeField.end(), header.begin());
    input.ReadExact(std::span<std::uint8_t>(header).subspan(sizeField.size()));
    TDIBInfo info = ParseDIBHeader(header);

    // Masks of the 40-byte header follow it (a fourth, alpha, one with BI_ALPHABITFIELDS).
    if (IsBitFields(info.Compression)) {
        if (!info.MasksInHeader) {
            std::array<std::uint8_t, kAlphaMaskBytes> masks{};
            const std::size_t count =
                info.Compression == kBiAlphaBitFields ? kAlphaMaskBytes : kMaskBytes;
            input.ReadExact(std::span<std::uint8_t>(masks).first(count));
            info.Masks = {ReadU32LE(masks, 0), ReadU32LE(masks, 4), ReadU32LE(masks, 8)};
        }
        ValidateMasks(info.Masks, info.BitCount);
    }

    // Colour table: 3-byte entries after a core header, 4-byte ones otherwise. True-colour
    // pictures may carry a table too; it is skipped.
    const std::int64_t entryBytes = info.Core ? 3 : 4;
    const bool indexed = info.BitCount <= 8;
    std::int64_t entries = info.ColorsUsed;
    if (indexed && (entries == 0 || info.Core)) entries = std::int64_t{1} << info.BitCount;
    if (pixelOffset) {
        const std::int64_t room = std::int64_t{*pixelOffset} - input.Consumed();
        if (room < 0) ThrowInvalid();  // the pixels would overlap the headers
        // Tolerance: some writers of the core form store fewer than 2^bits entries and let the
        // pixel offset tell; the table then ends where the pixels begin.
        if (indexed) entries = std::min(entries, room / entryBytes);
        if (!indexed) entries = 0;
    }
    std::vector<TPaletteEntry> table;
    if (indexed) {
        if (entries == 0) ThrowInvalid();
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries * entryBytes));
        input.ReadExact(bytes);
        table.resize(static_cast<std::size_t>(entries));
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::size_t at = i * static_cast<std::size_t>(entryBytes);
            table[i] = {bytes[at + 2], bytes[at + 1], bytes[at], 0};
        }
    }
    if (pixelOffset)
        input.SkipTo(*pixelOffset);
    else
        input.SkipTo(input.Consumed() + (indexed ? 0 : entries * entryBytes));

    const std::size_t imageBytes = info.Stride * static_cast<std::size_t>(info.Height);
    if (std::int64_t{info.ImageBytes} > input.Remaining()) ThrowInvalid();
    if (!IsRle(info.Compression) && static_cast<std::int64_t>(imageBytes) > input.Remaining())
        ThrowInvalid();

    const TPixelFormat format = FormatOf(info);
    TBitmap bitmap(info.Width, info.Height, format);
    if (indexed) bitmap.SetColorTable(std::move(table));
    if (IsBitFields(info.Compression))
        bitmap.SetBitFields(info.Masks, true);
    else
        bitmap.SetBitFields(DefaultBitFields(format), false);
    bitmap.SetFromCoreHeader(info.Core);

    unsigned highestIndex = 0;  // of the compressed data; skipped pixels are index 0
    if (IsRle(info.Compression)) {
        const std::int64_t budget = info.ImageBytes != 0 ? info.ImageBytes : input.Remaining();
        TRleInput rle(input, budget);
        highestIndex = DecodeRle(rle, bitmap, info.BitCount);
    } else {
        // Rows go straight from the stream into the bitmap's own rows, which already have the
        // file's padded layout.
        const std::span<std::uint8_t> pixels = bitmap.MutablePixels();
        // The pages come ahead on a few threads rather than one fault at a time below.
        PopulatePages(pixels.data(), pixels.size());
        for (std::size_t i = 0; i < static_cast<std::size_t>(info.Height); ++i) {
            const std::size_t row =
                info.TopDown ? i : static_cast<std::size_t>(info.Height) - 1 - i;
            input.ReadExact(pixels.subspan(row * info.Stride, info.Stride));
        }
    }
    // An index past a short table has no colour; such a file is damaged.
    if (indexed &&
        (highestIndex >= bitmap.ColorTable().size() ||
         (!IsRle(info.Compression) && !IndicesFitTable(bitmap, bitmap.ColorTable().size()))))
        ThrowInvalid();
    result.Assign(&bitmap);
}

// --- Writing -----------------------------------------------------------------------------------

void PutU16LE(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32LE(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutU16LE(out, value & 0xFFFFu);
    PutU16LE(out, value >> 16);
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
            const std::size_t index = IndexAt(row, x, bits);
            highest = std::max(highest, index);
        }
    }
    count = std::max(count, highest + 1);
    return count;
}

// bcSize, bcWidth, bcHeight, bcPlanes, bcBitCount (all u16 after the size).
void PutCoreHeader(std::vector<std::uint8_t>& head, std::int32_t width, std::int32_t height,
                   int bits) {
    PutU32LE(head, kCoreHeaderBytes);
    PutU16LE(head, static_cast<std::uint32_t>(width));
    PutU16LE(head, static_cast<std::uint32_t>(height));
    PutU16LE(head, 1);
    PutU16LE(head, static_cast<std::uint32_t>(bits));
}

// biSize, biWidth, biHeight (positive: rows bottom-up), biPlanes, biBitCount, biCompression,
// biSizeImage, biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant.
void PutInfoHeader(std::vector<std::uint8_t>& head, std::int32_t width, std::int32_t height,
                   int bits, std::uint32_t compression, std::size_t imageBytes,
                   std::size_t entries) {
    PutU32LE(head, kInfoHeaderBytes);
    PutU32LE(head, static_cast<std::uint32_t>(width));
    PutU32LE(head, static_cast<std::uint32_t>(height));
    PutU16LE(head, 1);
    PutU16LE(head, static_cast<std::uint32_t>(bits));
    PutU32LE(head, compression);
    PutU32LE(head, static_cast<std::uint32_t>(imageBytes));
    PutU32LE(head, 0);
    PutU32LE(head, 0);
    PutU32LE(head, static_cast<std::uint32_t>(entries));
    PutU32LE(head, 0);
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
        PutCoreHeader(head, bitmap.Width(), bitmap.Height(), bits);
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
    PutInfoHeader(head, bitmap.Width(), bitmap.Height(), bits, masks ? kBiBitFields : kBiRgb,
                  imageBytes, entries);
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

// Writes rows top..bottom-1 bottom-up, each the rowBytes bytes from byte offset of the memory
// row, padded with zeros to stride, in blocks of about blockBytes. For a whole bitmap the
// memory rows already have the file's padded layout (rowBytes == stride), so a block of rows
// is the memory rows in reverse order.
void WritePixelRows(TStream& stream, const TBitmap& bitmap, std::int32_t top, std::int32_t bottom,
                    std::size_t offset, std::size_t rowBytes, std::size_t stride,
                    std::size_t blockBytes) {
    if (stride == 0 || bottom <= top) return;
    const auto height = static_cast<std::size_t>(bottom - top);
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, blockBytes / stride);
    if (rowsPerBlock == 1 && rowBytes == stride) {
        for (std::int32_t y = bottom; y-- > top;)
            stream.WriteBuffer(bitmap.ScanLine(y) + offset, static_cast<std::int64_t>(stride));
        return;
    }
    // Zero-filled once: the padding of each row is never written over.
    std::vector<std::uint8_t> block(std::min(rowsPerBlock, height) * stride);
    std::int32_t next = bottom;  // rows next..bottom-1 are written
    while (next > top) {
        const std::size_t rows = std::min(rowsPerBlock, static_cast<std::size_t>(next - top));
        std::uint8_t* out = block.data();
        for (std::size_t i = 0; i < rows; ++i) {
            --next;
            const std::uint8_t* row = bitmap.ScanLine(next) + offset;
            std::copy(row, row + rowBytes, out);
            out += stride;
        }
        stream.WriteBuffer(block.data(), static_cast<std::int64_t>(rows * stride));
    }
}

// File header: "BM", bfSize, bfReserved1, bfReserved2, bfOffBits; then head.
void WriteHeaders(TStream& stream, const std::vector<std::uint8_t>& head, std::size_t imageBytes) {
    const std::size_t pixelOffset = kFileHeaderBytes + head.size();
    // The pixel limit keeps the total far below 4 GiB, so the size fits its u32 field.
    const std::size_t fileSize = pixelOffset + imageBytes;
    std::vector<std::uint8_t> header;
    header.reserve(pixelOffset);
    header.push_back('B');
    header.push_back('M');
    PutU32LE(header, static_cast<std::uint32_t>(fileSize));
    PutU16LE(header, 0);
    PutU16LE(header, 0);
    PutU32LE(header, static_cast<std::uint32_t>(pixelOffset));
    header.insert(header.end(), head.begin(), head.end());
    stream.WriteBuffer(header.data(), static_cast<std::int64_t>(header.size()));
}

}  // namespace

void TBitmap::LoadFromStream(TStream& stream) {
    const std::int64_t available = stream.Size() - stream.Position();
    // An empty stream is an empty picture.
    if (available <= 0) {
        TBitmap empty;
        Assign(&empty);
        return;
    }
    if (available < static_cast<std::int64_t>(kFileHeaderBytes))
        throw EReadError(PlatformMessages::kReadError);
    TBmpInput input(stream, available);
    // File header: "BM", bfSize, two reserved words, bfOffBits.
    std::array<std::uint8_t, kFileHeaderBytes> fileHeader{};
    input.ReadExact(fileHeader);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') ThrowInvalid();
    // A file that claims more bytes than it has was cut short. A smaller claim is common
    // (some writers leave it 0 or count only the headers) and does no harm.
    if (std::int64_t{ReadU32LE(fileHeader, 2)} > available) ThrowInvalid();
    ReadDIB(input, ReadU32LE(fileHeader, 10), *this);
}

void TBitmap::SaveToStream(TStream& stream) {
    // An empty picture is written as no bytes at all, which is also what reads back as one.
    if (GetEmpty()) return;
    const std::size_t imageBytes = FStride * static_cast<std::size_t>(FHeight);
    WriteHeaders(stream, BuildDIBHead(*this, WritesCoreHeader(*this)), imageBytes);
    WritePixelRows(stream, *this, 0, FHeight, 0, FStride, FStride, kWriteBlockBytes);
}

void TBitmap::SaveRectToStream(TStream& stream, const TRect& rect) const {
    if (PixelFormat() != TPixelFormat::pf24bit || rect.Left < 0 || rect.Top < 0 ||
        rect.Right > FWidth || rect.Bottom > FHeight || rect.Width() <= 0 || rect.Height() <= 0)
        ThrowInvalid();
    const std::int32_t width = rect.Width();
    const std::int32_t height = rect.Height();
    const std::size_t stride = RowBytes(width, 24);
    const std::size_t imageBytes = stride * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> head;
    if (FromCoreHeader() && width <= 0xFFFF && height <= 0xFFFF)
        PutCoreHeader(head, width, height, 24);
    else
        PutInfoHeader(head, width, height, 24, kBiRgb, imageBytes, 0);
    WriteHeaders(stream, head, imageBytes);
    // Small blocks: such files are meant to be written several at once.
    WritePixelRows(stream, *this, rect.Top, rect.Bottom, 3 * static_cast<std::size_t>(rect.Left),
                   3 * static_cast<std::size_t>(width), stride, kRectWriteBlockBytes);
}

void TBitmap::LoadFromClipboardFormat(TClipboardFormat format,
                                      const std::vector<std::uint8_t>& data, TPaletteHandle) {
    // The DIB carries its own colour table, so the palette handle adds nothing.
    if (format != CF_DIB) ThrowInvalid();
    if (data.empty()) {
        TBitmap empty;
        Assign(&empty);
        return;
    }
    TMemoryStream stream(data);
    TBmpInput input(stream, stream.Size());
    ReadDIB(input, std::nullopt, *this);
}

void TBitmap::SaveToClipboardFormat(TClipboardFormat& format, std::vector<std::uint8_t>& data,
                                    TPaletteHandle& palette) {
    // CF_DIB is the file without its 14-byte header, always with the information header.
    format = CF_DIB;
    data.clear();
    palette = GetPalette();
    if (GetEmpty()) return;
    data = BuildDIBHead(*this, false);
    data.reserve(data.size() + FStride * static_cast<std::size_t>(FHeight));
    for (std::int32_t y = FHeight; y-- > 0;) {
        const std::uint8_t* row = FPixels->data() + static_cast<std::size_t>(y) * FStride;
        data.insert(data.end(), row, row + FStride);
    }
}
