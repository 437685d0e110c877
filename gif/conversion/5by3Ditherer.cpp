// The five-by-three error diffusion kernels and their three-row ring of buffers.
#include "gif/conversion/5by3Ditherer.h"

#include <algorithm>

T5by3Ditherer::T5by3Ditherer(std::int32_t width, TColorLookup& lookup, std::int32_t divisor)
    : TDitherEngine(width, lookup), FDivisor(divisor) {
    const std::size_t cells = static_cast<std::size_t>(std::max(width, 0)) + 4;
    for (auto& rows : FErrorRows)
        for (std::vector<std::int32_t>& row : rows) row.assign(cells, 0);
}

// The general step, for a kernel known only by its Spread and Divisor; the three kernels
// below override it with the same step specialised to themselves.
std::uint8_t T5by3Ditherer::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                     std::uint8_t& outRed, std::uint8_t& outGreen,
                                     std::uint8_t& outBlue) {
    const std::size_t at = FErrorCursor;
    const std::array<std::uint8_t, 3> in = {red, green, blue};
    std::array<int, 3> adjusted{};
    for (std::size_t c = 0; c < 3; ++c)
        adjusted[c] = detail::AdjustedChannel(in[c], FErrorRows[c][0][at], FDivisor);
    const std::uint8_t index = TDitherEngine::MapPixel(
        static_cast<std::uint8_t>(adjusted[0]), static_cast<std::uint8_t>(adjusted[1]),
        static_cast<std::uint8_t>(adjusted[2]), outRed, outGreen, outBlue);
    const std::array<std::uint8_t, 3> chosen = {outRed, outGreen, outBlue};
    for (std::size_t c = 0; c < 3; ++c) {
        const std::int32_t error = adjusted[c] - chosen[c];
        if (error != 0)
            Spread(&FErrorRows[c][0][at], &FErrorRows[c][1][at], &FErrorRows[c][2][at], error);
    }
    FErrorCursor = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + ScanStep());
    return index;
}

void T5by3Ditherer::AdvanceRow() {
    for (auto& rows : FErrorRows) {
        std::fill(rows[0].begin(), rows[0].end(), 0);
        // Swaps the buffers' storage; no cell is copied.
        std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    }
    TDitherEngine::AdvanceRow();
    FStep2 = 2 * ScanStep();
    FErrorCursor = ScanStep() > 0 ? 2 : static_cast<std::size_t>(RowWidth()) + 1;
}

TStuckiDitherer::TStuckiDitherer(std::int32_t width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, kDivisor) {}

std::uint8_t TStuckiDitherer::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                       std::uint8_t& outRed, std::uint8_t& outGreen,
                                       std::uint8_t& outBlue) {
    return MapPixelAs(Lookup(), red, green, blue, outRed, outGreen, outBlue);
}

TSierraDitherer::TSierraDitherer(std::int32_t width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, kDivisor) {}

std::uint8_t TSierraDitherer::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                       std::uint8_t& outRed, std::uint8_t& outGreen,
                                       std::uint8_t& outBlue) {
    return MapPixelAs(Lookup(), red, green, blue, outRed, outGreen, outBlue);
}

TJaJuNiDitherer::TJaJuNiDitherer(std::int32_t width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, kDivisor) {}

std::uint8_t TJaJuNiDitherer::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                       std::uint8_t& outRed, std::uint8_t& outGreen,
                                       std::uint8_t& outBlue) {
    return MapPixelAs(Lookup(), red, green, blue, outRed, outGreen, outBlue);
}
