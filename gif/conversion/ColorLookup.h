// Colour lookups: which palette entry a colour maps to (any palette, web cube, greys, mono).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/Object.h"
#include "platform/graphics/Palette.h"

/// Maps a colour to a palette entry. A lookup serves one ditherer at a time and does not own
/// the palette it was built on.
class TColorLookup : public TObject {
  public:
    /// The base ignores the palette.
    explicit TColorLookup(const TPaletteHandle& palette);
    /// The entry for (red, green, blue); the entry's colour goes to the three outputs.
    [[nodiscard]] virtual std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green,
                                                    std::uint8_t blue, std::uint8_t& outRed,
                                                    std::uint8_t& outGreen,
                                                    std::uint8_t& outBlue) = 0;
    /// Entries the lookup can return; 0 makes it unusable.
    [[nodiscard]] std::int32_t ColorCount() const noexcept { return FColorCount; }

  protected:
    std::int32_t FColorCount = 0;
};

/// Any palette, with an inverse table of 32768 cells (5 bits a channel) filled as colours
/// are looked up. A cell answers every later colour of that cell with the entry found for
/// the first one, so answers depend on the order of the lookups.
class TFastColorLookup final : public TColorLookup {
  public:
    static constexpr std::size_t kCells = 32768;

    explicit TFastColorLookup(const TPaletteHandle& palette);
    // Inline, so that pixel loops that know the lookup's type pay one table read a pixel.
    std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t& outRed, std::uint8_t& outGreen,
                              std::uint8_t& outBlue) override {
        std::int16_t cell = FInverseTable[CellOf(red, green, blue)];
        if (cell < 0) cell = SearchCell(red, green, blue);
        const auto index = static_cast<std::size_t>(cell);
        if (index < FPaletteCopy.size()) {
            const TPaletteEntry& e = FPaletteCopy[index];
            outRed = e.peRed;
            outGreen = e.peGreen;
            outBlue = e.peBlue;
        } else {
            outRed = outGreen = outBlue = 0;  // an empty palette: callers must not ask
        }
        return static_cast<std::uint8_t>(index);
    }

    /// Cell of a colour: (b >> 3) * 1024 + (g >> 3) * 32 + (r >> 3).
    [[nodiscard]] static std::size_t CellOf(std::uint8_t red, std::uint8_t green,
                                            std::uint8_t blue) noexcept {
        return (std::size_t{blue} >> 3) * 1024 + (std::size_t{green} >> 3) * 32 +
               (std::size_t{red} >> 3);
    }
    /// The cell's entry, or -1 while unknown.
    [[nodiscard]] std::int16_t Cell(std::size_t cell) const noexcept { return FInverseTable[cell]; }

  private:
    /// Finds the nearest entry for a colour of an unknown cell and stores it in the cell.
    std::int16_t SearchCell(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    std::vector<TPaletteEntry> FPaletteCopy;
    std::vector<std::int16_t> FInverseTable;  // kCells cells
};

/// The 216-colour web cube by formula: level (v + 3) / 51 per channel.
class TNetscapeColorLookup final : public TColorLookup {
  public:
    explicit TNetscapeColorLookup(const TPaletteHandle& palette);
    std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t& outRed, std::uint8_t& outGreen,
                              std::uint8_t& outBlue) override {
        const int r = Level(red);
        const int g = Level(green);
        const int b = Level(blue);
        outRed = static_cast<std::uint8_t>(51 * r);
        outGreen = static_cast<std::uint8_t>(51 * g);
        outBlue = static_cast<std::uint8_t>(51 * b);
        return static_cast<std::uint8_t>(36 * r + 6 * g + b);
    }

    /// The cube level of a channel value: a floor after adding 3 (0..47 -> 0, 252..255 -> 5).
    [[nodiscard]] static constexpr int Level(int value) noexcept { return (value + 3) / 51; }
    /// The cube index of a colour.
    [[nodiscard]] static constexpr int CubeIndex(int red, int green, int blue) noexcept {
        return 36 * Level(red) + 6 * Level(green) + Level(blue);
    }
};

/// The 256-step grey ramp: grey = (77 r + 150 g + 29 b) >> 8.
class TGrayScaleLookup final : public TColorLookup {
  public:
    explicit TGrayScaleLookup(const TPaletteHandle& palette);
    std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t& outRed, std::uint8_t& outGreen,
                              std::uint8_t& outBlue) override {
        const auto grey = static_cast<std::uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
        outRed = outGreen = outBlue = grey;
        return grey;
    }
};

/// Black and white: white when 77 r + 150 g + 29 b exceeds 127 * 256.
class TMonochromeLookup final : public TColorLookup {
  public:
    explicit TMonochromeLookup(const TPaletteHandle& palette);
    std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t& outRed, std::uint8_t& outGreen,
                              std::uint8_t& outBlue) override {
        // 127 * 256 itself is still black.
        const int sum = 77 * red + 150 * green + 29 * blue;
        const bool white = sum > 32512;
        outRed = outGreen = outBlue = white ? 255 : 0;
        return white ? 1 : 0;
    }
};
