// Icon file reader: directory, then one bitmap image (header, colours, XOR pixels, AND mask).
#include "platform/formats/Icon.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"
#include "platform/io/LittleEndian.h"
#include "platform/io/Stream.h"

namespace {

// Turns the bytes of an icon file into a 24-bit bitmap plus a separate transparency mask, and
// draws the two together. Loading reads the whole stream, picks one image through the directory
// and decodes it; only then are mask and bitmap stored and the change announced. The mask holds
// one byte per bitmap pixel, so both must always be replaced together. Drawing and hit tests read
// the mask through the same lookup.
constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kInfoHeaderBytes = 40;

[[noreturn]] void Invalid() { throw EInvalidGraphic(IconMessages::kInvalidIcon); }

// Every read of the file goes through here: n bytes at offset or the icon error.
std::span<const std::uint8_t> ReadExact(std::span<const std::uint8_t> file, std::size_t offset,
                                        std::size_t count) {
    // The offset is tested first so that the subtraction cannot wrap; adding offset and count
    // instead could overflow for huge values taken from the file.
    if (offset > file.size() || count > file.size() - offset) Invalid();
    return file.subspan(offset, count);
}

// Does no bounds check of its own: callers pass a span that ReadExact has already proved long
// enough. The same holds for ReadU32LE.
std::uint16_t ReadU16LE(std::span<const std::uint8_t> b, std::size_t at) {
    return LoadU16LE(b.data() + at);
}

std::uint32_t ReadU32LE(std::span<const std::uint8_t> b, std::size_t at) {
    return LoadU32LE(b.data() + at);
}

// Where one image lies: its length in bytes and its offset from the start of the file, not from
// the end of the directory.
struct Entry {
    std::uint32_t Size = 0;
    std::uint32_t Offset = 0;
};

struct Decoded {
    std::unique_ptr<TBitmap> Image;
    std::vector<std::uint8_t> Mask;
};

// Reads one bitmap image: a 40-byte info header whose height counts the XOR and the AND
// rows, the colour table, the XOR pixels bottom-up, then the 1-bit AND mask bottom-up.
Decoded DecodeImage(std::span<const std::uint8_t> image) {
    const auto header = ReadExact(image, 0, kInfoHeaderBytes);
    const std::uint32_t headerSize = ReadU32LE(header, 0);
    // Read as signed, so a value of 2^31 or more turns negative and is refused below, as is a
    // negative height.
    const auto width = static_cast<std::int32_t>(ReadU32LE(header, 4));
    const auto doubledHeight = static_cast<std::int32_t>(ReadU32LE(header, 8));
    const std::uint16_t bits = ReadU16LE(header, 14);
    const std::uint32_t compression = ReadU32LE(header, 16);
    std::uint32_t colorsUsed = ReadU32LE(header, 32);
    if (headerSize < kInfoHeaderBytes || compression != 0) Invalid();
    // Checked before the bitmap and mask are allocated, so a tiny file cannot demand a huge one.
    // The height must be even because it counts both sets of rows: 64 means 32 rows of picture.
    if (width <= 0 || width > TIcon::kMaxEdge || doubledHeight <= 0 ||
        doubledHeight > 2 * TIcon::kMaxEdge || doubledHeight % 2 != 0)
        Invalid();
    const std::int32_t height = doubledHeight / 2;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) Invalid();
    std::size_t colorCount = 0;
    if (bits <= 8) {
        const std::uint32_t maxColors = 1u << bits;
        // Zero stands for a full table, and a larger claim is cut to it: a 4-bit image with 0 or
        // 500 colours used reads 16 entries.
        if (colorsUsed == 0 || colorsUsed > maxColors) colorsUsed = maxColors;
        colorCount = colorsUsed;
    }
    // The table starts after the header's declared size, so fields beyond the first 40 bytes are
    // skipped.
    const std::size_t colorsAt = headerSize;
    const auto colors = ReadExact(image, colorsAt, colorCount * 4);
    std::vector<TPaletteEntry> table(colorCount);
    // Table entries are stored blue, green, red and an unused byte, hence the reversed indexes.
    for (std::size_t i = 0; i < colorCount; ++i)
        table[i] = {colors[4 * i + 2], colors[4 * i + 1], colors[4 * i], 0};

    const std::size_t xorStride = RowBytes(width, bits);
    const std::size_t andStride = RowBytes(width, 1);
    const auto h = static_cast<std::size_t>(height);
    const std::size_t xorAt = colorsAt + colorCount * 4;
    const auto xorBits = ReadExact(image, xorAt, xorStride * h);
    // Some writers leave out the AND mask of 32-bit images, whose alpha carries the shape.
    const bool hasMask = image.size() - xorAt - xorStride * h >= andStride * h;
    // Below 32 bits nothing else carries the shape, so a missing or cut-off mask makes the file
    // invalid.
    if (!hasMask && bits != 32) Invalid();
    const auto andBits = hasMask ? ReadExact(image, xorAt + xorStride * h, andStride * h)
                                 : std::span<const std::uint8_t>{};

    Decoded result;
    result.Image = std::make_unique<TBitmap>(width, height, TPixelFormat::pf24bit);
    result.Mask.assign(static_cast<std::size_t>(width) * h, 0);
    for (std::int32_t y = 0; y < height; ++y) {
        // File rows run bottom-up: with a height of 32, row 0 of the bitmap comes from file row
        // 31. Pixels and mask both use this row.
        const auto fileRow = static_cast<std::size_t>(height - 1 - y);
        const auto in = xorBits.subspan(fileRow * xorStride, xorStride);
        std::uint8_t* out = result.Image->ScanLine(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            std::uint8_t r = 0, g = 0, b = 0;
            bool transparent = false;
            if (bits <= 8) {
                const std::size_t bitOffset = ux * bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit offset
                // 12: byte 1, shift 0, the low half; x = 2 gives shift 4, the high half.
                const unsigned shift = 8u - bits - static_cast<unsigned>(bitOffset % 8);
                const std::size_t index =
                    (static_cast<unsigned>(in[bitOffset / 8]) >> shift) & ((1u << bits) - 1u);
                // A shortened table can be smaller than the index range; an index past its end
                // stays black instead of failing.
                if (index < table.size()) {
                    r = table[index].peRed;
                    g = table[index].peGreen;
                    b = table[index].peBlue;
                }
            } else {
                const std::size_t bytes = bits / 8u;
                b = in[ux * bytes];
                g = in[ux * bytes + 1];
                r = in[ux * bytes + 2];
                // Alpha counts only when there is no mask, and is cut to on or off: 127 is
                // transparent, 128 opaque.
                if (bits == 32 && !hasMask) transparent = in[ux * bytes + 3] < 128;
            }
            if (hasMask) {
                const std::uint8_t maskByte = andBits[fileRow * andStride + ux / 8];
                transparent = ((maskByte >> (7 - ux % 8)) & 1u) != 0;
            }
            out[3 * ux] = b;
            out[3 * ux + 1] = g;
            out[3 * ux + 2] = r;
            // Stored top-down without row padding, the layout IsTransparent indexes.
            result.Mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + ux] =
                transparent ? 1 : 0;
        }
    }
    return result;
}

Decoded DecodeIcon(std::span<const std::uint8_t> file) {
    // Icon directory: reserved (0), type (1 = icon), image count; then 16-byte entries.
    const auto directory = ReadExact(file, 0, kDirectoryBytes);
    const std::uint16_t count = ReadU16LE(directory, 4);
    if (ReadU16LE(directory, 0) != 0 || ReadU16LE(directory, 2) != 1 || count == 0) Invalid();
    const auto entries = ReadExact(file, kDirectoryBytes, kEntryBytes * count);
    // Prefer the largest bitmap image; PNG images need a decoder this layer does not have.
    std::optional<Entry> best;
    std::int64_t bestArea = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const auto e = entries.subspan(i * kEntryBytes, kEntryBytes);
        const Entry entry{ReadU32LE(e, 8), ReadU32LE(e, 12)};
        // Every entry must lie inside the file, even one that is not chosen; a single bad entry
        // rejects the whole icon.
        const auto image = ReadExact(file, entry.Offset, entry.Size);
        if (image.size() >= 4 && image[0] == 0x89 && image[1] == 'P' && image[2] == 'N') continue;
        // The directory stores each edge in one byte, where 0 means 256.
        const std::int64_t w = e[0] == 0 ? 256 : e[0];
        const std::int64_t h = e[1] == 0 ? 256 : e[1];
        // Strictly greater, so among images of equal area the first listed wins, whatever its
        // colour depth.
        if (w * h > bestArea) {
            bestArea = w * h;
            best = entry;
        }
    }
    // Reached without a choice when every image was skipped as PNG.
    if (!best) Invalid();
    return DecodeImage(ReadExact(file, best->Offset, best->Size));
}

}  // namespace

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

void TIcon::Assign(const TPersistent* source) {
    // The mask first: the base tells of the change, and by then bitmap and mask must match.
    if (source == nullptr) {
        FMask.reset();
    } else if (const auto* other = dynamic_cast<const TIcon*>(source)) {
        FMask = other->FMask;
    }
    TDecodedImage::Assign(source);
}

// Bypasses TDecodedImage::AssignTo, so a bitmap target is not handed the pixels without their
// mask.
void TIcon::AssignTo(TPersistent* dest) const { TGraphic::AssignTo(dest); }

// Returns the bitmap alone and drops the mask, which is why LoadFromStream calls DecodeIcon
// directly.
std::unique_ptr<TBitmap> TIcon::Decode(const std::vector<std::uint8_t>& bytes,
                                       std::int64_t /*maxPixels*/) const {
    return DecodeIcon(bytes).Image;
}

bool TIcon::IsTransparent(std::int32_t x, std::int32_t y) const {
    const TBitmap* image = Image();
    // An empty icon and points outside it count as transparent; returning here also keeps FMask
    // from being dereferenced when no picture is loaded.
    if (!image || x < 0 || y < 0 || x >= image->Width() || y >= image->Height()) return true;
    return (*FMask)[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->Width()) +
                    static_cast<std::size_t>(x)] != 0;
}

// Scales by nearest pixel and skips transparent ones, leaving the canvas as it was there. An empty
// rectangle returns early, so the divisions never meet zero.
void TIcon::Draw(TCanvas& canvas, const TRect& rect) {
    const TBitmap* image = Image();
    if (!image || rect.Width() <= 0 || rect.Height() <= 0) return;
    const std::int64_t w = image->Width();
    const std::int64_t h = image->Height();
    for (std::int32_t row = 0; row < rect.Height(); ++row) {
        const auto sy = static_cast<std::int32_t>(row * h / rect.Height());
        for (std::int32_t col = 0; col < rect.Width(); ++col) {
            // The 64-bit width keeps the product from overflowing. Stretching 32 pixels to 48,
            // column 47 reads source column 31, so the result stays below the width.
            const auto sx = static_cast<std::int32_t>(col * w / rect.Width());
            if (!IsTransparent(sx, sy))
                canvas.SetPixel(rect.Left + col, rect.Top + row, image->GetPixelColor(sx, sy));
        }
    }
}

void TIcon::LoadFromStream(TStream& stream) {
    // Passing Invalid makes an oversized file raise the icon error, not the base class's
    // EOutOfResources.
    std::vector<std::uint8_t> bytes = ReadWholeFile(stream, kMaxFileBytes, Invalid);
    // Decoding finishes before any member is touched, so a rejected file leaves the old picture in
    // place.
    Decoded decoded = DecodeIcon(bytes);
    FMask = std::make_shared<const std::vector<std::uint8_t>>(std::move(decoded.Mask));
    SetContents(std::move(bytes), std::move(decoded.Image));
    Changed(this);
}

const TGraphicClass& IconGraphicClass() {
    // Built on the first call and kept until the program ends, so every caller gets a reference to
    // the same object.
    static const TGraphicClass kIcon{
        "TIcon", []() -> std::unique_ptr<TGraphic> { return std::make_unique<TIcon>(); }};
    return kIcon;
}

void RegisterIcon() { TPicture::RegisterFileFormat("ico", "Symbole", IconGraphicClass()); }
