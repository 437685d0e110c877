// TFloydSteinbergDitherer: error diffusion with the 7, 3, 5, 1 kernel over sixteenths, one
// buffer row per channel and three running carries.
#pragma once

#include <array>
#include <cstdint>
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
    /// MapPixel with the lookup's class known to the compiler; lookup must be Lookup().
    template <typename LookupType>
    std::uint8_t MapPixelAs(LookupType& lookup, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                            std::uint8_t& outBlue);
    /// MapPixelAs for every pixel left in the row, from ScanColumn in ScanStep direction:
    /// source holds the row's pixels (blue, green, red), target receives their indices.
    /// AdvanceRow is still the caller's. The carries stay in registers for the row.
    template <typename LookupType>
    void MapRowAs(LookupType& lookup, const std::uint8_t* source, std::uint8_t* target);
    /// MapRowAs on the web cube, whose levels are a formula per channel: one table read gives
    /// a clamped value's level and error, which keeps the carry from pixel to pixel short.
    void MapRowAs(TNetscapeColorLookup& lookup, const std::uint8_t* source, std::uint8_t* target);

    /// The channels one ditherer of a pair or a trio walks on the web cube.
    enum class TCubeChannels { RedGreen, Blue, Green, Red };
    /// MapRowAs on the web cube for some channels only. The cube's levels are a formula per
    /// channel, so each channel's error diffusion is independent of the others, and two
    /// ditherers (one for Blue, one for RedGreen) or three (Blue, Green, Red) together give
    /// exactly the indices of one: Blue writes each pixel's blue level into target, Green adds
    /// 6 x the green level, Red 36 x the red level and RedGreen both to what target holds.
    /// Each ditherer keeps its own buffers.
    void MapCubeChannelsRow(TCubeChannels channels, const std::uint8_t* source,
                            std::uint8_t* target);

    /// The error cells of a channel (0 red, 1 green, 2 blue): RowWidth + 2 cells, column x in
    /// cell x on left-to-right rows and in cell x + 2 on right-to-left rows.
    [[nodiscard]] std::vector<std::int32_t> ErrorRow(int channel) const;

  private:
    /// The running values of a channel, all 0 at the start of a row.
    struct TCarries {
        std::int32_t CarryAhead = 0;
        std::int32_t CarryBelow = 0;
        std::int32_t CarryBelowBehind = 0;
    };
    /// What a pixel's lookup left for one channel: the error and 7 x the error.
    struct TChannelError {
        std::int32_t Error;
        std::int32_t Ahead;
    };

    /// The cell just read is rewritten with what the row below gathers one column behind, so
    /// one buffer row serves both rows; an exact match (error 0) leaves the cell and the carries
    /// below as they are.
    static void Diffuse(TCarries& carries, std::int32_t& cell, TChannelError e) noexcept {
        carries.CarryAhead = e.Ahead;
        if (e.Error == 0) return;
        cell = carries.CarryBelowBehind + 3 * e.Error;
        carries.CarryBelowBehind = carries.CarryBelow + 5 * e.Error;
        carries.CarryBelow = e.Error;
    }
    /// Walks the rest of the row with the carries in locals. quantize(pixel, gathered red,
    /// green, blue, errors) returns the index and fills the three channel errors.
    /// With Add, the index quantize returns is added to what target holds.
    template <bool Add = false, typename Quantize>
    void WalkRow(const std::uint8_t* source, std::uint8_t* target, Quantize&& quantize);
    template <int Step, bool Add, typename Quantize>
    void WalkRowStep(const std::uint8_t* source, std::uint8_t* target, Quantize& quantize);

    // The three channels' cells side by side (red, green, blue of cell 0, then of cell 1...),
    // so that a pixel's cells share one pointer.
    std::vector<std::int32_t> FErrorRows;
    std::array<TCarries, 3> FCarries;  // red, green, blue
    std::size_t FErrorCursor = 0;      // the cell of the next pixel
};

template <typename LookupType>
std::uint8_t TFloydSteinbergDitherer::MapPixelAs(LookupType& lookup, std::uint8_t red,
                                                 std::uint8_t green, std::uint8_t blue,
                                                 std::uint8_t& outRed, std::uint8_t& outGreen,
                                                 std::uint8_t& outBlue) {
    std::int32_t* cell = FErrorRows.data() + 3 * FErrorCursor;
    const int r = detail::AdjustedChannel(red, cell[0] + FCarries[0].CarryAhead, kDivisor);
    const int g = detail::AdjustedChannel(green, cell[1] + FCarries[1].CarryAhead, kDivisor);
    const int b = detail::AdjustedChannel(blue, cell[2] + FCarries[2].CarryAhead, kDivisor);
    const std::uint8_t index = TDitherEngine::MapPixelAs(
        lookup, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
        static_cast<std::uint8_t>(b), outRed, outGreen, outBlue);
    const int errorRed = r - outRed;
    const int errorGreen = g - outGreen;
    const int errorBlue = b - outBlue;
    Diffuse(FCarries[0], cell[0], {errorRed, 7 * errorRed});
    Diffuse(FCarries[1], cell[1], {errorGreen, 7 * errorGreen});
    Diffuse(FCarries[2], cell[2], {errorBlue, 7 * errorBlue});
    FErrorCursor = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(FErrorCursor) + ScanStep());
    return index;
}

template <typename LookupType>
void TFloydSteinbergDitherer::MapRowAs(LookupType& lookup, const std::uint8_t* source,
                                       std::uint8_t* target) {
    WalkRow(source, target,
            [&lookup](const std::uint8_t* px, std::int32_t gatheredRed, std::int32_t gatheredGreen,
                      std::int32_t gatheredBlue, std::array<TChannelError, 3>& errors) {
                const int r = detail::AdjustedChannel(px[2], gatheredRed, kDivisor);
                const int g = detail::AdjustedChannel(px[1], gatheredGreen, kDivisor);
                const int b = detail::AdjustedChannel(px[0], gatheredBlue, kDivisor);
                std::uint8_t chosenRed = 0;
                std::uint8_t chosenGreen = 0;
                std::uint8_t chosenBlue = 0;
                const std::uint8_t index = lookup.NearestIndex(
                    static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                    static_cast<std::uint8_t>(b), chosenRed, chosenGreen, chosenBlue);
                errors[0] = {r - chosenRed, 7 * (r - chosenRed)};
                errors[1] = {g - chosenGreen, 7 * (g - chosenGreen)};
                errors[2] = {b - chosenBlue, 7 * (b - chosenBlue)};
                return index;
            });
}

template <bool Add, typename Quantize>
void TFloydSteinbergDitherer::WalkRow(const std::uint8_t* source, std::uint8_t* target,
                                      Quantize&& quantize) {
    if (ScanStep() > 0)
        WalkRowStep<1, Add>(source, target, quantize);
    else
        WalkRowStep<-1, Add>(source, target, quantize);
}

template <int Step, bool Add, typename Quantize>
void TFloydSteinbergDitherer::WalkRowStep(const std::uint8_t* source, std::uint8_t* target,
                                          Quantize& quantize) {
    const std::ptrdiff_t first = ScanColumn();
    const std::ptrdiff_t width = RowWidth();
    if (first < 0 || first >= width) return;
    const std::ptrdiff_t count = Step > 0 ? width - first : first + 1;
    // Named locals, no arrays, so that the compiler keeps them in registers.
    TCarries red = FCarries[0];
    TCarries green = FCarries[1];
    TCarries blue = FCarries[2];
    const std::uint8_t* px = source + 3 * first;
    std::uint8_t* out = target + first;
    std::int32_t* cell = FErrorRows.data() + 3 * FErrorCursor;
    for (std::ptrdiff_t n = count; n > 0; --n, px += 3 * Step, out += Step, cell += 3 * Step) {
        std::array<TChannelError, 3> errors;
        const std::uint8_t index =
            quantize(px, cell[0] + red.CarryAhead, cell[1] + green.CarryAhead,
                     cell[2] + blue.CarryAhead, errors);
        *out = Add ? static_cast<std::uint8_t>(*out + index) : index;
        Diffuse(red, cell[0], errors[0]);
        Diffuse(green, cell[1], errors[1]);
        Diffuse(blue, cell[2], errors[2]);
    }
    FCarries = {red, green, blue};
    FErrorCursor =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(FErrorCursor) + Step * count);
    FScanColumn = static_cast<std::int32_t>(first + Step * count);
}
