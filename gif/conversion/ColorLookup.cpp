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

std::size_t TFastColorLookup::CellOf(std::uint8_t red, std::uint8_t green,
                                     std::uint8_t blue) noexcept {
    return (std::size_t{blue} >> 3) * 1024 + (std::size_t{green} >> 3) * 32 +
           (std::size_t{red} >> 3);
}

std::uint8_t TFastColorLookup::NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                            std::uint8_t& outRed, std::uint8_t& outGreen,
                                            std::uint8_t& outBlue) {
    std::int16_t& cell = FInverseTable[CellOf(red, green, blue)];
    if (cell < 0) {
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
        cell = static_cast<std::int16_t>(bestIndex);
    }
    const auto index = static_cast<std::size_t>(cell);
    if (index < FPaletteCopy.size()) {
        outRed = FPaletteCopy[index].peRed;
        outGreen = FPaletteCopy[index].peGreen;
        outBlue = FPaletteCopy[index].peBlue;
    } else {
        outRed = outGreen = outBlue = 0;  // an empty palette: callers must not ask (ColorCount 0)
    }
    return static_cast<std::uint8_t>(index);
}

TNetscapeColorLookup::TNetscapeColorLookup(const TPaletteHandle& palette) : TColorLookup(palette) {
    FColorCount = 216;
}

std::uint8_t TNetscapeColorLookup::NearestIndex(std::uint8_t red, std::uint8_t green,
                                                std::uint8_t blue, std::uint8_t& outRed,
                                                std::uint8_t& outGreen, std::uint8_t& outBlue) {
    const int r = Level(red);
    const int g = Level(green);
    const int b = Level(blue);
    outRed = static_cast<std::uint8_t>(51 * r);
    outGreen = static_cast<std::uint8_t>(51 * g);
    outBlue = static_cast<std::uint8_t>(51 * b);
    return static_cast<std::uint8_t>(36 * r + 6 * g + b);
}

TGrayScaleLookup::TGrayScaleLookup(const TPaletteHandle& palette) : TColorLookup(palette) {
    FColorCount = 256;
}

std::uint8_t TGrayScaleLookup::NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                            std::uint8_t& outRed, std::uint8_t& outGreen,
                                            std::uint8_t& outBlue) {
    const auto grey = static_cast<std::uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
    outRed = outGreen = outBlue = grey;
    return grey;
}

TMonochromeLookup::TMonochromeLookup(const TPaletteHandle& palette) : TColorLookup(palette) {
    FColorCount = 2;
}

std::uint8_t TMonochromeLookup::NearestIndex(std::uint8_t red, std::uint8_t green,
                                             std::uint8_t blue, std::uint8_t& outRed,
                                             std::uint8_t& outGreen, std::uint8_t& outBlue) {
    // 127 * 256 itself is still black.
    const int sum = 77 * red + 150 * green + 29 * blue;
    const bool white = sum > 32512;
    outRed = outGreen = outBlue = white ? 255 : 0;
    return white ? 1 : 0;
}
