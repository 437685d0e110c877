// What a viewer shows of a GIF decoded by giflib: the frames composed onto the logical screen
// with the disposal rules of GIF89a, an independent yardstick for the optimizer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/GiflibOracle.h"

namespace oracle {

/// The choices viewers make differently.
struct ViewerModel {
    /// false: the background is transparent (browsers); true: the background colour of the
    /// screen descriptor from the global table.
    bool BackgroundFromTable = false;
    /// Delays of 0 and 1 hundredths shown as 10 (browsers).
    bool LongerShortDelays = false;
    /// Passes through the frames.
    int Loops = 1;
    /// Each pass starts again on the bare background; otherwise it goes on from the picture
    /// that the last frame's disposal left.
    bool ClearOnLoop = true;
};

/// One picture on the screen and how long it stays.
struct ShownPicture {
    /// Screen pixels, rows top to bottom: 0xFF000000 | 0xRRGGBB, 0 for the transparent
    /// background, 0x7F000000 | index for an index beyond its colour table.
    std::vector<std::uint32_t> Pixels;
    int DelayHundredths = 0;
    bool operator==(const ShownPicture&) const = default;
};

/// Every picture the viewer shows, in order; consecutive equal pictures count as one, their
/// delays summed (a frame that changes nothing is invisible).
[[nodiscard]] std::vector<ShownPicture> ComposeFrames(const DecodedGif& gif,
                                                      const ViewerModel& viewer);

/// Where two sequences first differ ("" when they are equal), for test messages.
[[nodiscard]] std::string DescribeDifference(const std::vector<ShownPicture>& expected,
                                             const std::vector<ShownPicture>& actual, int width);

/// The viewers the tests compare for: transparent or coloured background, delays as given or
/// lengthened, passes that start afresh or go on from the last picture.
[[nodiscard]] const std::vector<ViewerModel>& CommonViewers();

/// "" when every common viewer shows the same for both files (for a still picture, whatever its
/// time and loop count), else what differs first. Both files are decoded with giflib.
[[nodiscard]] std::string DifferenceInPictures(const std::vector<std::uint8_t>& before,
                                               const std::vector<std::uint8_t>& after);

}  // namespace oracle
