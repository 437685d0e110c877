// TDitherEngine: walks the rows in alternating directions and maps each pixel through a
// lookup without spreading any error (dither kind NearestColor).
#pragma once

#include <cstdint>

#include "gif/conversion/ColorLookup.h"
#include "platform/core/Object.h"

namespace detail {

/// A channel value v moved by a gathered error a of a kernel with divisor d: v + (a + d / 2) / d,
/// the division truncating toward zero for negative sums too, clamped to 0..255.
[[nodiscard]] constexpr int AdjustedChannel(int value, int error, int divisor) noexcept {
    const int adjusted = value + (error + divisor / 2) / divisor;
    return adjusted < 0 ? 0 : (adjusted > 255 ? 255 : adjusted);
}

}  // namespace detail

/// The plain ditherer; error-diffusing ditherers derive from it.
class TDitherEngine : public TObject {
  public:
    /// A ditherer for rows of width pixels mapped through lookup (not owned).
    TDitherEngine(std::int32_t width, TColorLookup& lookup);

    /// The output index of the pixel at ScanColumn; the chosen entry's colour goes to the
    /// outputs, and ScanColumn moves by ScanStep.
    [[nodiscard]] virtual std::uint8_t MapPixel(std::uint8_t red, std::uint8_t green,
                                                std::uint8_t blue, std::uint8_t& outRed,
                                                std::uint8_t& outGreen, std::uint8_t& outBlue);
    /// Ends a row: the next row is walked the other way.
    virtual void AdvanceRow();
    /// MapPixel with the lookup's class known to the compiler, so that a pixel loop can inline
    /// the whole step. lookup must be this ditherer's own lookup. Each ditherer has its own.
    template <typename LookupType>
    std::uint8_t MapPixelAs(LookupType& lookup, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue, std::uint8_t& outRed, std::uint8_t& outGreen,
                            std::uint8_t& outBlue) {
        const std::uint8_t index = lookup.NearestIndex(red, green, blue, outRed, outGreen, outBlue);
        FScanColumn += FScanStep;
        return index;
    }
    /// Skips the pixel at ScanColumn: ScanColumn moves by ScanStep and nothing else, so no
    /// error is taken from or spread by that pixel (rendering passes transparent pixels so).
    void AdvanceColumn() noexcept { FScanColumn += FScanStep; }

    [[nodiscard]] std::int32_t ScanColumn() const noexcept { return FScanColumn; }
    [[nodiscard]] std::int32_t ScanStep() const noexcept { return FScanStep; }
    [[nodiscard]] std::int32_t RowWidth() const noexcept { return FRowWidth; }
    [[nodiscard]] TColorLookup& Lookup() const noexcept { return FLookup; }

  protected:
    std::int32_t FScanColumn = 0;
    std::int32_t FScanStep = 1;

  private:
    std::int32_t FRowWidth;
    TColorLookup& FLookup;
};
