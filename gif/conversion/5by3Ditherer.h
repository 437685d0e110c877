// T5by3Ditherer and its three kernels of five columns by three rows: Stucki, Sierra and
// Jarvis-Judice-Ninke.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/DitherEngine.h"

/// Error diffusion over the current row and the two below it, in serpentine order. Each
/// channel has three buffer rows of RowWidth + 4 cells (column x in cell x + 2; the two
/// margin cells on each side catch the shares that fall outside the row), recycled as a ring.
class T5by3Ditherer : public TDitherEngine {
  public:
    std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t& outRed, std::uint8_t& outGreen,
                          std::uint8_t& outBlue) override;
    /// Clears the current rows and moves them to the end of the ring, then turns.
    void AdvanceRow() override;
    /// Adds the kernel's multiples of error around the cells under the cursor of the current
    /// row (row0) and of the two rows below (row1, row2), in the walking direction.
    virtual void Spread(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2,
                        std::int32_t error) = 0;

    /// The kernel's divisor.
    [[nodiscard]] std::int32_t Divisor() const noexcept { return FDivisor; }
    /// Twice ScanStep: the offset of the cells two columns ahead.
    [[nodiscard]] std::int32_t Step2() const noexcept { return FStep2; }
    /// The error cells of a channel (0 red, 1 green, 2 blue) in a row of the ring (0 current,
    /// 1 next, 2 the one after).
    [[nodiscard]] std::span<const std::int32_t> ErrorRow(int channel, int row) const noexcept {
        return FErrorRows[static_cast<std::size_t>(channel)][static_cast<std::size_t>(row)];
    }

  protected:
    /// The buffers are zero-filled; divisor is the kernel's.
    T5by3Ditherer(std::int32_t width, TColorLookup& lookup, std::int32_t divisor);

  private:
    std::array<std::array<std::vector<std::int32_t>, 3>, 3> FErrorRows;  // [channel][row]
    std::size_t FErrorCursor = 2;  // the same cell in every buffer
    std::int32_t FStep2 = 2;
    std::int32_t FDivisor;
};

/// Stucki: 8 4 / 2 4 8 4 2 / 1 2 4 2 1, over 42.
class TStuckiDitherer final : public T5by3Ditherer {
  public:
    static constexpr std::int32_t kDivisor = 42;
    TStuckiDitherer(std::int32_t width, TColorLookup& lookup);
    void Spread(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2,
                std::int32_t error) override;
};

/// Sierra: 5 3 / 2 4 5 4 2 / 2 3 2, over 32.
class TSierraDitherer final : public T5by3Ditherer {
  public:
    static constexpr std::int32_t kDivisor = 32;
    TSierraDitherer(std::int32_t width, TColorLookup& lookup);
    void Spread(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2,
                std::int32_t error) override;
};

/// Jarvis, Judice and Ninke: 7 5 / 3 5 7 5 3 / 1 3 5 3 1, over 48.
class TJaJuNiDitherer final : public T5by3Ditherer {
  public:
    static constexpr std::int32_t kDivisor = 48;
    TJaJuNiDitherer(std::int32_t width, TColorLookup& lookup);
    void Spread(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2,
                std::int32_t error) override;
};
