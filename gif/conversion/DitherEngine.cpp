// The plain ditherer: nearest entry, rows in alternating directions.
#include "gif/conversion/DitherEngine.h"

// Maps each pixel straight to the lookup's choice and walks the rows back and forth.
TDitherEngine::TDitherEngine(std::int32_t width, TColorLookup& lookup)
    : FRowWidth(width), FLookup(lookup) {}

std::uint8_t TDitherEngine::MapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                     std::uint8_t& outRed, std::uint8_t& outGreen,
                                     std::uint8_t& outBlue) {
    const std::uint8_t index = FLookup.NearestIndex(red, green, blue, outRed, outGreen, outBlue);
    FScanColumn += FScanStep;
    return index;
}

void TDitherEngine::AdvanceRow() {
    FScanStep = -FScanStep;
    // A finished row leaves the column just outside: with width 5 it stands at 5 and restarts at
    // 4, going left.
    FScanColumn = FScanStep > 0 ? 0 : FRowWidth - 1;
}
