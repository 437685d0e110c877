// Floyd-Steinberg dithering: the carries stand in for the next row's three nearest cells.
#include "gif/conversion/FloydSteinbergDitherer.h"

#include <algorithm>

TFloydSteinbergDitherer::TFloydSteinbergDitherer(std::int32_t width, TColorLookup& lookup)
    : TDitherEngine(width, lookup) {
    const std::size_t cells = static_cast<std::size_t>(std::max(width, 0)) + 2;
    for (TChannel& channel : FChannels) channel.ErrorRows.assign(cells, 0);
}

std::uint8_t TFloydSteinbergDitherer::MapPixel(std::uint8_t red, std::uint8_t green,
                                               std::uint8_t blue, std::uint8_t& outRed,
                                               std::uint8_t& outGreen, std::uint8_t& outBlue) {
    const std::array<std::uint8_t, 3> in = {red, green, blue};
    std::array<int, 3> adjusted{};
    for (std::size_t c = 0; c < 3; ++c) {
        const TChannel& channel = FChannels[c];
        adjusted[c] = detail::AdjustedChannel(
            in[c], channel.ErrorRows[channel.ErrorCursor] + channel.CarryAhead, kDivisor);
    }
    const std::uint8_t index = TDitherEngine::MapPixel(
        static_cast<std::uint8_t>(adjusted[0]), static_cast<std::uint8_t>(adjusted[1]),
        static_cast<std::uint8_t>(adjusted[2]), outRed, outGreen, outBlue);
    const std::array<std::uint8_t, 3> chosen = {outRed, outGreen, outBlue};
    // The cell just read is rewritten with what the row below gathers one column behind, so
    // one buffer row serves both rows. An exact match spreads nothing and leaves the cell.
    const std::ptrdiff_t step = ScanStep();
    for (std::size_t c = 0; c < 3; ++c) {
        TChannel& channel = FChannels[c];
        const std::int32_t error = adjusted[c] - chosen[c];
        if (error == 0) {
            channel.CarryAhead = 0;
        } else {
            channel.ErrorRows[channel.ErrorCursor] = channel.CarryBelowBehind + 3 * error;
            channel.CarryBelowBehind = channel.CarryBelow + 5 * error;
            channel.CarryBelow = error;
            channel.CarryAhead = 7 * error;
        }
        channel.ErrorCursor =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(channel.ErrorCursor) + step);
    }
    return index;
}

void TFloydSteinbergDitherer::AdvanceRow() {
    for (TChannel& channel : FChannels) {
        channel.ErrorRows[channel.ErrorCursor] = channel.CarryBelowBehind;
        channel.CarryAhead = channel.CarryBelow = channel.CarryBelowBehind = 0;
    }
    TDitherEngine::AdvanceRow();
    const std::size_t start = ScanStep() > 0 ? 0 : static_cast<std::size_t>(RowWidth()) + 1;
    for (TChannel& channel : FChannels) channel.ErrorCursor = start;
}
