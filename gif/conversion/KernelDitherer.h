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
    /// The channels of a walk on the web cube (MapCubeRow), summed.
    static constexpr unsigned kCubeRed = 1;
    static constexpr unsigned kCubeGreen = 2;
    static constexpr unsigned kCubeBlue = 4;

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

    /// The web cube's walk of the rest of the row, from ScanColumn in ScanStep direction, for
    /// a kernel given by its weights (Kernel::kWeights[row][Margin + column offset], row 0
    /// only ahead) and divisor: source holds the row's pixels (blue, green, red), target
    /// receives their indices. The cube's levels are a formula per channel, so one table read
    /// gives a value's level and error. The shares are gathered rather than spread: each
    /// channel keeps the errors of the last 2 x Margin + 1 pixels in registers, the cells ahead
    /// in the current row are summed from them, and each cell of the rows below is written
    /// once, when the last pixel that reaches it is done. The sums are those of the per-pixel
    /// step, so are the indices; only the current row's cells, cleared by AdvanceRow, are left
    /// without the shares of the pixels ahead. AdvanceRow is still the caller's.
    ///
    /// Channels (a sum of kCubeRed, kCubeGreen and kCubeBlue) picks the channels walked; each
    /// channel's error diffusion is independent of the others, so ditherers walking disjoint
    /// channels together give exactly the indices of one walking all three. With kCubeBlue the
    /// walk writes its part of each index into target, without it adds its part to what target
    /// holds. A channel left out keeps its cells as they are.
    template <typename Kernel, unsigned Channels = kCubeRed | kCubeGreen | kCubeBlue>
    void MapCubeRow(const std::uint8_t* source, std::uint8_t* target) {
        if (ScanStep() > 0)
            WalkCubeRow<Kernel, 1, Channels>(source, target);
        else
            WalkCubeRow<Kernel, -1, Channels>(source, target);
    }

  private:
    using TChannelRows = std::array<std::vector<std::int32_t>, Rows>;
    static constexpr std::size_t kWindow = 2 * static_cast<std::size_t>(Margin) + 1;
    /// The last kWindow errors of a channel, the newest last.
    using TWindow = std::array<std::int32_t, kWindow>;

    /// The cube's answer for an adjusted value before the clamp: the clamped value's error
    /// and its level.
    struct TCubeStep {
        std::int16_t Error;
        std::uint8_t Level;
    };
    // A gathered error is at most the divisor times the largest error (255 either way), so an
    // adjusted value lies within -255..510.
    static constexpr int kCubeStepOffset = 256;
    static constexpr std::size_t kCubeStepCount = 768;
    static constexpr std::array<TCubeStep, kCubeStepCount> MakeCubeSteps() {
        std::array<TCubeStep, kCubeStepCount> steps{};
        for (std::size_t i = 0; i < kCubeStepCount; ++i) {
            const int raw = static_cast<int>(i) - kCubeStepOffset;
            const int value = raw < 0 ? 0 : (raw > 255 ? 255 : raw);
            const int level = TNetscapeColorLookup::Level(value);
            steps[i] = {static_cast<std::int16_t>(value - 51 * level),
                        static_cast<std::uint8_t>(level)};
        }
        return steps;
    }
    static constexpr std::array<TCubeStep, kCubeStepCount> kCubeSteps = MakeCubeSteps();

    /// Row 0's shares of the pixels behind for the cell under the cursor: window holds the
    /// errors up to the pixel just behind.
    // Forced inline: a call would take the windows out of the registers.
    template <typename Kernel, std::size_t... D>
    [[gnu::always_inline]] static std::int32_t AheadSum(const TWindow& window,
                                                        std::index_sequence<D...>) noexcept {
        // D + 1 columns behind: window[kWindow - 1 - D], weight kWeights[0][Margin + D + 1].
        return (0 + ... + (Kernel::kWeights[0][Margin + D + 1] * window[kWindow - 1 - D]));
    }
    /// The shares for row Row of the cell Margin columns behind the newest pixel, which no
    /// later pixel reaches: the pixel D - Margin columns before that cell gives weight
    /// kWeights[Row][D], and it is window[kWindow - 1 - D].
    template <typename Kernel, std::size_t Row, std::size_t... D>
    [[gnu::always_inline]] static std::int32_t BelowSum(const TWindow& window,
                                                        std::index_sequence<D...>) noexcept {
        return (0 + ... + (Kernel::kWeights[Row][kWindow - 1 - D] * window[D]));
    }
    /// window without its oldest error, error appended (element by element: a loop becomes a
    /// memory move, and the window leaves the registers).
    template <std::size_t... I>
    [[gnu::always_inline]] static TWindow Shifted(const TWindow& window, std::int32_t error,
                                                  std::index_sequence<I...>) noexcept {
        return {window[I + 1]..., error};
    }
    /// Pushes error into window and adds the finished shares to the cells Margin columns
    /// behind cell in rows 1 onwards.
    template <typename Kernel, int Step, std::size_t... Row>
    [[gnu::always_inline]] static void PushError(TWindow& window, std::int32_t error,
                                                 std::int32_t* const* cells, std::ptrdiff_t cell,
                                                 std::index_sequence<Row...>) noexcept {
        window = Shifted(window, error, std::make_index_sequence<kWindow - 1>{});
        constexpr auto kTaps = std::make_index_sequence<kWindow>{};
        ((cells[Row + 1][cell - Margin * Step] += BelowSum<Kernel, Row + 1>(window, kTaps)), ...);
    }

    template <typename Kernel, int Step, unsigned Channels>
    void WalkCubeRow(const std::uint8_t* source, std::uint8_t* target) {
        const std::ptrdiff_t first = ScanColumn();
        const std::ptrdiff_t width = RowWidth();
        if (first < 0 || first >= width) return;
        const std::ptrdiff_t count = Step > 0 ? width - first : first + 1;
        constexpr std::int32_t kDivisor = Kernel::kDivisor;
        constexpr auto kAhead = std::make_index_sequence<static_cast<std::size_t>(Margin)>{};
        constexpr auto kBelow = std::make_index_sequence<Rows - 1>{};
        constexpr bool kRed = (Channels & kCubeRed) != 0;
        constexpr bool kGreen = (Channels & kCubeGreen) != 0;
        constexpr bool kBlue = (Channels & kCubeBlue) != 0;
        std::array<std::array<std::int32_t*, Rows>, 3> cells{};
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t row = 0; row < Rows; ++row)
                cells[c][row] = FErrorRows[c][row].data() + FErrorCursor;
        // Named windows, no arrays of them, so that the compiler keeps them in registers. The
        // pixels behind the first one (if any) have spread their shares already.
        TWindow red{};
        TWindow green{};
        TWindow blue{};
        const auto step = [](std::uint8_t value, std::int32_t gathered) noexcept {
            const int raw = value + (gathered + kDivisor / 2) / kDivisor;
            return kCubeSteps[static_cast<std::size_t>(raw + kCubeStepOffset)];
        };
        const std::uint8_t* px = source + 3 * first;
        std::uint8_t* out = target + first;
        std::ptrdiff_t cell = 0;
        for (std::ptrdiff_t n = count; n > 0; --n, px += 3 * Step, out += Step, cell += Step) {
            int part = 0;
            if constexpr (kRed) {
                const TCubeStep r = step(px[2], cells[0][0][cell] + AheadSum<Kernel>(red, kAhead));
                part += 36 * r.Level;
                PushError<Kernel, Step>(red, r.Error, cells[0].data(), cell, kBelow);
            }
            if constexpr (kGreen) {
                const TCubeStep g =
                    step(px[1], cells[1][0][cell] + AheadSum<Kernel>(green, kAhead));
                part += 6 * g.Level;
                PushError<Kernel, Step>(green, g.Error, cells[1].data(), cell, kBelow);
            }
            if constexpr (kBlue) {
                const TCubeStep b = step(px[0], cells[2][0][cell] + AheadSum<Kernel>(blue, kAhead));
                part += b.Level;
                PushError<Kernel, Step>(blue, b.Error, cells[2].data(), cell, kBelow);
            }
            *out = static_cast<std::uint8_t>(kBlue ? part : *out + part);
        }
        // The cells up to Margin columns past the row's end still lack the last pixels'
        // shares: pixels of error 0 past the end finish them.
        for (std::ptrdiff_t n = 0; n < 2 * Margin; ++n, cell += Step) {
            if constexpr (kRed) PushError<Kernel, Step>(red, 0, cells[0].data(), cell, kBelow);
            if constexpr (kGreen) PushError<Kernel, Step>(green, 0, cells[1].data(), cell, kBelow);
            if constexpr (kBlue) PushError<Kernel, Step>(blue, 0, cells[2].data(), cell, kBelow);
        }
        FErrorCursor =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(FErrorCursor) + Step * count);
        FScanColumn = static_cast<std::int32_t>(first + Step * count);
    }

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

    /// MapPixelAs for every pixel left in the row on the web cube (TRingDitherer::MapCubeRow).
    void MapRowAs(TNetscapeColorLookup&, const std::uint8_t* source, std::uint8_t* target) {
        this->template MapCubeRow<Kernel>(source, target);
    }
    /// MapRowAs on the web cube for some channels only (TRingDitherer::MapCubeRow).
    template <unsigned Channels>
    void MapCubeChannelsRow(const std::uint8_t* source, std::uint8_t* target) {
        this->template MapCubeRow<Kernel, Channels>(source, target);
    }

  protected:
    using Base::Base;
};
