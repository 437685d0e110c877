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

    /// Twice ScanStep.
    [[nodiscard]] std::int32_t Step2() const noexcept { return FStep2; }
    /// The error cells of a channel (0 red, 1 green, 2 blue) in row 0 (current) or 1 (next).
    [[nodiscard]] std::span<const std::int32_t> ErrorRow(int channel, int row) const noexcept {
        return FErrorRows[static_cast<std::size_t>(channel)][static_cast<std::size_t>(row)];
    }

  private:
    std::array<std::array<std::vector<std::int32_t>, 2>, 3> FErrorRows;  // [channel][row]
    std::size_t FErrorCursor = 2;  // the same cell in both buffers
    std::int32_t FStep2 = 2;
};
