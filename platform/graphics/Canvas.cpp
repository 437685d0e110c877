// Canvas operations: plain copies take a row-wise fast path when both bitmaps share a layout.
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/graphics/Bitmap.h"

namespace {

TColor Combine(TColor destination, TColor source, TCopyMode mode) {
    switch (mode) {
        case TCopyMode::cmSrcAnd:
            return destination & source;
        case TCopyMode::cmSrcPaint:
            return destination | source;
        case TCopyMode::cmSrcInvert:
            return (destination ^ source) & 0x00FFFFFF;
        case TCopyMode::cmSrcCopy:
            break;
    }
    return source;
}

bool SameLayout(const TBitmap& a, const TBitmap& b) {
    return a.PixelFormat() == b.PixelFormat() && a.BitFields() == b.BitFields() &&
           (a.BitsPerPixel() > 8 || a.ColorTable() == b.ColorTable());
}

// The colour-table index closest to black: what an indexed picture shows for source pixels
// outside the source (true-colour formats use zero bytes, which are black).
std::uint8_t BlackIndex(const TBitmap& bitmap) {
    const auto& table = bitmap.ColorTable();
    std::size_t best = 0;
    int bestDistance = 3 * 255 * 255 + 1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int r = table[i].peRed;
        const int g = table[i].peGreen;
        const int b = table[i].peBlue;
        const int distance = r * r + g * g + b * b;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

unsigned GetIndex(const std::uint8_t* row, std::size_t x, int bits) {
    if (bits == 4) return x % 2 == 0 ? row[x / 2] >> 4u : row[x / 2] & 0x0Fu;
    return (static_cast<unsigned>(row[x / 8]) >> (7 - x % 8)) & 1u;
}

void PutIndex(std::uint8_t* row, std::size_t x, int bits, unsigned index) {
    if (bits == 4) {
        std::uint8_t& b = row[x / 2];
        b = x % 2 == 0 ? static_cast<std::uint8_t>((b & 0x0Fu) | (index << 4))
                       : static_cast<std::uint8_t>((b & 0xF0u) | (index & 0x0Fu));
        return;
    }
    const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
    row[x / 8] = static_cast<std::uint8_t>(index != 0 ? row[x / 8] | bit : row[x / 8] & ~bit);
}

// Copies equal-sized rectangles between bitmaps of one layout: whole bytes per row with
// memcpy for 8 bits and more, index by index for 1 and 4 bits, so indices are kept exactly
// (also those a short colour table does not cover). Source pixels outside the source are black.
void CopySameLayout(TBitmap& dest, const TRect& d, const TBitmap& source, const TRect& s) {
    const int bits = dest.BitsPerPixel();
    const std::size_t bytesPerPixel = static_cast<std::size_t>(bits / 8);
    const std::uint8_t outside = bits <= 8 ? BlackIndex(dest) : 0;
    for (std::int32_t row = 0; row < d.Height(); ++row) {
        const std::int32_t dy = d.Top + row;
        const std::int32_t sy = s.Top + row;
        if (dy < 0 || dy >= dest.Height()) continue;
        // Clip the row to the destination first, then find where the source is valid.
        const std::int32_t x0 = std::max(d.Left, 0);
        const std::int32_t x1 = std::min(d.Right, dest.Width());
        if (x0 >= x1) continue;
        std::uint8_t* out = dest.ScanLine(dy);
        const std::int32_t sx0 = s.Left + (x0 - d.Left);
        const std::int32_t sx1 = sx0 + (x1 - x0);
        const bool rowInside = sy >= 0 && sy < source.Height();
        const std::int32_t vx0 = rowInside ? std::clamp(sx0, 0, source.Width()) : sx0;
        const std::int32_t vx1 = rowInside ? std::clamp(sx1, 0, source.Width()) : sx0;
        // Left part outside the source, then the inside part, then the right part outside.
        const std::int32_t insideStart = x0 + (std::max(vx0, sx0) - sx0);
        const std::int32_t insideEnd = insideStart + std::max(0, vx1 - std::max(vx0, sx0));
        if (bits < 8) {
            const std::uint8_t* in = rowInside ? source.ScanLine(sy) : nullptr;
            for (std::int32_t x = x0; x < x1; ++x) {
                const bool inside = x >= insideStart && x < insideEnd;
                const unsigned index =
                    inside ? GetIndex(in, static_cast<std::size_t>(sx0 + (x - x0)), bits) : outside;
                PutIndex(out, static_cast<std::size_t>(x), bits, index);
            }
            continue;
        }
        auto at = [&](std::int32_t destX) {
            return out + static_cast<std::size_t>(destX) * bytesPerPixel;
        };
        std::memset(at(x0), outside, static_cast<std::size_t>(insideStart - x0) * bytesPerPixel);
        if (insideEnd > insideStart) {
            const std::uint8_t* in =
                source.ScanLine(sy) +
                static_cast<std::size_t>(sx0 + (insideStart - x0)) * bytesPerPixel;
            std::memcpy(at(insideStart), in,
                        static_cast<std::size_t>(insideEnd - insideStart) * bytesPerPixel);
        }
        std::memset(at(insideEnd), outside,
                    static_cast<std::size_t>(x1 - insideEnd) * bytesPerPixel);
    }
}

// Colours of source pixels, with table lookups and byte reads for the common formats.
class TColorReader {
  public:
    explicit TColorReader(const TBitmap& bitmap) : FBitmap(bitmap) {
        if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
            const auto& table = bitmap.ColorTable();
            for (std::size_t i = 0; i < FTable.size(); ++i)
                FTable[i] = i < table.size() ? EntryToColor(table[i]) : clBlack;
        }
    }
    /// The colour at (x, y); outside the picture, black.
    [[nodiscard]] TColor At(std::int32_t x, std::int32_t y) const {
        if (x < 0 || y < 0 || x >= FBitmap.Width() || y >= FBitmap.Height()) return clBlack;
        const auto ux = static_cast<std::size_t>(x);
        switch (FBitmap.PixelFormat()) {
            case TPixelFormat::pf8bit:
                return FTable[FBitmap.ScanLine(y)[ux]];
            case TPixelFormat::pf24bit: {
                const std::uint8_t* p = FBitmap.ScanLine(y) + 3 * ux;
                return RGBColor(p[2], p[1], p[0]);
            }
            default:
                return FBitmap.GetPixelColor(x, y);
        }
    }

  private:
    const TBitmap& FBitmap;
    std::array<TColor, 256> FTable{};
};

// Stores colours into destination pixels; indexed formats remember the last colour's entry.
class TColorWriter {
  public:
    explicit TColorWriter(TBitmap& bitmap)
        : FBitmap(bitmap),
          FPlain32(bitmap.PixelFormat() == TPixelFormat::pf32bit &&
                   bitmap.BitFields() == DefaultBitFields(TPixelFormat::pf32bit)) {}
    /// row is the destination's row y (already unshared).
    void Put(std::uint8_t* row, std::int32_t x, std::int32_t y, TColor color) {
        const auto ux = static_cast<std::size_t>(x);
        if (FBitmap.PixelFormat() == TPixelFormat::pf24bit) {
            std::uint8_t* p = row + 3 * ux;
            p[0] = GetBValue(color);
            p[1] = GetGValue(color);
            p[2] = GetRValue(color);
        } else if (FPlain32) {
            std::uint8_t* p = row + 4 * ux;
            p[0] = GetBValue(color);
            p[1] = GetGValue(color);
            p[2] = GetRValue(color);
            p[3] = 0;
        } else if (FBitmap.PixelFormat() == TPixelFormat::pf8bit) {
            if (!FHasLast || color != FLastColor) {
                FBitmap.SetPixelColor(x, y, color);
                FLastColor = color;
                FLastIndex = row[ux];
                FHasLast = true;
            } else {
                row[ux] = FLastIndex;
            }
        } else {
            FBitmap.SetPixelColor(x, y, color);
        }
    }

  private:
    TBitmap& FBitmap;
    bool FPlain32;
    bool FHasLast = false;
    TColor FLastColor = 0;
    std::uint8_t FLastIndex = 0;
};

// A mask of another format counts every pixel that is not black as set.
bool MaskBitSet(const TBitmap& mask, std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= mask.Width() || y >= mask.Height()) return false;
    if (mask.PixelFormat() != TPixelFormat::pf1bit) return mask.GetPixelColor(x, y) != clBlack;
    const auto ux = static_cast<std::size_t>(x);
    const unsigned bits = mask.ScanLine(y)[ux / 8];
    return ((bits >> (7 - ux % 8)) & 1u) != 0;
}

// Colour by colour, stretching by nearest-neighbour sampling: destination pixel (dx, dy) of
// dest shows source pixel (sourceRect.Left + col * sourceWidth / destWidth, likewise for y).
// Where mask is given and its bit for the sampled source pixel is set, the destination stays.
void CopyByColour(TBitmap& target, const TRect& dest, const TBitmap& source,
                  const TRect& sourceRect, TCopyMode mode, const TBitmap* mask) {
    const std::int64_t dw = dest.Width();
    const std::int64_t dh = dest.Height();
    const std::int32_t x0 = std::max(dest.Left, 0);
    const std::int32_t x1 = std::min(dest.Right, target.Width());
    if (x0 >= x1) return;
    std::vector<std::int32_t> sourceX(static_cast<std::size_t>(x1 - x0));
    for (std::int32_t dx = x0; dx < x1; ++dx)
        sourceX[static_cast<std::size_t>(dx - x0)] = static_cast<std::int32_t>(
            sourceRect.Left + std::int64_t{dx - dest.Left} * sourceRect.Width() / dw);
    const TColorReader reader(source);
    TColorWriter writer(target);
    for (std::int32_t row = 0; row < dest.Height(); ++row) {
        const std::int32_t dy = dest.Top + row;
        if (dy < 0 || dy >= target.Height()) continue;
        const auto sy = static_cast<std::int32_t>(sourceRect.Top + row * sourceRect.Height() / dh);
        std::uint8_t* out = target.ScanLine(dy);
        for (std::int32_t dx = x0; dx < x1; ++dx) {
            const std::int32_t sx = sourceX[static_cast<std::size_t>(dx - x0)];
            if (mask != nullptr && MaskBitSet(*mask, sx, sy)) continue;
            TColor color = reader.At(sx, sy);
            if (mode != TCopyMode::cmSrcCopy)
                color = Combine(target.GetPixelColor(dx, dy), color, mode);
            writer.Put(out, dx, dy, color);
        }
    }
}

}  // namespace

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect) {
    const TBitmap& from = source.FBitmap;
    if (dest.Width() <= 0 || dest.Height() <= 0) return;
    const bool sameSize =
        dest.Width() == sourceRect.Width() && dest.Height() == sourceRect.Height();
    if (sameSize && CopyMode == TCopyMode::cmSrcCopy && &from != &FBitmap &&
        SameLayout(FBitmap, from)) {
        CopySameLayout(FBitmap, dest, from, sourceRect);
        Changed();
        return;
    }
    // General path: colour by colour. A copy within one bitmap reads from a snapshot.
    TBitmap snapshot;
    const TBitmap* src = &from;
    if (&from == &FBitmap) {
        snapshot.Assign(&from);
        src = &snapshot;
    }
    CopyByColour(FBitmap, dest, *src, sourceRect, CopyMode, nullptr);
    Changed();
}

void TCanvas::MaskedCopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect,
                             const TBitmap& mask) {
    if (dest.Width() <= 0 || dest.Height() <= 0) return;
    TBitmap snapshot;
    const TBitmap* src = &source.FBitmap;
    if (src == &FBitmap) {
        snapshot.Assign(src);
        src = &snapshot;
    }
    CopyByColour(FBitmap, dest, *src, sourceRect, TCopyMode::cmSrcCopy, &mask);
    Changed();
}

void TCanvas::FillRect(const TRect& rect) {
    const std::int32_t x0 = std::max(rect.Left, 0);
    const std::int32_t x1 = std::min(rect.Right, FBitmap.Width());
    const std::int32_t y0 = std::max(rect.Top, 0);
    const std::int32_t y1 = std::min(rect.Bottom, FBitmap.Height());
    if (x0 >= x1 || y0 >= y1) return;
    TColorWriter writer(FBitmap);
    for (std::int32_t y = y0; y < y1; ++y) {
        std::uint8_t* row = FBitmap.ScanLine(y);
        for (std::int32_t x = x0; x < x1; ++x) writer.Put(row, x, y, Brush.Color);
    }
    Changed();
}

void TCanvas::Draw(std::int32_t x, std::int32_t y, TGraphic& graphic) {
    StretchDraw(Rect(x, y, x + graphic.Width(), y + graphic.Height()), graphic);
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic& graphic) {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&graphic)) {
        CopyRect(rect, bitmap->Canvas(), Rect(0, 0, bitmap->Width(), bitmap->Height()));
        return;
    }
    graphic.Draw(*this, rect);
}

TColor TCanvas::Pixel(std::int32_t x, std::int32_t y) const { return FBitmap.GetPixelColor(x, y); }

void TCanvas::SetPixel(std::int32_t x, std::int32_t y, TColor color) {
    FBitmap.SetPixelColor(x, y, color);
}

void TCanvas::Changed() { FBitmap.Changed(&FBitmap); }
