// TBitmap storage, pixel access and in-place pixel-format conversion.
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"

// Holds a picture as one block of rows and reads or writes single pixels through the current
// format, colour table and channel masks. Size and format changes pass through Reallocate, which
// builds a zeroed pixel store and then swaps it in. Assign only shares the store between bitmaps,
// and the writing accessors call Unshare first, so a copy is paid for at the first write. Format
// conversion keeps the old pixels in a second bitmap and carries each colour over with
// GetPixelColor and SetPixelColor. Format, table, masks and stride must agree with the stored
// bytes, because the pixel accessors decode by them.
int BitsPerPixel(TPixelFormat format) noexcept {
    switch (format) {
        case TPixelFormat::pf1bit:
            return 1;
        case TPixelFormat::pf4bit:
            return 4;
        case TPixelFormat::pf8bit:
            return 8;
        case TPixelFormat::pf15bit:
        case TPixelFormat::pf16bit:
            return 16;
        case TPixelFormat::pf32bit:
            return 32;
        case TPixelFormat::pf24bit:
        case TPixelFormat::pfDevice:
        case TPixelFormat::pfCustom:
            // pfDevice and pfCustom count as 24 bits, in step with Normalized, which stores them
            // as pf24bit.
            return 24;
    }
    return 24;
}

// Rounds the row up to a multiple of align bits and returns bytes. The mask trick needs align to
// be a power of two, and a multiple of 8 gives whole bytes. Five pixels of 24 bits at align 32 are
// 120 bits, rounded to 128, so 16 bytes. A negative width would wrap to a huge unsigned value, so
// callers here reject it first.
std::size_t RowBytes(std::int64_t width, int bits, int align) noexcept {
    const auto a = static_cast<std::uint64_t>(align);
    const std::uint64_t bitsPerRow =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits);
    return static_cast<std::size_t>(((bitsPerRow + a - 1) & ~(a - 1)) / 8);
}

// Formats without masks get all-zero fields. The 5-5-5 layout leaves the top bit of the 16 unused,
// while 5-6-5 gives that extra bit to green.
TBitFields DefaultBitFields(TPixelFormat format) noexcept {
    switch (format) {
        case TPixelFormat::pf15bit:
            return {0x7C00, 0x03E0, 0x001F};
        case TPixelFormat::pf16bit:
            return {0xF800, 0x07E0, 0x001F};
        case TPixelFormat::pf32bit:
            return {0x00FF0000, 0x0000FF00, 0x000000FF};
        default:
            return {};
    }
}

namespace {

bool IsIndexed(TPixelFormat format) {
    return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit ||
           format == TPixelFormat::pf8bit;
}

// Applied before a format is stored or compared, so asking a 24-bit bitmap for pfDevice counts as
// no change.
TPixelFormat Normalized(TPixelFormat format) {
    return (format == TPixelFormat::pfDevice || format == TPixelFormat::pfCustom)
               ? TPixelFormat::pf24bit
               : format;
}

// Extracts a masked channel and scales it to 0..255. The products are 64-bit because a file
// may give a channel up to 30 bits; the bits of a mask need not be contiguous in memory made by
// hand, so the value is taken as it stands below the lowest set bit.
std::uint8_t ExpandChannel(std::uint32_t pixel, std::uint32_t mask) {
    // A zero mask has no lowest set bit: the shift would be 32 and maxValue 0, which means an
    // undefined shift and a division by zero.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint64_t value = (pixel & mask) >> shift;
    const std::uint64_t maxValue = mask >> shift;
    // Adding half of maxValue rounds to nearest. With mask 0x07E0 a stored 32 of at most 63 gives
    // (8160 + 31) / 63 = 130.
    return static_cast<std::uint8_t>((value * 255 + maxValue / 2) / maxValue);
}

// The inverse of ExpandChannel, rounding to nearest by adding 127 before dividing by 255. For mask
// 0x07E0 the value 130 gives (8190 + 127) / 255 = 32, which is shifted by 5 to 0x0400.
std::uint32_t PackChannel(std::uint8_t value, std::uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint64_t maxValue = mask >> shift;
    const auto packed = static_cast<std::uint32_t>((std::uint64_t{value} * maxValue + 127) / 255);
    // The final mask keeps a channel with gaps in its mask from setting bits that belong to
    // another channel.
    return (packed << shift) & mask;
}

// Gives two entries, black then white, for 1 bit, sixteen fixed colours for 4 bits and a grey ramp
// for 8 bits, where index and brightness are equal. Other formats get an empty table.
std::vector<TPaletteEntry> DefaultColorTable(TPixelFormat format) {
    std::vector<TPaletteEntry> table;
    if (format == TPixelFormat::pf1bit) {
        table = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    } else if (format == TPixelFormat::pf4bit) {
        static constexpr std::uint8_t kVga[16][3] = {
            {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
            {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (const auto& c : kVga) table.push_back({c[0], c[1], c[2], 0});
    } else if (format == TPixelFormat::pf8bit) {
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint8_t>(i);
            table.push_back({v, v, v, 0});
        }
    }
    return table;
}

// Linear search by squared RGB distance; the largest possible sum, 3 * 255 * 255 = 195075, fits an
// int. An empty table yields index 0. The byte result relies on tables of at most 256 entries,
// which SetColorTable enforces.
std::uint8_t NearestEntry(const std::vector<TPaletteEntry>& table, TColor color) {
    const int r = GetRValue(color);
    const int g = GetGValue(color);
    const int b = GetBValue(color);
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int dr = table[i].peRed - r;
        const int dg = table[i].peGreen - g;
        const int db = table[i].peBlue - b;
        const int distance = dr * dr + dg * dg + db * db;
        // The strict comparison lets the lowest index win among equally near or duplicate entries.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
            if (distance == 0) break;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace

// Uses calloc so that new pixels start as zero bytes, which Reallocate relies on for areas it does
// not copy into. Size 0 allocates nothing and leaves the data pointer null.
TBitmap::TPixelStore::TPixelStore(std::size_t size) : FSize(size) {
    if (size == 0) return;
    FData.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
    if (!FData) throw EOutOfMemory(PlatformMessages::kOutOfMemory);
}

// The deep copy behind Unshare. malloc is enough here because every byte is overwritten at once.
TBitmap::TPixelStore::TPixelStore(const TPixelStore& other) : FSize(other.FSize) {
    if (FSize == 0) return;
    FData.reset(static_cast<std::uint8_t*>(std::malloc(FSize)));
    if (!FData) throw EOutOfMemory(PlatformMessages::kOutOfMemory);
    std::memcpy(FData.get(), other.FData.get(), FSize);
}

// The memory comes from calloc or malloc, so it has to go back through free and not delete.
void TBitmap::TPixelStore::FreeDeleter::operator()(std::uint8_t* bytes) const noexcept {
    std::free(bytes);
}

TBitmap::TBitmap() = default;

TBitmap::TBitmap(std::int32_t width, std::int32_t height, TPixelFormat format) {
    FPixelFormat = Normalized(format);
    FBitFields = DefaultBitFields(FPixelFormat);
    // A 16-bit DIB without masks is read as 5-5-5, so the 5-6-5 layout is marked as having
    // explicit masks.
    FExplicitBitFields = FPixelFormat == TPixelFormat::pf16bit;
    if (IsIndexed(FPixelFormat)) FColorTable = DefaultColorTable(FPixelFormat);
    Reallocate(width, height, FPixelFormat, false);
}

TBitmap::~TBitmap() = default;

// Null empties the picture but keeps its format, colour table and masks. Another bitmap is taken
// over with all its layout fields, since the shared bytes can only be decoded with the same
// stride, table and masks. Assigning a bitmap to itself returns without a Changed call. Other
// sources go to the base class.
void TBitmap::Assign(const TPersistent* source) {
    if (source == nullptr) {
        FWidth = FHeight = 0;
        FStride = 0;
        FPixels.reset();
        DropCaches();
        Changed(this);
        return;
    }
    if (const auto* other = dynamic_cast<const TBitmap*>(source)) {
        if (other == this) return;
        FWidth = other->FWidth;
        FHeight = other->FHeight;
        FPixelFormat = other->FPixelFormat;
        FStride = other->FStride;
        FPixels = other->FPixels;  // shared until one side writes
        FColorTable = other->FColorTable;
        FBitFields = other->FBitFields;
        FExplicitBitFields = other->FExplicitBitFields;
        FFromCoreHeader = other->FFromCoreHeader;
        DropCaches();
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) { canvas.StretchDraw(rect, *this); }

// Built on first request and kept until the caches are dropped, so code that changes the table
// must call DropCaches. Returns null for formats without indices or with an empty table.
TPaletteHandle TBitmap::GetPalette() {
    if (!IsIndexed(FPixelFormat) || FColorTable.empty()) return nullptr;
    if (!FCachedPalette) FCachedPalette = CreatePalette(FColorTable);
    return FCachedPalette;
}

void TBitmap::SetHeight(std::int32_t value) {
    if (value != FHeight) Reallocate(FWidth, value, FPixelFormat, true);
}

void TBitmap::SetWidth(std::int32_t value) {
    if (value != FWidth) Reallocate(value, FHeight, FPixelFormat, true);
}

void TBitmap::SetSize(std::int32_t width, std::int32_t height) {
    if (width != FWidth || height != FHeight) Reallocate(width, height, FPixelFormat, true);
}

void TBitmap::SetPalette(TPaletteHandle palette) {
    if (!IsIndexed(FPixelFormat) || !palette) return;
    SetColorTable(palette->Entries);
}

// Replaces the colours but leaves the pixel indices alone, so existing pixels change colour. The
// limit is 2, 16 or 256 entries for 1, 4 or 8 bits, and surplus entries are cut. A shorter table
// is accepted; GetPixelColor shows black for an index past its end.
void TBitmap::SetColorTable(std::vector<TPaletteEntry> table) {
    const std::size_t limit = std::size_t{1} << std::min(BitsPerPixel(), 8);
    if (table.size() > limit) table.resize(limit);
    FColorTable = std::move(table);
    DropCaches();
    SetPaletteModified(true);
    Changed(this);
}

void TBitmap::SetBitFields(const TBitFields& masks, bool explicitMasks) {
    FBitFields = masks;
    FExplicitBitFields = explicitMasks;
}

// The new store is complete before any field changes, so a refused size or failed allocation
// leaves the bitmap's own state as it was. Old pixels are kept only when the format stays the
// same; rows and columns added by growth are zero bytes.
void TBitmap::Reallocate(std::int32_t width, std::int32_t height, TPixelFormat format,
                         bool keepPixels) {
    if (width < 0 || height < 0) throw EInvalidGraphic(PlatformMessages::kInvalidBitmap);
    const int bits = ::BitsPerPixel(format);
    const std::size_t stride = RowBytes(width, bits);
    // Dividing the limit by the height avoids a product that could overflow before it is checked.
    // Height 0 is tested first because it would be the divisor.
    if (height != 0 && stride > kMaxPixelBytes / static_cast<std::size_t>(height))
        throw EOutOfResources(PlatformMessages::kOutOfResources);
    auto pixels = std::make_shared<TPixelStore>(stride * static_cast<std::size_t>(height));
    // A zero-sized old or new picture has no pixel memory to copy from or into.
    if (keepPixels && FPixels && format == FPixelFormat && pixels->size() != 0 &&
        FPixels->size() != 0) {
        const std::int32_t rows = std::min(height, FHeight);
        // Old and new strides may differ, so each row is copied by itself. Widening a 1-bit
        // picture from 10 to 40 pixels raises the stride from 4 to 8 bytes and copies 4 bytes per
        // row.
        const std::size_t bytes = std::min(stride, FStride);
        for (std::int32_t y = 0; y < rows; ++y) {
            std::memcpy(pixels->data() + static_cast<std::size_t>(y) * stride,
                        FPixels->data() + static_cast<std::size_t>(y) * FStride, bytes);
        }
        // Bits of a partly kept last byte that lie past the new width stay as copied; they
        // are padding and never read as pixels.
    }
    FWidth = width;
    FHeight = height;
    FPixelFormat = format;
    FStride = stride;
    FPixels = std::move(pixels);
    DropCaches();
    Changed(this);
}

// Gives this bitmap its own store if another one shares it; with a single owner nothing is copied.
// Call it before taking a writable pointer, since a pointer taken earlier still refers to the old
// store.
void TBitmap::Unshare() {
    if (FPixels && FPixels.use_count() > 1) FPixels = std::make_shared<TPixelStore>(*FPixels);
}

// Unsharing comes before the address is computed, so writes reach this bitmap's own pixels. Fetch
// the pointer again after another bitmap is assigned from this one, or writes through the old
// pointer show in both.
std::uint8_t* TBitmap::ScanLine(std::int32_t row) {
    if (row < 0 || row >= FHeight) throw EInvalidGraphic(PlatformMessages::kScanLineRange);
    Unshare();
    return FPixels->data() + static_cast<std::size_t>(row) * FStride;
}

// Reading does not unshare, so a const caller never triggers a copy.
const std::uint8_t* TBitmap::ScanLine(std::int32_t row) const {
    if (row < 0 || row >= FHeight) throw EInvalidGraphic(PlatformMessages::kScanLineRange);
    return FPixels->data() + static_cast<std::size_t>(row) * FStride;
}

// The span covers all rows with their padding and does not own them; it must not outlive the
// store, which a resize or format change replaces.
std::span<const std::uint8_t> TBitmap::Pixels() const {
    if (!FPixels) return {};
    return {FPixels->data(), FPixels->size()};
}

std::span<std::uint8_t> TBitmap::MutablePixels() {
    if (!FPixels) return {};
    Unshare();
    return {FPixels->data(), FPixels->size()};
}

// Coordinates outside the picture give black instead of throwing. That test also keeps an empty
// bitmap, which may have no store, from being dereferenced.
TColor TBitmap::GetPixelColor(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clBlack;
    const std::uint8_t* row = FPixels->data() + static_cast<std::size_t>(y) * FStride;
    const auto ux = static_cast<std::size_t>(x);
    auto fromIndex = [this](std::size_t index) {
        return index < FColorTable.size() ? EntryToColor(FColorTable[index]) : clBlack;
    };
    switch (FPixelFormat) {
        case TPixelFormat::pf1bit:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
            return fromIndex((row[ux / 8] >> (7 - ux % 8)) & 1u);
        case TPixelFormat::pf4bit:
            // Even columns sit in the high half of the byte, odd ones in the low half: x = 5 is
            // the low half of byte 2.
            return fromIndex(ux % 2 == 0 ? row[ux / 2] >> 4 : row[ux / 2] & 0x0Fu);
        case TPixelFormat::pf8bit:
            return fromIndex(row[ux]);
        case TPixelFormat::pf15bit:
        case TPixelFormat::pf16bit: {
            const std::uint32_t p = static_cast<std::uint32_t>(row[2 * ux]) |
                                    (static_cast<std::uint32_t>(row[2 * ux + 1]) << 8);
            return RGBColor(ExpandChannel(p, FBitFields.Red), ExpandChannel(p, FBitFields.Green),
                            ExpandChannel(p, FBitFields.Blue));
        }
        case TPixelFormat::pf32bit: {
            const std::uint8_t* q = row + 4 * ux;
            // Putting the value together byte by byte fixes it as little-endian whatever the
            // host's byte order.
            const std::uint32_t p =
                static_cast<std::uint32_t>(q[0]) | (static_cast<std::uint32_t>(q[1]) << 8) |
                (static_cast<std::uint32_t>(q[2]) << 16) | (static_cast<std::uint32_t>(q[3]) << 24);
            return RGBColor(ExpandChannel(p, FBitFields.Red), ExpandChannel(p, FBitFields.Green),
                            ExpandChannel(p, FBitFields.Blue));
        }
        default: {
            const std::uint8_t* q = row + 3 * ux;
            // 24-bit pixels are stored as blue, green, red.
            return RGBColor(q[2], q[1], q[0]);
        }
    }
}

// Ignores coordinates outside the picture. Indexed formats store the nearest table entry, so
// reading the pixel back may give a different colour.
void TBitmap::SetPixelColor(std::int32_t x, std::int32_t y, TColor color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    std::uint8_t* row = ScanLine(y);
    const auto ux = static_cast<std::size_t>(x);
    switch (FPixelFormat) {
        case TPixelFormat::pf1bit: {
            const auto bit = static_cast<std::uint8_t>(0x80u >> (ux % 8));
            if (NearestEntry(FColorTable, color) != 0)
                row[ux / 8] = static_cast<std::uint8_t>(row[ux / 8] | bit);
            else
                row[ux / 8] = static_cast<std::uint8_t>(row[ux / 8] & ~bit);
            return;
        }
        case TPixelFormat::pf4bit: {
            const std::uint8_t index = NearestEntry(FColorTable, color);
            std::uint8_t& b = row[ux / 2];
            // Two pixels share the byte, so the neighbour's half is masked out and written back
            // unchanged.
            b = ux % 2 == 0 ? static_cast<std::uint8_t>((b & 0x0F) | (index << 4))
                            : static_cast<std::uint8_t>((b & 0xF0) | index);
            return;
        }
        case TPixelFormat::pf8bit:
            row[ux] = NearestEntry(FColorTable, color);
            return;
        case TPixelFormat::pf15bit:
        case TPixelFormat::pf16bit: {
            const std::uint32_t p = PackChannel(GetRValue(color), FBitFields.Red) |
                                    PackChannel(GetGValue(color), FBitFields.Green) |
                                    PackChannel(GetBValue(color), FBitFields.Blue);
            row[2 * ux] = static_cast<std::uint8_t>(p);
            row[2 * ux + 1] = static_cast<std::uint8_t>(p >> 8);
            return;
        }
        case TPixelFormat::pf32bit: {
            // Bits outside the three masks are written as zero; with the default masks the fourth
            // byte becomes 0.
            const std::uint32_t p = PackChannel(GetRValue(color), FBitFields.Red) |
                                    PackChannel(GetGValue(color), FBitFields.Green) |
                                    PackChannel(GetBValue(color), FBitFields.Blue);
            std::uint8_t* q = row + 4 * ux;
            q[0] = static_cast<std::uint8_t>(p);
            q[1] = static_cast<std::uint8_t>(p >> 8);
            q[2] = static_cast<std::uint8_t>(p >> 16);
            q[3] = static_cast<std::uint8_t>(p >> 24);
            return;
        }
        default: {
            std::uint8_t* q = row + 3 * ux;
            q[0] = GetBValue(color);
            q[1] = GetGValue(color);
            q[2] = GetRValue(color);
            return;
        }
    }
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    format = Normalized(format);
    if (format == FPixelFormat) return;
    TBitmap source;
    // The second bitmap also keeps the old format, table and masks, so it can still decode the old
    // bytes after this one's fields change.
    source.Assign(this);  // shares the old pixels while the new ones are written
    std::vector<TPaletteEntry> table;
    if (IsIndexed(format)) {
        table = FColorTable;
        const std::size_t limit = std::size_t{1} << ::BitsPerPixel(format);
        // An existing table is kept if it fits: going from 4 to 8 bits keeps its 16 entries, while
        // 256 entries do not fit 4 bits and give way to the default table.
        if (table.empty() || table.size() > limit) table = DefaultColorTable(format);
    }
    FColorTable = std::move(table);
    FBitFields = DefaultBitFields(format);
    FExplicitBitFields = format == TPixelFormat::pf16bit;
    // Table and masks are already those of the new format, which SetPixelColor needs below. The
    // old bytes are not copied because they mean nothing in the new layout.
    Reallocate(FWidth, FHeight, format, false);
    for (std::int32_t y = 0; y < FHeight; ++y)
        for (std::int32_t x = 0; x < FWidth; ++x) SetPixelColor(x, y, source.GetPixelColor(x, y));
    SetPaletteModified(true);
}

// Created on first use, bound to this bitmap and owned by it, so the reference must not outlive
// the bitmap.
TCanvas& TBitmap::Canvas() {
    if (!FCanvas) FCanvas = std::make_unique<TCanvas>(*this);
    return *FCanvas;
}

// Takes rows padded to 16 bits and copies them unchanged into a 1-bit bitmap with the default
// table, so a clear bit is black and a set bit white.
std::unique_ptr<TBitmap> CreateMonochromeBitmap(std::int32_t width, std::int32_t height,
                                                std::span<const std::uint8_t> bits) {
    if (width < 0 || height < 0) throw EInvalidGraphic(PlatformMessages::kInvalidBitmap);
    const std::size_t wordRow = RowBytes(width, 1, 16);
    // Rejects input too short for all rows, again dividing to avoid overflow. Bytes beyond the
    // last row are ignored.
    if (height != 0 && wordRow > bits.size() / static_cast<std::size_t>(height))
        throw EInvalidGraphic(PlatformMessages::kInvalidBitmap);
    auto bitmap = std::make_unique<TBitmap>(width, height, TPixelFormat::pf1bit);
    // Our rows are padded to 32 bits; the first bytes of each hold the same bits.
    const std::size_t used = RowBytes(width, 1, 8);
    // The two sides advance by different strides, so rows are copied singly. At width 17 a source
    // row takes 4 bytes, of which 3 hold pixels and are copied.
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(bitmap->ScanLine(y), bits.data() + static_cast<std::size_t>(y) * wordRow, used);
    return bitmap;
}
