// TBurkesDitherer: Burkes error diffusion over the current row and the one below.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/DitherEngine.h"

/// Burkes dithering in serpentine order: 8 4 / 2 4 8 4 2, over 32. Each channel has two
/// buffer rows of RowWidth + 4 cells (column x in cell x + 2, two margin cells on each side),
/// swapped at every row.
class TBurkesDitherer final : public TDitherEngine {
  public:
    static constexpr std::int32_t kDivisor = 32;

    /// A ditherer for rows of width pixels mapped through lookup (not owned); the buffers are
    /// zero-filled.
    TBurkesDitherer(std::int32_t width, TColorLookup& lookup);

    std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t& outRed, std::uint8_t& outGreen,
                          std::uint8_t& outBlue) override;
    /// Clears the current rows and swaps them with the next, then turns.
    void AdvanceRow() override;
    /// MapPixel with the lookup's class known to the compiler; lookup must be Lookup().
    template <typename LookupType>
    std::uint8_t MapPixelAs(LookupType& lookup, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                            std::uint8_t& outBlue);

    /// Twice ScanStep.
    [[nodiscard]] std::int32_t Step2() const noexcept { return FStep2; }
    /// The error cells of a channel (0 red, 1 green, 2 blue) in row 0 (current) or 1 (next).
    [[nodiscard]] std::span<const std::int32_t> ErrorRow(int channel, int row) const noexcept {
        return FErrorRows[static_cast<std::size_t>(channel)][static_cast<std::size_t>(row)];
    }

  private:
    void Spread(std::size_t channel, std::int32_t error) noexcept;

    std::array<std::array<std::vector<std::int32_t>, 2>, 3> FErrorRows;  // [channel][row]
    std::size_t FErrorCursor = 2;  // the same cell in both buffers
    std::int32_t FStep2 = 2;
};

template <typename LookupType>
std::uint8_t TBurkesDitherer::MapPixelAs(LookupType& lookup, std::uint8_t red, std::uint8_t green,
                                         std::uint8_t blue, std::uint8_t& outRed,
                                         std::uint8_t& outGreen, std::uint8_t& outBlue) {
    const std::size_t at = FErrorCursor;
    const int r = detail::AdjustedChannel(red, FErrorRows[0][0][at], kDivisor);
    const int g = detail::AdjustedChannel(green, FErrorRows[1][0][at], kDivisor);
    const int b = detail::AdjustedChannel(blue, FErrorRows[2][0][at], kDivisor);
    const std::uint8_t index = TDitherEngine::MapPixelAs(
        lookup, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
        static_cast<std::uint8_t>(b), outRed, outGreen, outBlue);
    // One statement per channel rather than a loop, so that nothing goes through memory.
    const int errorRed = r - outRed;
    const int errorGreen = g - outGreen;
    const int errorBlue = b - outBlue;
    if (errorRed != 0) Spread(0, errorRed);
    if (errorGreen != 0) Spread(1, errorGreen);
    if (errorBlue != 0) Spread(2, errorBlue);
    FErrorCursor = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + ScanStep());
    return index;
}

inline void TBurkesDitherer::Spread(std::size_t channel, std::int32_t e) noexcept {
    const std::ptrdiff_t s1 = ScanStep();
    const std::ptrdiff_t s2 = FStep2;
    std::int32_t* row0 = FErrorRows[channel][0].data() + FErrorCursor;
    std::int32_t* row1 = FErrorRows[channel][1].data() + FErrorCursor;
    row0[s1] += 8 * e;
    row0[s2] += 4 * e;
    row1[-s2] += 2 * e;
    row1[-s1] += 4 * e;
    row1[0] += 8 * e;
    row1[s1] += 4 * e;
    row1[s2] += 2 * e;
}
