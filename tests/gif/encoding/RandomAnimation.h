// A random animation for the optimizers' composition tests: written by our writer, read back by
// the optimizers, composed by giflib before and after.
#pragma once

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFCommentExtension.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "tests/support/DocumentBuilder.h"

namespace testdoc {

// Builds a random animated document from a seed and returns its saved bytes. One generator
// supplies every choice, so the same seed gives the same animation, and a draw added, removed or
// moved changes everything after it. Frames are made in order, because each later one may borrow
// its rectangle and colours from the frame before it, read back out of the document. A frame gets
// its table and pixels first, then joins the document, and only then receives its extensions
// through a helper that hands ownership to the frame and returns a reference.
template <typename Extension>
Extension& AppendNew(TGIFSubImage& frame) {
    auto extension = std::make_unique<Extension>(&frame);
    // Taken before the move, which leaves the pointer null; the object itself stays where it is.
    Extension& ref = *extension;
    frame.ExtensionItems().AppendItem(std::move(extension));
    return ref;
}

// A random animation: frames that often repeat what the previous frame shows, transparency,
// every disposal, local tables that share colours with the global one, short and long delays.
inline Bytes RandomAnimation(unsigned seed) {
    std::mt19937 random(seed);
    // True for remainders 0 to percent - 1. A call skipped by a short-circuited condition uses up
    // no draw.
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    // Gives 0 to n - 1, so n must be at least 1: zero would divide by zero.
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    TGIFImage image;
    image.SetWarningHandler([](TObject*, int, const std::string&) {});
    const int width = 4 + below(28);
    const int height = 4 + below(28);
    std::vector<TGIFColor> global;
    const int globalCount = 2 + below(60);
    for (int i = 0; i < globalCount; ++i) {
        // One entry in ten repeats an earlier colour, so a table can hold the same colour under
        // two indices. The first entry has nothing to repeat.
        if (i > 0 && chance(10))
            global.push_back(global[static_cast<std::size_t>(below(i))]);
        else
            global.push_back({static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random())});
    }
    SetTable(image.GlobalColors(), global, false);
    image.DocumentHeader().ScreenDescriptor().BackgroundIndex =
        static_cast<std::uint8_t>(below(globalCount));
    // Sets the screen size: frames must lie inside it.
    image.SetWidth(width);
    image.SetHeight(height);

    const int frames = 1 + below(12);
    for (int f = 0; f < frames; ++f) {
        int left = 0, top = 0, w = width, h = height;
        const TGIFSubImage* previous = f > 0 ? image.Frames().FrameAt(f - 1) : nullptr;
        // A quarter of the later frames reuse the previous rectangle; of the others, half get a
        // random one and half cover the screen.
        if (previous != nullptr && chance(25)) {
            left = previous->FrameLeft();
            top = previous->FrameTop();
            w = previous->FrameWidth();
            h = previous->FrameHeight();
        } else if (chance(50)) {
            w = 1 + below(width);
            h = 1 + below(height);
            // The + 1 allows the frame to touch the right edge: width 10 and w 7 give left 0 to 3.
            left = below(width - w + 1);
            top = below(height - h + 1);
        }
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->SetFrameRect(left, top, w, h);
        std::vector<TGIFColor> colors = global;
        if (chance(25)) {
            colors.clear();
            const int count = 2 + below(40);
            for (int i = 0; i < count; ++i)
                colors.push_back(chance(60) ? global[static_cast<std::size_t>(below(globalCount))]
                                            : TGIFColor{static_cast<std::uint8_t>(random()), 7,
                                                        static_cast<std::uint8_t>(random())});
            SetTable(frame->LocalColors(), colors, false);
        }
        const int count = static_cast<int>(colors.size());
        const bool transparent = chance(40);
        const auto transparentIndex = static_cast<std::uint8_t>(below(count));
        const bool copyAll = previous != nullptr && chance(10);
        const bool allTransparent = transparent && chance(15);
        std::uint8_t* pixels = frame->PixelIndices();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint8_t value = static_cast<std::uint8_t>(below(count));
                // Screen position relative to the previous frame: left 5, x 2 and a previous left
                // of 3 give 4. It may be negative or too large, hence the bounds check below.
                const int px = left + x - (previous ? previous->FrameLeft() : 0);
                const int py = top + y - (previous ? previous->FrameTop() : 0);
                if (previous != nullptr && (copyAll || chance(60)) && px >= 0 && py >= 0 &&
                    px < previous->FrameWidth() && py < previous->FrameHeight()) {
                    // The colour the previous frame has there, in this frame's table.
                    const std::uint8_t theirs =
                        previous->PixelIndices()[py * previous->FrameWidth() + px];
                    const TGIFColor shown = previous->LocalColors().EntryCount() > 0
                                                ? previous->LocalColors().Entries()[theirs]
                                                : global[theirs];
                    // The first match wins, so a repeated colour maps to its lowest index; a
                    // colour this table lacks leaves the random value.
                    const auto at = std::find(colors.begin(), colors.end(), shown);
                    if (at != colors.end()) value = static_cast<std::uint8_t>(at - colors.begin());
                }
                // Done last, so that transparency overrides a copied colour.
                if (transparent && (allTransparent || chance(15))) value = transparentIndex;
                pixels[y * w + x] = value;
            }
        }
        if (chance(15)) frame->SetInterlaceFlag(true);
        TGIFSubImage& ref = *frame;
        image.AddFrame(std::move(frame));
        if (f == 0 && chance(50)) AppendNew<TGIFAppExtNSLoop>(ref).SetLoopCount(3);
        if (chance(10)) AppendNew<TGIFCommentExtension>(ref).CommentLines() = {"frame"};
        // A transparent frame needs this extension, since it carries the index.
        if (transparent || chance(70)) {
            TGIFGraphicControlExtension& control = AppendNew<TGIFGraphicControlExtension>(ref);
            static const std::uint16_t kDelays[] = {0, 1, 2, 3, 5, 10, 40};
            control.SetDelayHundredths(kDelays[below(7)]);
            control.SetDisposalCode(static_cast<std::uint8_t>(below(4)));
            if (transparent) {
                control.SetTransparentFlag(true);
                control.SetTransparentIndex(transparentIndex);
            }
        }
    }
    return Save(image);
}

}  // namespace testdoc
