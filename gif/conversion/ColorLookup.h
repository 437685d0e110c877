// Colour lookups: which palette entry a colour maps to (any palette, web cube, greys, mono).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Object.h"
#include "platform/Palette.h"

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
class TFastColorLookup : public TColorLookup {
  public:
    static constexpr std::size_t kCells = 32768;

    explicit TFastColorLookup(const TPaletteHandle& palette);
    std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t& outRed, std::uint8_t& outGreen,
                              std::uint8_t& outBlue) override;

    /// Cell of a colour: (b >> 3) * 1024 + (g >> 3) * 32 + (r >> 3).
    [[nodiscard]] static std::size_t CellOf(std::uint8_t red, std::uint8_t green,
                                            std::uint8_t blue) noexcept;
    /// The cell's entry, or -1 while unknown.
    [[nodiscard]] std::int16_t Cell(std::size_t cell) const noexcept { return FInverseTable[cell]; }

  private:
    std::vector<TPaletteEntry> FPaletteCopy;
    std::vector<std::int16_t> FInverseTable;  // kCells cells
};

/// The 216-colour web cube by formula: level (v + 3) / 51 per channel.
class TNetscapeColorLookup : public TColorLookup {
  public:
    explicit TNetscapeColorLookup(const TPaletteHandle& palette);
    std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t& outRed, std::uint8_t& outGreen,
                              std::uint8_t& outBlue) override;

    /// The cube level of a channel value: a floor after adding 3 (0..47 -> 0, 252..255 -> 5).
    [[nodiscard]] static constexpr int Level(int value) noexcept { return (value + 3) / 51; }
    /// The cube index of a colour.
    [[nodiscard]] static constexpr int CubeIndex(int red, int green, int blue) noexcept {
        return 36 * Level(red) + 6 * Level(green) + Level(blue);
    }
};

/// The 256-step grey ramp: grey = (77 r + 150 g + 29 b) >> 8.
class TGrayScaleLookup : public TColorLookup {
  public:
    explicit TGrayScaleLookup(const TPaletteHandle& palette);
    std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t& outRed, std::uint8_t& outGreen,
                              std::uint8_t& outBlue) override;
};

/// Black and white: white when 77 r + 150 g + 29 b exceeds 127 * 256.
class TMonochromeLookup : public TColorLookup {
  public:
    explicit TMonochromeLookup(const TPaletteHandle& palette);
    std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t& outRed, std::uint8_t& outGreen,
                              std::uint8_t& outBlue) override;
};
