// The colour lookups: an inverse-table search for any palette and three closed formulas.
#include "gif/conversion/ColorLookup.h"

#include <algorithm>
#include <cstdlib>

TColorLookup::TColorLookup(const TPaletteHandle&) {}

TFastColorLookup::TFastColorLookup(const TPaletteHandle& palette)
    : TColorLookup(palette), FInverseTable(kCells, -1) {
    if (palette != nullptr) {
        const std::size_t n = std::min(palette->Entries.size(), TLogPalette::kMaxEntries);
        FPaletteCopy.assign(palette->Entries.begin(),
                            palette->Entries.begin() + static_cast<std::ptrdiff_t>(n));
    }
    FColorCount = static_cast<std::int32_t>(FPaletteCopy.size());
    // Each entry claims its own cell; of several entries in one cell the first wins.
    for (std::size_t a = 0; a < FPaletteCopy.size(); ++a) {
        const TPaletteEntry& e = FPaletteCopy[a];
        std::int16_t& cell = FInverseTable[CellOf(e.peRed, e.peGreen, e.peBlue)];
        if (cell < 0) cell = static_cast<std::int16_t>(a);
    }
}

std::int16_t TFastColorLookup::SearchCell(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Sum of absolute differences; only a strictly nearer entry replaces the best, so of
    // equally near entries the first in palette order wins.
    int best = 0x30000;
    std::size_t bestIndex = 0;
    for (std::size_t a = 0; a < FPaletteCopy.size(); ++a) {
        const TPaletteEntry& e = FPaletteCopy[a];
        const int distance = std::abs(int{e.peRed} - red) + std::abs(int{e.peGreen} - green) +
                             std::abs(int{e.peBlue} - blue);
        if (distance < best) {
            best = distance;
            bestIndex = a;
        }
    }
    const auto cell = static_cast<std::int16_t>(bestIndex);
    FInverseTable[CellOf(red, green, blue)] = cell;
    return cell;
}

TNetscapeColorLookup::TNetscapeColorLookup(const TPaletteHandle& palette) : TColorLookup(palette) {
    FColorCount = 216;
}

TGrayScaleLookup::TGrayScaleLookup(const TPaletteHandle& palette) : TColorLookup(palette) {
    FColorCount = 256;
}

TMonochromeLookup::TMonochromeLookup(const TPaletteHandle& palette) : TColorLookup(palette) {
    FColorCount = 2;
}
