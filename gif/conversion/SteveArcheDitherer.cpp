// Stevenson-Arce dithering and its four-row ring of buffers.
#include "gif/conversion/SteveArcheDitherer.h"

#include <algorithm>

// Spreads each pixel's colour error over its own row and the three rows below, kept per channel as
// a ring of four buffers. MapPixel reads the cell under the cursor, looks up the adjusted colour
// and adds weighted shares to cells ahead and below. AdvanceRow must follow each full row, since
// it recycles the buffers and resets cursor and steps. Three margin cells on each side take the
// shares that fall outside the row.
TSteveArcheDitherer::TSteveArcheDitherer(std::int32_t width, TColorLookup& lookup)
    : TDitherEngine(width, lookup) {
    const std::size_t cells = static_cast<std::size_t>(std::max(width, 0)) + 6;
    for (auto& rows : FErrorRows)
        for (std::vector<std::int32_t>& row : rows) row.assign(cells, 0);
}

std::uint8_t TSteveArcheDitherer::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                           std::uint8_t& outRed, std::uint8_t& outGreen,
                                           std::uint8_t& outBlue) {
    const std::array<std::uint8_t, 3> in = {red, green, blue};
    std::array<int, 3> adjusted{};
    for (std::size_t c = 0; c < 3; ++c)
        adjusted[c] = detail::AdjustedChannel(in[c], FErrorRows[c][0][FErrorCursor], kDivisor);
    const std::uint8_t index = TDitherEngine::MapPixel(
        static_cast<std::uint8_t>(adjusted[0]), static_cast<std::uint8_t>(adjusted[1]),
        static_cast<std::uint8_t>(adjusted[2]), outRed, outGreen, outBlue);
    // The error is taken from the adjusted value, not the input, so error received earlier is
    // passed on too: adjusted 110 mapped to 102 leaves 8.
    const std::array<std::uint8_t, 3> chosen = {outRed, outGreen, outBlue};
    const std::ptrdiff_t s1 = ScanStep();
    const std::ptrdiff_t s2 = FStep2;
    const std::ptrdiff_t s3 = FStep3;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::int32_t e = adjusted[c] - chosen[c];
        if (e == 0) continue;
        std::int32_t* row0 = &FErrorRows[c][0][FErrorCursor];
        std::int32_t* row1 = &FErrorRows[c][1][FErrorCursor];
        std::int32_t* row2 = &FErrorRows[c][2][FErrorCursor];
        std::int32_t* row3 = &FErrorRows[c][3][FErrorCursor];
        // Cells hold undivided shares whose weights sum to kDivisor: e = 8 adds 256 here and 1600
        // = 8 x 200 in all.
        row0[s2] += 32 * e;
        row1[-s3] += 12 * e;
        row1[-s1] += 26 * e;
        row1[s1] += 30 * e;
        row1[s3] += 16 * e;
        row2[-s2] += 12 * e;
        row2[0] += 26 * e;
        row2[s2] += 12 * e;
        row3[-s3] += 5 * e;
        row3[-s1] += 12 * e;
        row3[s1] += 12 * e;
        row3[s3] += 5 * e;
    }
    FErrorCursor = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(FErrorCursor) + s1);
    return index;
}

void TSteveArcheDitherer::AdvanceRow() {
    for (auto& rows : FErrorRows) {
        // Cleared before the rotation, because this row becomes the farthest one and shares are
        // only ever added to it.
        std::fill(rows[0].begin(), rows[0].end(), 0);
        // Swaps the buffers' storage; no cell is copied.
        std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    }
    TDitherEngine::AdvanceRow();
    FStep2 = 2 * ScanStep();
    FStep3 = 3 * ScanStep();
    // Column x sits in cell x + 3, so width 10 starts leftward at cell 12, whose farthest share
    // lands in cell 15, the last.
    FErrorCursor = ScanStep() > 0 ? 3 : static_cast<std::size_t>(RowWidth()) + 2;
}
