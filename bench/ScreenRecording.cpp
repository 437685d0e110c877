// make_screen_recording KIND OUTPUT.gif: writes an animation like a screen recorder's, every
// frame the whole screen, with our own writer; the input of bench/optimize_vs_gifsicle.sh.
//
// KIND: cursor (a mouse pointer moving over a 1280 x 800 desktop, 60 frames), sprite (a 64 x 64
// ball bouncing over an 800 x 600 window, 80 frames), typing (text appearing line by line in a
// 1024 x 768 editor, 50 frames), progress (a bar filling and a spinner turning in a 640 x 480
// dialog, 60 frames).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/io/Stream.h"

namespace {

// A screen of palette indices.
struct Screen {
    // Width must stay declared before Pixels: members are initialised in declaration order, and
    // the constructor sizes Pixels through Index, which reads Width.
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;

    // Index(0, height) is the position just past the last row, which equals the pixel count:
    // 1,024,000 for 1280 x 800.
    Screen(int width, int height, std::uint8_t fill)
        : Width(width), Height(height), Pixels(Index(0, height), fill) {}

    // Does no bounds check; Fill and Set clip before they call it.
    [[nodiscard]] std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
               static_cast<std::size_t>(x);
    }

    // Clips the rectangle to the screen, so callers may pass one that hangs over an edge: left -5
    // with width 10 fills columns 0 to 4. A width or height of zero or less draws nothing.
    void Fill(int left, int top, int width, int height, std::uint8_t value) {
        for (int y = std::max(top, 0); y < std::min(top + height, Height); ++y)
            for (int x = std::max(left, 0); x < std::min(left + width, Width); ++x)
                Pixels[Index(x, y)] = value;
    }
    void Set(int x, int y, std::uint8_t value) {
        if (x >= 0 && y >= 0 && x < Width && y < Height) Pixels[Index(x, y)] = value;
    }
};

// Palette: 0-15 interface greys and accents, 16-47 a blue gradient, 48-111 "photo" colours.
std::vector<TGIFColor> Palette() {
    // The drawing functions use positions in this table as literal numbers, so its order and its
    // 16 + 32 + 64 = 112 entries must stay in step with them.
    std::vector<TGIFColor> colors;
    const TGIFColor interface[16] = {
        {255, 255, 255}, {240, 240, 240}, {220, 220, 220}, {190, 190, 190},
        {128, 128, 128}, {64, 64, 64},    {0, 0, 0},       {0, 120, 215},
        {232, 17, 35},   {16, 124, 16},   {255, 185, 0},   {180, 210, 250},
        {30, 30, 30},    {250, 250, 210}, {100, 100, 160}, {200, 60, 160}};
    colors.assign(std::begin(interface), std::end(interface));
    // The last step, i = 31, gives 113, 184, 233, so no channel overflows a byte.
    for (int i = 0; i < 32; ++i)
        colors.push_back({static_cast<std::uint8_t>(20 + i * 3),
                          static_cast<std::uint8_t>(60 + i * 4),
                          static_cast<std::uint8_t>(140 + i * 3)});
    // Two bits of i for each channel, red lowest: i = 27 has red 3, green 2 and blue 1, which
    // gives 255, 170, 100.
    for (int i = 0; i < 64; ++i)
        colors.push_back({static_cast<std::uint8_t>((i & 3) * 80 + 15),
                          static_cast<std::uint8_t>(((i >> 2) & 3) * 70 + 30),
                          static_cast<std::uint8_t>((i >> 4) * 60 + 40)});
    return colors;
}

// Lines of glyph-like marks: each glyph a few random strokes in a 6 x 9 cell.
void DrawText(Screen& screen, int left, int top, int chars, std::uint8_t ink,
              std::mt19937& random) {
    for (int c = 0; c < chars; ++c) {
        // A space uses up one draw and a glyph many more, so changing the number of characters
        // alters everything drawn later from the same generator.
        if (random() % 6 == 0) continue;  // a space
        const int x0 = left + c * 7;
        for (int stroke = 0; stroke < 3; ++stroke) {
            const bool vertical = random() % 2 == 0;
            const int sx = x0 + static_cast<int>(random() % 5);
            const int sy = top + static_cast<int>(random() % 7);
            // The length is 2 to 6, so k stays below 6 and the remainders below leave it
            // unchanged. Strokes reach at most 9 columns right of x0 and 11 rows below top.
            const int length = 2 + static_cast<int>(random() % 5);
            for (int k = 0; k < length; ++k)
                screen.Set(vertical ? sx : sx + k % 6, vertical ? sy + k % 9 : sy, ink);
        }
    }
}

// A window with a title bar, borders, some text and a picture.
void DrawWindow(Screen& screen, int left, int top, int width, int height, std::mt19937& random,
                bool picture) {
    // The order matters, since each step paints over the last: body, title gradient, borders,
    // text, and finally the picture, which hides the text beneath it.
    screen.Fill(left, top, width, height, 1);
    for (int x = 0; x < width; ++x)
        screen.Fill(left + x, top, 1, 24, static_cast<std::uint8_t>(16 + x * 32 / width));
    screen.Fill(left, top, width, 1, 4);
    screen.Fill(left, top + height - 1, width, 1, 4);
    screen.Fill(left, top, 1, height, 4);
    screen.Fill(left + width - 1, top, 1, height, 4);
    DrawText(screen, left + 8, top + 8, std::min(20, width / 10), 0, random);
    // A window 400 high gets (400 - 40) / 14 = 25 lines; one under 54 high gets none. The max
    // keeps the divisor of the remainder from reaching zero in narrow windows, and at 7 columns a
    // character, fewer than width / 8 characters fit the width.
    for (int line = 0; line < (height - 40) / 14; ++line)
        DrawText(screen, left + 10, top + 34 + line * 14,
                 static_cast<int>(random() % static_cast<unsigned>(std::max(width / 8, 2))), 6,
                 random);
    if (picture) {
        // The picture takes a third of each dimension, 12 columns in from the right edge. Its
        // indices run from 48 to 111, blocks of 3 x 5 pixels with noise of 0 to 2 added.
        const int pw = width / 3, ph = height / 3;
        const int px = left + width - pw - 12, py = top + 36;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                screen.Set(px + x, py + y,
                           static_cast<std::uint8_t>(
                               48 + (static_cast<unsigned>(x / 3 + y / 5) + random() % 3) % 64));
    }
}

Screen Desktop(int width, int height, std::mt19937& random) {
    Screen screen(width, height, 16);
    // Covers the initial fill with a gradient from 16 at the top to 47 at the bottom; at height
    // 800 the index rises every 25 rows.
    for (int y = 0; y < height; ++y)
        screen.Fill(0, y, width, 1, static_cast<std::uint8_t>(16 + y * 32 / height));
    DrawWindow(screen, 60, 50, width / 2, height / 2, random, true);
    // Overlaps the first window, so it has to be drawn after it.
    DrawWindow(screen, width / 3, height / 3, width / 2, height / 2, random, false);
    screen.Fill(0, height - 40, width, 40, 12);
    for (int i = 0; i < 8; ++i)
        screen.Fill(10 + i * 48, height - 34, 36, 28, static_cast<std::uint8_t>(7 + i % 4));
    return screen;
}

// A mouse pointer: an outlined arrow.
void DrawPointer(Screen& screen, int x, int y) {
    // Row r spans columns 0 to min(r, 11), so the arrow widens from 1 to 12 pixels. The first and
    // last columns and row 17 form the outline.
    for (int row = 0; row < 18; ++row) {
        const int span = std::min(row, 11);
        for (int col = 0; col <= span; ++col) {
            const bool edge = col == 0 || col == span || row == 17;
            screen.Set(x + col, y + row, edge ? 6 : 0);
        }
    }
}

// Draws a disc with diagonal stripes that shift with phase. Division rounds towards zero, so the
// stripe around x + y + phase = 0 is 11 wide (-5 to 5) and the others 6. An odd negative quotient
// leaves -1, which still counts as the second colour.
void DrawBall(Screen& screen, int cx, int cy, int radius, int phase) {
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius)
                screen.Set(cx + x, cy + y,
                           static_cast<std::uint8_t>(((x + y + phase) / 6) % 2 == 0 ? 8 : 10));
}

// Delay is in hundredths of a second: 4 means 25 frames a second.
struct Recording {
    std::vector<Screen> Frames;
    std::uint16_t Delay = 4;
};

Recording Cursor() {
    std::mt19937 random(1);
    const Screen desktop = Desktop(1280, 800, random);
    Recording recording;
    for (int f = 0; f < 60; ++f) {
        // Starts from the clean desktop each time, so the pointer leaves no trail.
        Screen frame = desktop;
        // The pointer moves 13 columns a frame while its row accelerates and wraps: row 511 at f =
        // 19, back to 150 at f = 20.
        DrawPointer(frame, 200 + f * 13, 150 + (f * f) % 400);
        recording.Frames.push_back(std::move(frame));
    }
    return recording;
}

Recording Sprite() {
    std::mt19937 random(2);
    Screen window(800, 600, 1);
    DrawWindow(window, 0, 0, 800, 600, random, true);
    Recording recording;
    int x = 100, y = 120, dx = 9, dy = 7;
    for (int f = 0; f < 80; ++f) {
        Screen frame = window;
        DrawBall(frame, x, y, 32, f * 3);
        recording.Frames.push_back(std::move(frame));
        x += dx;
        y += dy;
        // The ball turns after passing a limit, and one step brings it back inside, so the sign
        // does not flip twice: x reaches 766, then 757. At 766 its edge is at 798, still within
        // the 800 columns.
        if (x < 40 || x > 760) dx = -dx;
        if (y < 60 || y > 560) dy = -dy;
    }
    recording.Delay = 3;
    return recording;
}

Recording Typing() {
    std::mt19937 random(3);
    Screen editor(1024, 768, 0);
    DrawWindow(editor, 0, 0, 1024, 768, random, false);
    // Clears the text DrawWindow put in the body, but keeps the title bar and the border lines at
    // columns 0 and 1023 and row 767.
    editor.Fill(1, 24, 1022, 743, 0);
    Recording recording;
    // Unlike in the other recordings, this screen carries over from frame to frame, so the text
    // builds up. The caret goes on the copy and so vanishes with the next frame.
    Screen frame = editor;
    for (int f = 0; f < 50; ++f) {
        std::mt19937 glyphs(100 + static_cast<unsigned>(f));
        // Ten characters at 7 columns each fill one 70-column step, ten steps to a line. f = 23
        // writes at column 230, row 72, with the caret at column 300.
        DrawText(frame, 20 + (f % 10) * 70, 40 + (f / 10) * 16, 10, 6, glyphs);
        Screen shown = frame;
        shown.Fill(20 + (f % 10 + 1) * 70, 40 + (f / 10) * 16, 2, 12, 6);  // the caret
        recording.Frames.push_back(std::move(shown));
    }
    recording.Delay = 10;
    return recording;
}

Recording Progress() {
    std::mt19937 random(4);
    Screen dialog(640, 480, 2);
    DrawWindow(dialog, 0, 0, 640, 480, random, false);
    dialog.Fill(40, 300, 560, 24, 3);
    Recording recording;
    for (int f = 0; f < 60; ++f) {
        Screen frame = dialog;
        // Grows from 9 columns at f = 0 to all 556 at f = 59, leaving a 2-pixel margin inside the
        // trough.
        frame.Fill(42, 302, 556 * (f + 1) / 60, 20, 9);
        for (int spoke = 0; spoke < 8; ++spoke) {
            const int dx[8] = {0, 7, 10, 7, 0, -7, -10, -7};
            const int dy[8] = {-10, -7, 0, 7, 10, 7, 0, -7};
            // One spoke is lit per frame: spoke 0 at the top for f = 0, then spoke 7 at the upper
            // left for f = 1, so the light runs anticlockwise and repeats every 8 frames.
            const auto ink = static_cast<std::uint8_t>((spoke + f) % 8 == 0 ? 7 : 3);
            frame.Fill(320 + dx[spoke] - 2, 220 + dy[spoke] - 2, 5, 5, ink);
        }
        recording.Frames.push_back(std::move(frame));
    }
    recording.Delay = 5;
    return recording;
}

// Builds the whole animation in memory before the output is opened. All frames index the one
// global palette.
void Write(const Recording& recording, const std::string& path) {
    TGIFImage image;
    const std::vector<TGIFColor> colors = Palette();
    image.GlobalColors().LoadFromTriples(colors.data(), static_cast<std::int32_t>(colors.size()));
    for (const Screen& screen : recording.Frames) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->SetFrameRect(0, 0, screen.Width, screen.Height);
        std::copy(screen.Pixels.begin(), screen.Pixels.end(), frame->PixelIndices());
        // Taken before the move, which leaves frame null; the extensions are then added through
        // this reference.
        TGIFSubImage& ref = *frame;
        image.AddFrame(std::move(frame));
        // The count is 1 only just after the first frame is added, so the loop extension is
        // written once, ahead of that frame's control extension.
        if (image.Frames().ItemCount() == 1)
            ref.ExtensionItems().AppendItem(std::make_unique<TGIFAppExtNSLoop>(&ref));
        auto control = std::make_unique<TGIFGraphicControlExtension>(&ref);
        control->SetDelayHundredths(recording.Delay);
        // Disposal 1 leaves the frame in place; as each frame covers the full screen, nothing has
        // to be restored in between.
        control->SetDisposalCode(1);
        ref.ExtensionItems().AppendItem(std::move(control));
    }
    TFileStream stream(path, TFileMode::fmCreate);
    image.SaveToStream(stream);
    stream.Flush();
}

}  // namespace

// Exit code 2 means wrong arguments or an unknown kind, in which case Write is not reached and no
// output is created; 1 means an exception while drawing or writing.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: make_screen_recording cursor|sprite|typing|progress OUTPUT.gif\n");
        return 2;
    }
    const std::string kind = argv[1];
    try {
        Recording recording;
        if (kind == "cursor")
            recording = Cursor();
        else if (kind == "sprite")
            recording = Sprite();
        else if (kind == "typing")
            recording = Typing();
        else if (kind == "progress")
            recording = Progress();
        else {
            std::fprintf(stderr, "unknown kind: %s\n", kind.c_str());
            return 2;
        }
        Write(recording, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
