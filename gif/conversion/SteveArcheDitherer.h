// TSteveArcheDitherer: Stevenson-Arce error diffusion over the current row and three below.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/DitherEngine.h"

/// Stevenson-Arce dithering in serpentine order: 32 two columns ahead, then the rows below
/// with 12 26 30 16, 12 26 12 and 5 12 12 5 on alternate columns, over 200. Each channel has
/// four buffer rows of RowWidth + 6 cells (column x in cell x + 3, three margin cells on each
/// side), recycled as a ring.
class TSteveArcheDitherer final : public TDitherEngine {
  public:
    static constexpr std::int32_t kDivisor = 200;

    /// A ditherer for rows of width pixels mapped through lookup (not owned); the buffers are
    /// zero-filled.
    TSteveArcheDitherer(std::int32_t width, TColorLookup& lookup);

    std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t& outRed, std::uint8_t& outGreen,
                          std::uint8_t& outBlue) override;
    /// Clears the current rows and moves them to the end of the ring, then turns.
    void AdvanceRow() override;
    /// MapPixel with the lookup's class known to the compiler; lookup must be Lookup().
    template <typename LookupType>
    std::uint8_t MapPixelAs(LookupType& lookup, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                            std::uint8_t& outBlue);

    /// Twice and three times ScanStep.
    [[nodiscard]] std::int32_t Step2() const noexcept { return FStep2; }
    [[nodiscard]] std::int32_t Step3() const noexcept { return FStep3; }
    /// The error cells of a channel (0 red, 1 green, 2 blue) in a row of the ring (0 current,
    /// 1 to 3 the rows below).
    [[nodiscard]] std::span<const std::int32_t> ErrorRow(int channel, int row) const noexcept {
        return FErrorRows[static_cast<std::size_t>(channel)][static_cast<std::size_t>(row)];
    }

  private:
    void Spread(std::size_t channel, std::int32_t error) noexcept;

    std::array<std::array<std::vector<std::int32_t>, 4>, 3> FErrorRows;  // [channel][row]
    std::size_t FErrorCursor = 3;  // the same cell in every buffer
    std::int32_t FStep2 = 2;
    std::int32_t FStep3 = 3;
};

template <typename LookupType>
std::uint8_t TSteveArcheDitherer::MapPixelAs(LookupType& lookup, std::uint8_t red,
                                             std::uint8_t green, std::uint8_t blue,
                                             std::uint8_t& outRed, std::uint8_t& outGreen,
                                             std::uint8_t& outBlue) {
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

inline void TSteveArcheDitherer::Spread(std::size_t channel, std::int32_t e) noexcept {
    const std::ptrdiff_t s1 = ScanStep();
    const std::ptrdiff_t s2 = FStep2;
    const std::ptrdiff_t s3 = FStep3;
    std::int32_t* row0 = FErrorRows[channel][0].data() + FErrorCursor;
    std::int32_t* row1 = FErrorRows[channel][1].data() + FErrorCursor;
    std::int32_t* row2 = FErrorRows[channel][2].data() + FErrorCursor;
    std::int32_t* row3 = FErrorRows[channel][3].data() + FErrorCursor;
    row0[s2] += 32 * e;
    row1[-s3] += 12 * e;
    row1[-s1] += 26 * e;
    row1[s1] += 30 * e;
    row1[s3] += 16 * e;
    row2[-s2] += 12 * e;
    row2[0] += 26 * e;
    row2[s2] += 12 * e;
    row3[-s3] += 5 * e;
    row3[-s1] += 12 * e;
    row3[s1] += 12 * e;
    row3[s3] += 5 * e;
}
