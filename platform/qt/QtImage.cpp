// Pixel conversion from every bitmap pixel format to 32-bit RGB, row by row.
#include "platform/qt/QtImage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/graphics/Bitmap.h"

namespace {

// Turns bitmap rows of 1 to 32 bits per pixel into opaque 0xFFRRGGBB values, and QImages back into
// 24-bit bitmaps. A RowConverter is built once per conversion, with lookup tables for the depths
// that profit from them, and is then asked for runs of columns or for scattered columns of a row.
// ImageFromBitmap sends whole rows through it, except for indexed bitmaps, whose indices it
// unpacks itself. RenderStretched first works out which source columns and rows the visible region
// samples, so that the rest is never converted.
constexpr std::uint32_t kOpaque = 0xFF000000u;

std::uint32_t Argb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return kOpaque | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           b;
}

unsigned Byte(const std::uint8_t* row, std::size_t at) { return row[at]; }

// Channel scaling as TBitmap::GetPixelColor does it, so the view shows the same colours.
struct Channel {
    std::uint32_t Mask = 0;
    int Shift = 0;
    std::uint64_t Max = 0;

    // A zero mask leaves Max at 0, and Expand returns before it would divide by it. For the mask
    // 0xF800, Shift is 11 and Max is 31.
    explicit Channel(std::uint32_t mask) : Mask(mask) {
        if (mask != 0) {
            Shift = std::countr_zero(mask);
            Max = mask >> Shift;
        }
    }
    [[nodiscard]] std::uint8_t Expand(std::uint32_t pixel) const {
        if (Mask == 0) return 0;
        // Scales 0..Max to 0..255, rounding to nearest: with Max 31, the value 16 gives (4080 +
        // 15) / 31 = 132. The sum is 64-bit because a wide mask times 255 would overflow 32 bits.
        const std::uint64_t value = (pixel & Mask) >> Shift;
        return static_cast<std::uint8_t>((value * 255 + Max / 2) / Max);
    }
};

// Converts contiguous runs of one bitmap row to 0xFFRRGGBB.
class RowConverter {
  public:
    // Keeps a reference to the bitmap, so the bitmap must outlive the converter. Colours are
    // looked up here once; a colour table changed afterwards would not be seen.
    explicit RowConverter(const TBitmap& bitmap) : FBitmap(bitmap), FBits(bitmap.BitsPerPixel()) {
        if (FBits <= 8) {
            // Entries past a short colour table stay opaque black, so any index a pixel can hold
            // has a colour.
            FPalette.fill(kOpaque);
            const auto& table = bitmap.ColorTable();
            for (std::size_t i = 0; i < table.size() && i < FPalette.size(); ++i)
                FPalette[i] = Argb(table[i].peRed, table[i].peGreen, table[i].peBlue);
        } else if (FBits == 16) {
            const Channel r(bitmap.BitFields().Red), g(bitmap.BitFields().Green),
                b(bitmap.BitFields().Blue);
            // One entry for each possible 16-bit pixel, so the three divisions of Expand are not
            // repeated per pixel. The table costs the same for a tiny bitmap as for a large one.
            FWords.resize(65536);
            for (std::uint32_t p = 0; p < 65536; ++p)
                FWords[p] = Argb(r.Expand(p), g.Expand(p), b.Expand(p));
        } else if (FBits == 32) {
            const TBitFields& masks = bitmap.BitFields();
            // With these masks the bytes lie in memory as blue, green, red, unused, and Pixel can
            // pick them out without any scaling.
            FPlain32 =
                masks.Red == 0x00FF0000u && masks.Green == 0x0000FF00u && masks.Blue == 0x000000FFu;
        }
    }

    // Converts columns x0 up to but not including x1; out must have room for x1 - x0 values.
    void Convert(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* out) const {
        const std::uint8_t* row = FBitmap.ScanLine(y);
        for (std::int32_t x = x0; x < x1; ++x) *out++ = Pixel(row, static_cast<std::size_t>(x));
    }

    /// The pixels of row y at the given columns, one per column.
    void ConvertColumns(std::int32_t y, const std::vector<std::int32_t>& columns,
                        std::uint32_t* out) const {
        const std::uint8_t* row = FBitmap.ScanLine(y);
        for (const std::int32_t x : columns) *out++ = Pixel(row, static_cast<std::size_t>(x));
    }

  private:
    [[nodiscard]] std::uint32_t Pixel(const std::uint8_t* row, std::size_t x) const {
        switch (FBits) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
                return FPalette[(Byte(row, x / 8) >> (7 - x % 8)) & 1u];
            case 4:
                // Two pixels share a byte, the even column in the high half.
                return FPalette[x % 2 == 0 ? Byte(row, x / 2) >> 4 : Byte(row, x / 2) & 0x0Fu];
            case 8:
                return FPalette[row[x]];
            case 16:
                // The low byte comes first, and the result is at most 65535, which stays inside
                // FWords.
                return FWords[static_cast<std::size_t>(row[2 * x] | (row[2 * x + 1] << 8))];
            case 32: {
                const std::uint8_t* q = row + 4 * x;
                if (FPlain32) return Argb(q[2], q[1], q[0]);
                // Put together byte by byte, so the result depends neither on the alignment of the
                // row nor on the byte order of the machine.
                const std::uint32_t p = static_cast<std::uint32_t>(q[0]) |
                                        (static_cast<std::uint32_t>(q[1]) << 8) |
                                        (static_cast<std::uint32_t>(q[2]) << 16) |
                                        (static_cast<std::uint32_t>(q[3]) << 24);
                const TBitFields& m = FBitmap.BitFields();
                return Argb(Channel(m.Red).Expand(p), Channel(m.Green).Expand(p),
                            Channel(m.Blue).Expand(p));
            }
            default: {
                // Three bytes per pixel, stored blue, green, red.
                const std::uint8_t* q = row + 3 * x;
                return Argb(q[2], q[1], q[0]);
            }
        }
    }

    const TBitmap& FBitmap;
    int FBits;
    std::array<std::uint32_t, 256> FPalette{};
    std::vector<std::uint32_t> FWords;
    bool FPlain32 = true;
};

// Valid only for images with 32-bit pixels, since the row is handed out as whole words.
std::uint32_t* ImageRow(QImage& image, int y) {
    return reinterpret_cast<std::uint32_t*>(image.scanLine(y));
}

}  // namespace

// Indexed bitmaps keep their indices and take their colours along as a table; deeper ones are
// converted to RGB.
QImage ImageFromBitmap(const TBitmap& bitmap) {
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    if (w <= 0 || h <= 0) return QImage();
    if (bitmap.BitsPerPixel() <= 8) {
        QImage image(w, h, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (const TPaletteEntry& e : bitmap.ColorTable())
            table.push_back(qRgb(e.peRed, e.peGreen, e.peBlue));
        // A 4-bit bitmap with 10 colours gets 6 black entries, making 16, so that no index in the
        // image lies outside its table.
        const int bits = bitmap.BitsPerPixel();
        // Indices beyond a short colour table show black, as GetPixelColor reads them.
        while (table.size() < (1 << bits)) table.push_back(qRgb(0, 0, 0));
        image.setColorTable(table);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = bitmap.ScanLine(y);
            uchar* out = image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const auto ux = static_cast<std::size_t>(x);
                // Unpacks 4-bit and 1-bit pixels in the same order as RowConverter::Pixel, into
                // one byte per pixel.
                const unsigned index =
                    bits == 8   ? Byte(in, ux)
                    : bits == 4 ? (ux % 2 == 0 ? Byte(in, ux / 2) >> 4 : Byte(in, ux / 2) & 0x0Fu)
                                : (Byte(in, ux / 8) >> (7 - ux % 8)) & 1u;
                out[x] = static_cast<uchar>(index);
            }
        }
        return image;
    }
    QImage image(w, h, QImage::Format_RGB32);
    const RowConverter converter(bitmap);
    for (int y = 0; y < h; ++y) converter.Convert(y, 0, w, ImageRow(image, y));
    return image;
}

std::unique_ptr<TBitmap> BitmapFromImage(const QImage& image) {
    if (image.isNull()) return nullptr;
    // Brings whatever format the image has to one layout, so the loop below can read each row as
    // QRgb values.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    auto bitmap = std::make_unique<TBitmap>(rgb.width(), rgb.height(), TPixelFormat::pf24bit);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* out = bitmap->ScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            *out++ = static_cast<std::uint8_t>(qBlue(in[x]));
            *out++ = static_cast<std::uint8_t>(qGreen(in[x]));
            *out++ = static_cast<std::uint8_t>(qRed(in[x]));
        }
    }
    return bitmap;
}

// The region is in view coordinates, and its top left corner becomes pixel (0, 0) of the result.
QImage RenderStretched(const TBitmap& bitmap, QSize viewSize, QRect region) {
    if (region.isEmpty()) return QImage();
    QImage image(region.size(), QImage::Format_RGB32);
    const std::int64_t w = bitmap.Width();
    const std::int64_t h = bitmap.Height();
    const QRect visible = region & QRect(QPoint(0, 0), viewSize);
    // Every pixel of a region within the view is written below; only the rest needs black.
    if (visible != region || w <= 0 || h <= 0) image.fill(Qt::black);
    // Also keeps the divisions below from a zero view size, which leaves nothing visible.
    if (w <= 0 || h <= 0 || visible.isEmpty()) return image;

    // Source column of every view column of the visible part, and the source run they span.
    std::vector<std::int32_t> columns(static_cast<std::size_t>(visible.width()));
    for (int i = 0; i < visible.width(); ++i)
        columns[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>((visible.left() + i) * w / viewSize.width());
    // The columns never decrease from left to right, so the first and the last bound the run; last
    // is exclusive.
    const std::int32_t first = columns.front();
    const std::int32_t last = columns.back() + 1;
    // A reduced view skips source columns: only the sampled ones are converted. An enlarged
    // one converts each source column of the span once and repeats it.
    const bool reduced = static_cast<std::size_t>(last - first) > columns.size();
    // A picture 1000 wide in a view of 250 samples columns 0, 4, ... 996: a span of 997 for 250
    // pixels, so it is reduced and needs no buffer. One 100 wide in a view of 400 spans 100 and
    // gets a buffer of 100.
    std::vector<std::uint32_t> source(reduced ? 0 : static_cast<std::size_t>(last - first));

    const RowConverter converter(bitmap);
    // Skips the black part at the left: a region starting at -5 has its first visible pixel at
    // offset 5.
    const int outX = visible.left() - region.left();
    // No source row is -1, so the first pass always converts and sets previousRow before it can be
    // copied from.
    std::int64_t previous = -1;
    const std::uint32_t* previousRow = nullptr;
    for (int vy = visible.top(); vy <= visible.bottom(); ++vy) {
        std::uint32_t* out = ImageRow(image, vy - region.top()) + outX;
        // Computed in 64 bits because h is; vy stays below the view height, so sy stays below h.
        // It never decreases, so view rows sharing a source row follow one another.
        const std::int64_t sy = vy * h / viewSize.height();
        if (sy == previous) {
            // Enlarged views repeat a source row: copy the row just built.
            std::memcpy(out, previousRow, columns.size() * sizeof(std::uint32_t));
            continue;
        }
        if (reduced) {
            converter.ConvertColumns(static_cast<std::int32_t>(sy), columns, out);
        } else {
            // Converts the span once, then spreads it: each view pixel takes the entry of its
            // source column, counted from first.
            converter.Convert(static_cast<std::int32_t>(sy), first, last, source.data());
            for (std::size_t i = 0; i < columns.size(); ++i)
                out[i] = source[static_cast<std::size_t>(columns[i] - first)];
        }
        previous = sy;
        // Points into the image itself, whose rows stay in place while the loop runs.
        previousRow = out;
    }
    return image;
}
