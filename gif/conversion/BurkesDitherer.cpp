// Burkes dithering and its pair of buffer rows.
#include "gif/conversion/BurkesDitherer.h"

#include <algorithm>
#include <utility>

TBurkesDitherer::TBurkesDitherer(std::int32_t width, TColorLookup& lookup)
    : TDitherEngine(width, lookup) {
    const std::size_t cells = static_cast<std::size_t>(std::max(width, 0)) + 4;
    for (auto& rows : FErrorRows)
        for (std::vector<std::int32_t>& row : rows) row.assign(cells, 0);
}

std::uint8_t TBurkesDitherer::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                       std::uint8_t& outRed, std::uint8_t& outGreen,
                                       std::uint8_t& outBlue) {
    const std::array<std::uint8_t, 3> in = {red, green, blue};
    std::array<int, 3> adjusted{};
    for (std::size_t c = 0; c < 3; ++c)
        adjusted[c] = detail::AdjustedChannel(in[c], FErrorRows[c][0][FErrorCursor], kDivisor);
    const std::uint8_t index = TDitherEngine::MapPixel(
        static_cast<std::uint8_t>(adjusted[0]), static_cast<std::uint8_t>(adjusted[1]),
        static_cast<std::uint8_t>(adjusted[2]), outRed, outGreen, outBlue);
    const std::array<std::uint8_t, 3> chosen = {outRed, outGreen, outBlue};
    const std::ptrdiff_t s1 = ScanStep();
    const std::ptrdiff_t s2 = FStep2;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::int32_t e = adjusted[c] - chosen[c];
        if (e == 0) continue;
        std::int32_t* row0 = &FErrorRows[c][0][FErrorCursor];
        std::int32_t* row1 = &FErrorRows[c][1][FErrorCursor];
        row0[s1] += 8 * e;
        row0[s2] += 4 * e;
        row1[-s2] += 2 * e;
        row1[-s1] += 4 * e;
        row1[0] += 8 * e;
        row1[s1] += 4 * e;
        row1[s2] += 2 * e;
    }
    FErrorCursor = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(FErrorCursor) + s1);
    return index;
}

void TBurkesDitherer::AdvanceRow() {
    for (auto& rows : FErrorRows) {
        std::fill(rows[0].begin(), rows[0].end(), 0);
        // Swaps the buffers' storage; no cell is copied.
        std::swap(rows[0], rows[1]);
    }
    TDitherEngine::AdvanceRow();
    FStep2 = 2 * ScanStep();
    FErrorCursor = ScanStep() > 0 ? 2 : static_cast<std::size_t>(RowWidth()) + 1;
}
