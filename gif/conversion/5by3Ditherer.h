// T5by3Ditherer and its three kernels of five columns by three rows: Stucki, Sierra and
// Jarvis-Judice-Ninke.
#pragma once

#include <array>
#include <cstdint>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/KernelDitherer.h"

/// Error diffusion over the current row and the two below it, in serpentine order. Each
/// channel has three buffer rows of RowWidth + 4 cells (column x in cell x + 2; the two
/// margin cells on each side catch the shares that fall outside the row), recycled as a ring.
class T5by3Ditherer : public TRingDitherer<3, 2> {
  public:
    /// The general step, for a kernel known only by its Spread and Divisor; the three kernels
    /// below override it with the same step specialised to themselves.
    std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t& outRed, std::uint8_t& outGreen,
                          std::uint8_t& outBlue) override;
    /// Adds the kernel's multiples of error around the cells under the cursor of the current
    /// row (row0) and of the two rows below (row1, row2), in the walking direction.
    virtual void Spread(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2,
                        std::int32_t error) = 0;

    /// The kernel's divisor.
    [[nodiscard]] std::int32_t Divisor() const noexcept { return FDivisor; }

  protected:
    /// The buffers are zero-filled; divisor is the kernel's.
    T5by3Ditherer(std::int32_t width, TColorLookup& lookup, std::int32_t divisor)
        : TRingDitherer(width, lookup), FDivisor(divisor) {}

  private:
    std::int32_t FDivisor;
};

/// Stucki: 8 4 / 2 4 8 4 2 / 1 2 4 2 1, over 42.
class TStuckiDitherer final : public TKernelDitherer<TStuckiDitherer, T5by3Ditherer> {
  public:
    static constexpr std::int32_t kDivisor = 42;
    /// The weights by row and column offset -2..2 in the walking direction.
    static constexpr std::array<std::array<std::int32_t, 5>, 3> kWeights{{
        {0, 0, 0, 8, 4},
        {2, 4, 8, 4, 2},
        {1, 2, 4, 2, 1},
    }};
    TStuckiDitherer(std::int32_t width, TColorLookup& lookup)
        : TKernelDitherer(width, lookup, kDivisor) {}
    void Spread(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2,
                std::int32_t error) override {
        const std::ptrdiff_t s1 = ScanStep();
        const std::ptrdiff_t s2 = Step2();
        row0[s1] += 8 * error;
        row0[s2] += 4 * error;
        row1[-s2] += 2 * error;
        row1[-s1] += 4 * error;
        row1[0] += 8 * error;
        row1[s1] += 4 * error;
        row1[s2] += 2 * error;
        row2[-s2] += error;
        row2[-s1] += 2 * error;
        row2[0] += 4 * error;
        row2[s1] += 2 * error;
        row2[s2] += error;
    }
};

/// Sierra: 5 3 / 2 4 5 4 2 / 2 3 2, over 32.
class TSierraDitherer final : public TKernelDitherer<TSierraDitherer, T5by3Ditherer> {
  public:
    static constexpr std::int32_t kDivisor = 32;
    /// The weights by row and column offset -2..2 in the walking direction.
    static constexpr std::array<std::array<std::int32_t, 5>, 3> kWeights{{
        {0, 0, 0, 5, 3},
        {2, 4, 5, 4, 2},
        {0, 2, 3, 2, 0},
    }};
    TSierraDitherer(std::int32_t width, TColorLookup& lookup)
        : TKernelDitherer(width, lookup, kDivisor) {}
    void Spread(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2,
                std::int32_t error) override {
        const std::ptrdiff_t s1 = ScanStep();
        const std::ptrdiff_t s2 = Step2();
        row0[s1] += 5 * error;
        row0[s2] += 3 * error;
        row1[-s2] += 2 * error;
        row1[-s1] += 4 * error;
        row1[0] += 5 * error;
        row1[s1] += 4 * error;
        row1[s2] += 2 * error;
        row2[-s1] += 2 * error;
        row2[0] += 3 * error;
        row2[s1] += 2 * error;
    }
};

/// Jarvis, Judice and Ninke: 7 5 / 3 5 7 5 3 / 1 3 5 3 1, over 48.
class TJaJuNiDitherer final : public TKernelDitherer<TJaJuNiDitherer, T5by3Ditherer> {
  public:
    static constexpr std::int32_t kDivisor = 48;
    /// The weights by row and column offset -2..2 in the walking direction.
    static constexpr std::array<std::array<std::int32_t, 5>, 3> kWeights{{
        {0, 0, 0, 7, 5},
        {3, 5, 7, 5, 3},
        {1, 3, 5, 3, 1},
    }};
    TJaJuNiDitherer(std::int32_t width, TColorLookup& lookup)
        : TKernelDitherer(width, lookup, kDivisor) {}
    void Spread(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2,
                std::int32_t error) override {
        const std::ptrdiff_t s1 = ScanStep();
        const std::ptrdiff_t s2 = Step2();
        row0[s1] += 7 * error;
        row0[s2] += 5 * error;
        row1[-s2] += 3 * error;
        row1[-s1] += 5 * error;
        row1[0] += 7 * error;
        row1[s1] += 5 * error;
        row1[s2] += 3 * error;
        row2[-s2] += error;
        row2[-s1] += 3 * error;
        row2[0] += 5 * error;
        row2[s1] += 3 * error;
        row2[s2] += error;
    }
};
