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

    /// MapPixel for a kernel whose Spread and divisor the compiler knows (Kernel is the final
    /// class), with the lookup's class known too.
    template <typename Kernel, typename LookupType>
    std::uint8_t MapKernelPixel(Kernel& kernel, LookupType& lookup, std::uint8_t red,
                                std::uint8_t green, std::uint8_t blue, std::uint8_t& outRed,
                                std::uint8_t& outGreen, std::uint8_t& outBlue);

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
    std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t& outRed, std::uint8_t& outGreen,
                          std::uint8_t& outBlue) override;
    /// MapPixel with the lookup's class known to the compiler; lookup must be Lookup().
    template <typename LookupType>
    std::uint8_t MapPixelAs(LookupType& lookup, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                            std::uint8_t& outBlue) {
        return MapKernelPixel(*this, lookup, red, green, blue, outRed, outGreen, outBlue);
    }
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
class TSierraDitherer final : public T5by3Ditherer {
  public:
    static constexpr std::int32_t kDivisor = 32;
    TSierraDitherer(std::int32_t width, TColorLookup& lookup);
    std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t& outRed, std::uint8_t& outGreen,
                          std::uint8_t& outBlue) override;
    /// MapPixel with the lookup's class known to the compiler; lookup must be Lookup().
    template <typename LookupType>
    std::uint8_t MapPixelAs(LookupType& lookup, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                            std::uint8_t& outBlue) {
        return MapKernelPixel(*this, lookup, red, green, blue, outRed, outGreen, outBlue);
    }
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
class TJaJuNiDitherer final : public T5by3Ditherer {
  public:
    static constexpr std::int32_t kDivisor = 48;
    TJaJuNiDitherer(std::int32_t width, TColorLookup& lookup);
    std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t& outRed, std::uint8_t& outGreen,
                          std::uint8_t& outBlue) override;
    /// MapPixel with the lookup's class known to the compiler; lookup must be Lookup().
    template <typename LookupType>
    std::uint8_t MapPixelAs(LookupType& lookup, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                            std::uint8_t& outBlue) {
        return MapKernelPixel(*this, lookup, red, green, blue, outRed, outGreen, outBlue);
    }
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

template <typename Kernel, typename LookupType>
std::uint8_t T5by3Ditherer::MapKernelPixel(Kernel& kernel, LookupType& lookup, std::uint8_t red,
                                           std::uint8_t green, std::uint8_t blue,
                                           std::uint8_t& outRed, std::uint8_t& outGreen,
                                           std::uint8_t& outBlue) {
    const std::size_t at = FErrorCursor;
    auto cell = [&](std::size_t channel, std::size_t row) {
        return FErrorRows[channel][row].data() + at;
    };
    const int r = detail::AdjustedChannel(red, *cell(0, 0), Kernel::kDivisor);
    const int g = detail::AdjustedChannel(green, *cell(1, 0), Kernel::kDivisor);
    const int b = detail::AdjustedChannel(blue, *cell(2, 0), Kernel::kDivisor);
    const std::uint8_t index = TDitherEngine::MapPixelAs(
        lookup, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
        static_cast<std::uint8_t>(b), outRed, outGreen, outBlue);
    // One statement per channel rather than a loop, so that nothing goes through memory.
    const int errorRed = r - outRed;
    const int errorGreen = g - outGreen;
    const int errorBlue = b - outBlue;
    if (errorRed != 0) kernel.Kernel::Spread(cell(0, 0), cell(0, 1), cell(0, 2), errorRed);
    if (errorGreen != 0) kernel.Kernel::Spread(cell(1, 0), cell(1, 1), cell(1, 2), errorGreen);
    if (errorBlue != 0) kernel.Kernel::Spread(cell(2, 0), cell(2, 1), cell(2, 2), errorBlue);
    FErrorCursor = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + ScanStep());
    return index;
}
