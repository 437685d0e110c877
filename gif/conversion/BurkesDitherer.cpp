// Burkes dithering and its pair of buffer rows.
#include "gif/conversion/BurkesDitherer.h"

#include <algorithm>
#include <utility>

// Allocates zeroed error rows for each channel and, at every AdvanceRow, clears the finished row
// and swaps it with the one below.
TBurkesDitherer::TBurkesDitherer(std::int32_t width, TColorLookup& lookup)
    : TDitherEngine(width, lookup) {
    const std::size_t cells = static_cast<std::size_t>(std::max(width, 0)) + 4;
    for (auto& rows : FErrorRows)
        for (std::vector<std::int32_t>& row : rows) row.assign(cells, 0);
}

std::uint8_t TBurkesDitherer::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                       std::uint8_t& outRed, std::uint8_t& outGreen,
                                       std::uint8_t& outBlue) {
    return MapPixelAs(Lookup(), red, green, blue, outRed, outGreen, outBlue);
}

void TBurkesDitherer::AdvanceRow() {
    for (auto& rows : FErrorRows) {
        std::fill(rows[0].begin(), rows[0].end(), 0);
        // Swaps the buffers' storage; no cell is copied.
        std::swap(rows[0], rows[1]);
    }
    TDitherEngine::AdvanceRow();
    // Step and cursor both depend on the walking direction, so they follow the base call.
    FStep2 = 2 * ScanStep();
    // Column x is in cell x + 2: at width 10 a backward row starts in cell 11, column 9.
    FErrorCursor = ScanStep() > 0 ? 2 : static_cast<std::size_t>(RowWidth()) + 1;
}
