// The disposal rules: before frame i is drawn, frame i − 1's disposal is applied: 0 and 1 leave
// it, 2 restores its rectangle to the background, 3 restores what was there before it.
#include "tests/support/GiflibCompositor.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace oracle {

namespace {

// Replays decoded GIF frames as a viewer would show them and names the first visible difference
// between two files. DifferenceInPictures decodes both byte vectors and, for each viewer model,
// lets ComposeFrames turn each file into a list of full-screen pictures with delays, which
// DescribeDifference then compares in order. Pixels are 32-bit values whose top byte keeps table
// colours, the transparent background and indices without a colour apart, so comparing the values
// is enough.
constexpr std::uint32_t kOpaque = 0xFF000000u;
// Keeps the index readable in the pixel: index 200 with a 4-entry table becomes 0x7F0000C8, which
// equals no table colour because those have 0xFF on top.
constexpr std::uint32_t kBeyondTable = 0x7F000000u;
constexpr int kRestoreBackground = 2;
constexpr int kRestorePrevious = 3;

// Red 0x12, green 0x34, blue 0x56 give 0xFF123456; black gives 0xFF000000, distinct from the
// transparent background 0.
std::uint32_t Packed(const std::array<std::uint8_t, 3>& c) {
    return kOpaque | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
}

}  // namespace

// One canvas lives through all frames and passes; a copy is recorded after each frame is drawn and
// before its disposal is applied. Each frame must hold Width * Height indices, as GiflibDecode
// provides.
std::vector<ShownPicture> ComposeFrames(const DecodedGif& gif, const ViewerModel& viewer) {
    const int width = gif.Width;
    const int height = gif.Height;
    // Stays transparent when the background index lies outside the global table or there is no
    // such table, even if the viewer asks for the table's colour.
    std::uint32_t background = 0;
    if (viewer.BackgroundFromTable && gif.BackgroundIndex >= 0 &&
        static_cast<std::size_t>(gif.BackgroundIndex) < gif.GlobalColors.size())
        background = Packed(gif.GlobalColors[static_cast<std::size_t>(gif.BackgroundIndex)]);
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint32_t> canvas(area, background);
    std::vector<ShownPicture> shown;

    for (int pass = 0; pass < viewer.Loops; ++pass) {
        if (pass > 0 && viewer.ClearOnLoop) std::fill(canvas.begin(), canvas.end(), background);
        for (const DecodedFrame& frame : gif.Frames) {
            // Must be copied before the frame is drawn; for other disposals it stays empty and
            // unused.
            const std::vector<std::uint32_t> before =
                frame.Disposal == kRestorePrevious ? canvas : std::vector<std::uint32_t>();
            const auto& colors = frame.LocalColors.empty() ? gif.GlobalColors : frame.LocalColors;
            // Clips the frame to the screen: Left -2 and Width 5 give screen columns 0 to 2, read
            // from the frame's columns 2 to 4.
            const int left = std::max(frame.Left, 0);
            const int top = std::max(frame.Top, 0);
            const int right = std::min(frame.Left + frame.Width, width);
            const int bottom = std::min(frame.Top + frame.Height, height);
            for (int y = top; y < bottom; ++y) {
                for (int x = left; x < right; ++x) {
                    const std::uint8_t index =
                        frame.Indices[static_cast<std::size_t>(y - frame.Top) *
                                          static_cast<std::size_t>(frame.Width) +
                                      static_cast<std::size_t>(x - frame.Left)];
                    // Without a transparent index the value is -1, which no 8-bit index equals, so
                    // every pixel is drawn.
                    if (index == frame.TransparentIndex) continue;
                    canvas[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)] =
                        index < colors.size() ? Packed(colors[index]) : kBeyondTable | index;
                }
            }
            int delay = frame.DelayHundredths;
            if (viewer.LongerShortDelays && delay <= 1) delay = 10;
            // Merges across passes too: a single opaque full-screen frame of 5 hundredths played
            // twice ends as one picture of 10. Short delays are lengthened before they are summed.
            if (!shown.empty() && shown.back().Pixels == canvas)
                shown.back().DelayHundredths += delay;
            else
                shown.push_back({canvas, delay});
            if (frame.Disposal == kRestoreBackground) {
                for (int y = top; y < bottom; ++y)
                    std::fill_n(canvas.begin() + static_cast<std::ptrdiff_t>(y) * width + left,
                                std::max(right - left, 0), background);
            } else if (frame.Disposal == kRestorePrevious) {
                canvas = before;
            }
        }
    }
    return shown;
}

std::string DescribeDifference(const std::vector<ShownPicture>& expected,
                               const std::vector<ShownPicture>& actual, int width) {
    std::ostringstream out;
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (expected[i].Pixels != actual[i].Pixels) {
            // Both pictures must have equally many pixels, which DifferenceInPictures ensures by
            // comparing screen sizes first. Offset 25 on a screen 10 wide is reported as (5, 2).
            const auto at = std::mismatch(expected[i].Pixels.begin(), expected[i].Pixels.end(),
                                          actual[i].Pixels.begin());
            const auto offset = at.first - expected[i].Pixels.begin();
            out << "picture " << i << " differs first at (" << offset % width << ", "
                << offset / width << "): expected " << std::hex << *at.first << ", got "
                << *at.second;
            return out.str();
        }
        if (expected[i].DelayHundredths != actual[i].DelayHundredths) {
            out << "picture " << i << " is shown for " << actual[i].DelayHundredths
                << " instead of " << expected[i].DelayHundredths;
            return out.str();
        }
    }
    if (expected.size() != actual.size())
        out << actual.size() << " pictures instead of " << expected.size();
    return out.str();
}

const std::vector<ViewerModel>& CommonViewers() {
    // The position in this list is the viewer number in DifferenceInPictures' messages.
    static const std::vector<ViewerModel> viewers = {
        {false, false, 1, true},  // transparent background, delays as given
        {true, true, 2, false},   // background colour, short delays longer, looping on the picture
        {false, true, 2, true},   // a browser: transparent background, short delays longer
        {true, false, 1, true},
    };
    return viewers;
}

std::string DifferenceInPictures(const std::vector<std::uint8_t>& before,
                                 const std::vector<std::uint8_t>& after) {
    const DecodedGif original = GiflibDecode(before);
    const DecodedGif changed = GiflibDecode(after);
    if (original.Width != changed.Width || original.Height != changed.Height)
        return "the screen is " + std::to_string(changed.Width) + " x " +
               std::to_string(changed.Height);
    // One picture all the time is a still picture: how long it stays and how often it loops
    // do not show.
    auto stillWithoutTime = [](std::vector<ShownPicture>& pictures) {
        if (pictures.size() == 1) pictures[0].DelayHundredths = 0;
    };
    const std::vector<ViewerModel>& viewers = CommonViewers();
    for (std::size_t v = 0; v < viewers.size(); ++v) {
        auto expected = ComposeFrames(original, viewers[v]);
        auto actual = ComposeFrames(changed, viewers[v]);
        // The loop count matters only if the first file shows this viewer more than one picture.
        if (expected.size() > 1 && original.LoopCount != changed.LoopCount)
            return "loop count " + std::to_string(changed.LoopCount) + " instead of " +
                   std::to_string(original.LoopCount);
        stillWithoutTime(expected);
        stillWithoutTime(actual);
        const std::string difference = DescribeDifference(expected, actual, original.Width);
        if (!difference.empty()) return "viewer " + std::to_string(v) + ": " + difference;
    }
    return "";
}

}  // namespace oracle
