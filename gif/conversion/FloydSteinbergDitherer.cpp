// Floyd-Steinberg dithering: the carries stand in for the next row's three nearest cells.
#include "gif/conversion/FloydSteinbergDitherer.h"

#include <algorithm>
#include <cassert>

namespace {

/// The web cube's answer for a channel value adjusted but not yet clamped: seven times the
/// clamped value's error (the carry to the next pixel), the error and the cube level.
struct TWebCubeStep {
    std::int16_t Ahead;
    std::int8_t Error;
    std::uint8_t Level;
};

// Adjusted values lie within -255..510: an error is at most 255 either way, so a gathered
// error (a cell plus the carry) is at most 16 x 255 and moves a value by at most 255.
constexpr int kStepOffset = 256;
constexpr std::size_t kStepCount = 768;

constexpr std::array<TWebCubeStep, kStepCount> MakeWebCubeSteps() {
    std::array<TWebCubeStep, kStepCount> steps{};
    for (std::size_t i = 0; i < kStepCount; ++i) {
        const int raw = static_cast<int>(i) - kStepOffset;
        const int value = raw < 0 ? 0 : (raw > 255 ? 255 : raw);
        const int level = TNetscapeColorLookup::Level(value);
        const int error = value - 51 * level;  // -3..47
        steps[i] = {static_cast<std::int16_t>(7 * error), static_cast<std::int8_t>(error),
                    static_cast<std::uint8_t>(level)};
    }
    return steps;
}

constexpr std::array<TWebCubeStep, kStepCount> kWebCubeSteps = MakeWebCubeSteps();

/// The step of a channel value v with gathered error a: v + (a + 8) / 16 (truncated), then
/// the table.
const TWebCubeStep& WebCubeStep(std::uint8_t value, std::int32_t gathered) noexcept {
    constexpr int kDivisor = TFloydSteinbergDitherer::kDivisor;
    const int raw = value + (gathered + kDivisor / 2) / kDivisor;
    assert(raw >= -kStepOffset && raw < static_cast<int>(kStepCount) - kStepOffset);
    return kWebCubeSteps[static_cast<std::size_t>(raw + kStepOffset)];
}

}  // namespace

TFloydSteinbergDitherer::TFloydSteinbergDitherer(std::int32_t width, TColorLookup& lookup)
    : TDitherEngine(width, lookup) {
    const std::size_t cells = static_cast<std::size_t>(std::max(width, 0)) + 2;
    FErrorRows.assign(3 * cells, 0);
}

std::uint8_t TFloydSteinbergDitherer::MapPixel(std::uint8_t red, std::uint8_t green,
                                               std::uint8_t blue, std::uint8_t& outRed,
                                               std::uint8_t& outGreen, std::uint8_t& outBlue) {
    return MapPixelAs(Lookup(), red, green, blue, outRed, outGreen, outBlue);
}

void TFloydSteinbergDitherer::MapRowAs(TNetscapeColorLookup&, const std::uint8_t* source,
                                       std::uint8_t* target) {
    WalkRow(source, target,
            [](const std::uint8_t* px, std::int32_t gatheredRed, std::int32_t gatheredGreen,
               std::int32_t gatheredBlue, std::array<TChannelError, 3>& errors) {
                const TWebCubeStep& r = WebCubeStep(px[2], gatheredRed);
                const TWebCubeStep& g = WebCubeStep(px[1], gatheredGreen);
                const TWebCubeStep& b = WebCubeStep(px[0], gatheredBlue);
                errors[0] = {r.Error, r.Ahead};
                errors[1] = {g.Error, g.Ahead};
                errors[2] = {b.Error, b.Ahead};
                return static_cast<std::uint8_t>(36 * r.Level + 6 * g.Level + b.Level);
            });
}

void TFloydSteinbergDitherer::MapCubeChannelsRow(TCubeChannels channels, const std::uint8_t* source,
                                                 std::uint8_t* target) {
    // A channel left out has error 0 at every pixel, so its cells and carries stay untouched
    // and the compiler drops its steps.
    if (channels == TCubeChannels::Blue) {
        WalkRow(source, target,
                [](const std::uint8_t* px, std::int32_t, std::int32_t, std::int32_t gatheredBlue,
                   std::array<TChannelError, 3>& errors) {
                    const TWebCubeStep& b = WebCubeStep(px[0], gatheredBlue);
                    errors = {TChannelError{0, 0}, TChannelError{0, 0}, {b.Error, b.Ahead}};
                    return b.Level;
                });
    } else if (channels == TCubeChannels::Green) {
        WalkRow<true>(source, target,
                      [](const std::uint8_t* px, std::int32_t, std::int32_t gatheredGreen,
                         std::int32_t, std::array<TChannelError, 3>& errors) {
                          const TWebCubeStep& g = WebCubeStep(px[1], gatheredGreen);
                          errors = {TChannelError{0, 0}, {g.Error, g.Ahead}, TChannelError{0, 0}};
                          return static_cast<std::uint8_t>(6 * g.Level);
                      });
    } else if (channels == TCubeChannels::Red) {
        WalkRow<true>(source, target,
                      [](const std::uint8_t* px, std::int32_t gatheredRed, std::int32_t,
                         std::int32_t, std::array<TChannelError, 3>& errors) {
                          const TWebCubeStep& r = WebCubeStep(px[2], gatheredRed);
                          errors = {TChannelError{r.Error, r.Ahead}, {0, 0}, TChannelError{0, 0}};
                          return static_cast<std::uint8_t>(36 * r.Level);
                      });
    } else {
        WalkRow<true>(
            source, target,
            [](const std::uint8_t* px, std::int32_t gatheredRed, std::int32_t gatheredGreen,
               std::int32_t, std::array<TChannelError, 3>& errors) {
                const TWebCubeStep& r = WebCubeStep(px[2], gatheredRed);
                const TWebCubeStep& g = WebCubeStep(px[1], gatheredGreen);
                errors = {TChannelError{r.Error, r.Ahead}, {g.Error, g.Ahead}, TChannelError{0, 0}};
                return static_cast<std::uint8_t>(36 * r.Level + 6 * g.Level);
            });
    }
}

void TFloydSteinbergDitherer::AdvanceRow() {
    std::int32_t* cell = FErrorRows.data() + 3 * FErrorCursor;
    for (std::size_t c = 0; c < 3; ++c) {
        cell[c] = FCarries[c].CarryBelowBehind;
        FCarries[c] = TCarries{};
    }
    TDitherEngine::AdvanceRow();
    FErrorCursor = ScanStep() > 0 ? 0 : static_cast<std::size_t>(RowWidth()) + 1;
}

std::vector<std::int32_t> TFloydSteinbergDitherer::ErrorRow(int channel) const {
    std::vector<std::int32_t> cells;
    for (std::size_t i = static_cast<std::size_t>(channel); i < FErrorRows.size(); i += 3)
        cells.push_back(FErrorRows[i]);
    return cells;
}
