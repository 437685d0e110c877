// TFloydSteinbergDitherer: error diffusion with the 7, 3, 5, 1 kernel over sixteenths, one
// buffer row per channel and three running carries.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/DitherEngine.h"

/// Floyd-Steinberg dithering in serpentine order. The error for the row below is gathered in
/// running carries and written back into the one buffer row as the row is walked.
class TFloydSteinbergDitherer final : public TDitherEngine {
  public:
    static constexpr int kDivisor = 16;

    /// A ditherer for rows of width pixels mapped through lookup (not owned); the buffers are
    /// zero-filled.
    TFloydSteinbergDitherer(std::int32_t width, TColorLookup& lookup);

    std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t& outRed, std::uint8_t& outGreen,
                          std::uint8_t& outBlue) override;
    /// Writes the row's last carry one cell past its last pixel, clears the carries and turns.
    void AdvanceRow() override;

    /// The error cells of a channel (0 red, 1 green, 2 blue): RowWidth + 2 cells, column x in
    /// cell x on left-to-right rows and in cell x + 2 on right-to-left rows.
    [[nodiscard]] std::span<const std::int32_t> ErrorRow(int channel) const noexcept {
        return FChannels[static_cast<std::size_t>(channel)].ErrorRows;
    }

  private:
    struct TChannel {
        std::vector<std::int32_t> ErrorRows;
        std::size_t ErrorCursor = 0;
        std::int32_t CarryAhead = 0;
        std::int32_t CarryBelow = 0;
        std::int32_t CarryBelowBehind = 0;
    };

    std::array<TChannel, 3> FChannels;  // red, green, blue
};
