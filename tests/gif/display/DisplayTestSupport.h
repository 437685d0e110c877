// Helpers of the display tests: small animations built frame by frame, their colours, and the
// main thread's pump while a painter runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/os/Thread.h"
#include "tests/support/DocumentBuilder.h"

namespace display {

/// The colour of index i in the test documents' global table (testdoc::Colors).
inline TColor IndexColor(int i) {
    return RGBColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>(i * 7));
}

/// One frame of a test animation: a rectangle of one index, with a control extension when
/// Disposal, Delay or Transparent ask for one.
struct FrameSpec {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::uint8_t Index = 0;
    int Disposal = -1;     // -1: no control extension
    int Delay = 0;         // hundredths
    int Transparent = -1;  // transparent index, -1 for none
};

/// Adds a graphic control extension to a frame.
inline TGIFGraphicControlExtension& AddControl(TGIFSubImage& frame, int disposal, int delay,
                                               int transparent) {
    auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
    TGIFGraphicControlExtension& ref = *control;
    frame.ExtensionItems().AppendItem(std::move(control));
    ref.SetDisposalCode(static_cast<std::uint8_t>(disposal < 0 ? 0 : disposal));
    ref.SetDelayHundredths(static_cast<std::uint16_t>(delay));
    if (transparent >= 0) {
        ref.SetTransparentFlag(true);
        ref.SetTransparentIndex(static_cast<std::uint8_t>(transparent));
    }
    return ref;
}

/// Adds a looping extension with the count to a frame, ahead of its other extensions.
inline void AddLoop(TGIFSubImage& frame, int count) {
    auto loop = std::make_unique<TGIFAppExtNSLoop>(&frame);
    loop->SetLoopCount(static_cast<std::uint16_t>(count));
    frame.ExtensionItems().AppendItem(std::move(loop));
}

/// A document of the screen's size with a global table of 8 colours (background index 0).
/// loopCount >= 0 puts a looping extension on frame loopFrame.
inline std::unique_ptr<TGIFImage> MakeAnimation(int width, int height,
                                                const std::vector<FrameSpec>& frames,
                                                int loopCount = -1, int loopFrame = 0) {
    auto image = std::make_unique<TGIFImage>();
    testdoc::SetTable(image->GlobalColors(), testdoc::Colors(8), false);
    image->SetWidth(width);
    image->SetHeight(height);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameSpec& f = frames[i];
        TGIFSubImage& frame = testdoc::AddFrame(
            *image, f.Left, f.Top, f.Width, f.Height,
            std::vector<std::uint8_t>(static_cast<std::size_t>(f.Width * f.Height), f.Index));
        if (loopCount >= 0 && static_cast<int>(i) == loopFrame) AddLoop(frame, loopCount);
        if (f.Disposal >= 0 || f.Delay != 0 || f.Transparent >= 0)
            AddControl(frame, f.Disposal, f.Delay, f.Transparent);
    }
    return image;
}

/// Runs the main thread's cross-thread calls until done() holds; false after timeoutMs.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize(5);
    }
    return true;
}

/// Pumps for a while, whatever happens.
inline void PumpFor(int milliseconds) {
    (void)PumpUntil([] { return false; }, milliseconds);
}

/// A 24-bit bitmap filled with one colour.
inline std::unique_ptr<TBitmap> FilledBitmap(int width, int height, TColor color) {
    auto bitmap = std::make_unique<TBitmap>(width, height, TPixelFormat::pf24bit);
    bitmap->Canvas().Brush.Color = color;
    bitmap->Canvas().FillRect(Rect(0, 0, width, height));
    return bitmap;
}

/// Row y of a bitmap as one character per pixel: the digit of a test index whose colour it
/// has, the backdrop's letter, or '?'.
inline std::string RowText(const TBitmap& bitmap, int y, TColor backdrop, char backdropLetter) {
    std::string text;
    for (int x = 0; x < bitmap.Width(); ++x) {
        const TColor c = bitmap.GetPixelColor(x, y);
        char letter = '?';
        if (c == backdrop) letter = backdropLetter;
        for (int i = 0; i < 8; ++i)
            if (c == IndexColor(i)) letter = static_cast<char>('0' + i);
        text += letter;
    }
    return text;
}

}  // namespace display
