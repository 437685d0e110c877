// TRingDitherer and TKernelDitherer: the buffer ring and the pixel step shared by the kernel
// ditherers (the five-by-three kernels, Stevenson-Arce and Burkes), which add only their
// kernel table and divisor.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "gif/conversion/ColorLookup.h"
#include "gif/conversion/DitherEngine.h"

/// Error diffusion in serpentine order over the current row and Rows - 1 rows below it. Each
/// channel has Rows buffer rows of RowWidth + 2 x Margin cells (column x in cell x + Margin;
/// the margin cells catch the shares that fall outside the row), recycled as a ring.
template <std::size_t Rows, std::int32_t Margin>
class TRingDitherer : public TDitherEngine {
  public:
    /// Clears the current rows and moves them to the end of the ring (their storage is
    /// swapped, no cell is copied), then turns.
    void AdvanceRow() override {
        for (auto& rows : FErrorRows) {
            std::fill(rows[0].begin(), rows[0].end(), 0);
            std::rotate(rows.begin(), rows.begin() + 1, rows.end());
        }
        TDitherEngine::AdvanceRow();
        FStep2 = 2 * ScanStep();
        FStep3 = 3 * ScanStep();
        FErrorCursor = static_cast<std::size_t>(ScanStep() > 0 ? Margin : RowWidth() + Margin - 1);
    }

    /// Twice and three times ScanStep: the offsets of the cells two and three columns ahead.
    [[nodiscard]] std::int32_t Step2() const noexcept { return FStep2; }
    [[nodiscard]] std::int32_t Step3() const noexcept { return FStep3; }
    /// The error cells of a channel (0 red, 1 green, 2 blue) in a row of the ring (0 current,
    /// 1 the next, and so on).
    [[nodiscard]] std::span<const std::int32_t> ErrorRow(int channel, int row) const noexcept {
        return FErrorRows[static_cast<std::size_t>(channel)][static_cast<std::size_t>(row)];
    }

  protected:
    /// A ditherer for rows of width pixels mapped through lookup (not owned); the buffers are
    /// zero-filled.
    TRingDitherer(std::int32_t width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
        const auto cells = static_cast<std::size_t>(std::max(width, 0) + 2 * Margin);
        for (auto& rows : FErrorRows)
            for (std::vector<std::int32_t>& row : rows) row.assign(cells, 0);
    }

    /// The pixel step of kernel (this ditherer as its own class): adjust the three channels
    /// with divisor, look the colour up, and hand each channel's error, when it is not 0, to
    /// kernel.Spread with the cells under the cursor, current row first. With a final Kernel
    /// and the lookup's own class the compiler inlines the whole step.
    template <typename Kernel, typename LookupType>
    std::uint8_t MapKernelPixel(Kernel& kernel, std::int32_t divisor, LookupType& lookup,
                                std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                std::uint8_t& outRed, std::uint8_t& outGreen,
                                std::uint8_t& outBlue) {
        const std::size_t at = FErrorCursor;
        const int r = detail::AdjustedChannel(red, FErrorRows[0][0][at], divisor);
        const int g = detail::AdjustedChannel(green, FErrorRows[1][0][at], divisor);
        const int b = detail::AdjustedChannel(blue, FErrorRows[2][0][at], divisor);
        const std::uint8_t index = TDitherEngine::MapPixelAs(
            lookup, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
            static_cast<std::uint8_t>(b), outRed, outGreen, outBlue);
        // One statement per channel rather than a loop, so that nothing goes through memory.
        const int errorRed = r - outRed;
        const int errorGreen = g - outGreen;
        const int errorBlue = b - outBlue;
        constexpr auto kRows = std::make_index_sequence<Rows>{};
        if (errorRed != 0) SpreadChannel(kernel, FErrorRows[0], at, errorRed, kRows);
        if (errorGreen != 0) SpreadChannel(kernel, FErrorRows[1], at, errorGreen, kRows);
        if (errorBlue != 0) SpreadChannel(kernel, FErrorRows[2], at, errorBlue, kRows);
        FErrorCursor = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + ScanStep());
        return index;
    }

  private:
    using TChannelRows = std::array<std::vector<std::int32_t>, Rows>;

    template <typename Kernel, std::size_t... Row>
    static void SpreadChannel(Kernel& kernel, TChannelRows& rows, std::size_t at,
                              std::int32_t error, std::index_sequence<Row...>) {
        kernel.Spread(rows[Row].data() + at..., error);
    }

    std::array<TChannelRows, 3> FErrorRows;  // [channel][row]
    std::size_t FErrorCursor = Margin;       // the same cell in every buffer
    std::int32_t FStep2 = 2;
    std::int32_t FStep3 = 3;
};

/// MapPixel and MapPixelAs of a final kernel class, written once: Kernel supplies kDivisor
/// and Spread, Base (a TRingDitherer) the buffers.
template <typename Kernel, typename Base>
class TKernelDitherer : public Base {
  public:
    std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t& outRed, std::uint8_t& outGreen,
                          std::uint8_t& outBlue) override {
        return MapPixelAs(this->Lookup(), red, green, blue, outRed, outGreen, outBlue);
    }
    /// MapPixel with the lookup's class known to the compiler; lookup must be Lookup().
    template <typename LookupType>
    std::uint8_t MapPixelAs(LookupType& lookup, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                            std::uint8_t& outBlue) {
        return this->MapKernelPixel(static_cast<Kernel&>(*this), Kernel::kDivisor, lookup, red,
                                    green, blue, outRed, outGreen, outBlue);
    }

  protected:
    using Base::Base;
};
