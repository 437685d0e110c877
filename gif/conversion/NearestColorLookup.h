// TNearestColorLookup: the exactly nearest palette entry of a colour, by squared distance.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/ZeroedArray.h"
#include "platform/graphics/Palette.h"

/// Maps a colour to the palette entry nearest to it in squared distance over red, green and
/// blue (of equally near entries the first). Unlike TFastColorLookup its answers do not depend
/// on the order of the questions. The colour cube is cut into bins of 4 x 4 x 4 colours; a
/// bin's 64 answers are worked out the first time one of its colours is asked for.
class TNearestColorLookup final : public TColorLookup {
  public:
    static constexpr int kBinBits = 6;
    static constexpr std::size_t kBins = std::size_t{1} << (3 * kBinBits);
    static constexpr std::size_t kBinColors = 64;

    /// A lookup over up to 256 entries of palette (none when palette is nullptr).
    explicit TNearestColorLookup(const TPaletteHandle& palette);

    std::uint8_t NearestIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                              std::uint8_t& outRed, std::uint8_t& outGreen,
                              std::uint8_t& outBlue) override {
        const std::uint8_t index = IndexOf(red, green, blue);
        const TPaletteEntry& e = FEntries[index];
        outRed = e.peRed;
        outGreen = e.peGreen;
        outBlue = e.peBlue;
        return index;
    }

    /// The entry nearest to (red, green, blue). The palette must have an entry.
    [[nodiscard]] std::uint8_t IndexOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        const std::size_t bin = BinOf(red, green, blue);
        std::uint32_t row = FRows[bin];
        if (row == 0) row = FillBin(bin);
        return FAnswers[(row - 1) * kBinColors + SpotOf(red, green, blue)];
    }
    /// IndexOf for a colour whose bin PrepareBins has filled; only reads, so several threads
    /// may ask at once.
    [[nodiscard]] std::uint8_t PreparedIndexOf(std::uint8_t red, std::uint8_t green,
                                               std::uint8_t blue) const noexcept {
        const std::size_t row = FRows[BinOf(red, green, blue)];
        return FAnswers[(row - 1) * kBinColors + SpotOf(red, green, blue)];
    }
    /// Works out the answers of the given bins (below kBins) on up to threads
    /// threads, so that PreparedIndexOf serves every colour in them.
    void PrepareBins(std::span<const std::uint32_t> bins, std::size_t threads);

    /// Bin of a colour: the top 6 bits of red, green and blue.
    [[nodiscard]] static std::size_t BinOf(std::uint8_t red, std::uint8_t green,
                                           std::uint8_t blue) noexcept {
        return (std::size_t{red} >> 2) << 12 | (std::size_t{green} >> 2) << 6 |
               (std::size_t{blue} >> 2);
    }
    [[nodiscard]] const std::vector<TPaletteEntry>& Entries() const noexcept { return FEntries; }

  private:
    [[nodiscard]] static std::size_t SpotOf(std::uint8_t red, std::uint8_t green,
                                            std::uint8_t blue) noexcept {
        return (std::size_t{red} & 3) << 4 | (std::size_t{green} & 3) << 2 |
               (std::size_t{blue} & 3);
    }
    std::uint32_t FillBin(std::size_t bin);
    void ComputeBin(std::size_t bin, std::span<std::uint8_t, kBinColors> answers) const;

    std::vector<TPaletteEntry> FEntries;
    detail::TZeroedArray<std::uint32_t> FRows;  // per bin: its row in FAnswers plus 1, or 0
    std::vector<std::uint8_t> FAnswers;
};
