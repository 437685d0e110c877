// Tests of frame rendering and drawing: the mask layout, placement, pixel access, progress,
// and a document drawn without a painter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/conversion/ColorReduction.h"
#include "gif/display/FrameRendering.h"
#include "gif/display/GIFPainter.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/gif/display/DisplayTestSupport.h"
#include "tests/support/ExpectThrowMsg.h"

namespace {

using display::FilledBitmap;
using display::FrameSpec;
using display::IndexColor;
using display::MakeAnimation;

// Builds small documents in memory and checks what rendering makes of them. The first FrameBitmap
// call turns a frame's indices into an 8-bit bitmap and, where transparent pixels occur, a 1-bit
// mask; tests then read scan-line bytes directly, or draw onto a canvas prefilled with this colour
// and read a row back as text, in which X marks a pixel still showing it. Options, control
// extensions and progress handlers have to be in place before that first call, because the
// finished bitmap is cached in the frame. The document owns its frames, so it must outlive the
// references taken from it.
constexpr TColor kBackdrop = RGBColor(200, 100, 50);

// A w x h document of one frame holding the given indices, with a transparent index.
std::unique_ptr<TGIFImage> OneFrame(int width, int height, const std::vector<std::uint8_t>& pixels,
                                    int transparent) {
    auto image = std::make_unique<TGIFImage>();
    // The table holds eight colours, so pixel indices in these documents stay within 0 to 7.
    testdoc::SetTable(image->GlobalColors(), testdoc::Colors(8), false);
    TGIFSubImage& frame = testdoc::AddFrame(*image, 0, 0, width, height, pixels);
    // A negative index leaves the frame without a control extension, so no mask can become due.
    if (transparent >= 0) display::AddControl(frame, 1, 0, transparent);
    return image;
}

TEST(FrameRenderingTest, MaskRowsArePaddedTo16BitsAndTakeBitsFromTheLeft) {
    // Nine bits round up to one 16-bit unit, 2 bytes; 17 bits need two units, 4 bytes, although 3
    // would hold them.
    EXPECT_EQ(detail::MaskRowBytes(9), 2u);
    EXPECT_EQ(detail::MaskRowBytes(16), 2u);
    EXPECT_EQ(detail::MaskRowBytes(17), 4u);
    // Row 0: transparent at x 0 and 8 (the ninth pixel); row 1: only at x 1.
    const auto image = OneFrame(9, 2, {3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 3, 0, 0, 0, 0, 0, 0, 0}, 3);
    TGIFSubImage& frame = *image->Frames().FrameAt(0);
    // The bitmap is asked for first because rendering it also settles the mask; afterwards
    // MaskPending is false.
    ASSERT_NE(frame.FrameBitmap(), nullptr);
    const TBitmap* mask = frame.TransparencyMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(mask->Width(), 9);
    // A set bit means transparent. Pixel x sits in byte x / 8 under the bit 0x80 >> (x % 8), so x
    // 0 and x 8 both give 0x80, in bytes 0 and 1, and x 1 in row 1 gives 0x40.
    EXPECT_EQ(mask->ScanLine(0)[0], 0x80);
    EXPECT_EQ(mask->ScanLine(0)[1], 0x80);
    EXPECT_EQ(mask->ScanLine(1)[0], 0x40);
    EXPECT_EQ(mask->ScanLine(1)[1], 0x00);
    EXPECT_FALSE(frame.MaskPending());
    // The bitmap itself keeps the indices and the frame's palette.
    EXPECT_EQ(frame.FrameBitmap()->PixelFormat(), TPixelFormat::pf8bit);
    // Pixel (1, 1) is transparent, yet its index 3 stays in the bitmap. Only the mask tells it
    // apart, which is what lets the same bitmap be drawn opaquely.
    EXPECT_EQ(frame.FrameBitmap()->ScanLine(1)[1], 3);
    EXPECT_EQ(frame.FrameBitmap()->GetPixelColor(2, 0), IndexColor(0));
}

TEST(FrameRenderingTest, UnusedTransparentIndexGivesNoMaskAndAnOpaqueDrawing) {
    // Index 5 is declared transparent, but the pixels use only 1 and 2, so the declaration alone
    // must not produce a mask.
    const auto image = OneFrame(3, 1, {1, 2, 1}, 5);
    TGIFSubImage& frame = *image->Frames().FrameAt(0);
    EXPECT_FALSE(frame.HasTransparencyMask());
    EXPECT_EQ(frame.TransparencyMask(), nullptr);
    const auto target = FilledBitmap(3, 1, kBackdrop);
    // Transparent drawing is requested although there is no mask, which has to come out as a plain
    // opaque copy.
    frame.DrawStretched(target->Canvas(), Rect(0, 0, 3, 1), true, false);
    EXPECT_EQ(display::RowText(*target, 0, kBackdrop, 'X'), "121");
}

TEST(FrameRenderingTest, TransparentPixelsKeepTheCanvasAlsoWhenStretched) {
    const auto image = OneFrame(3, 1, {1, 3, 2}, 3);
    TGIFSubImage& frame = *image->Frames().FrameAt(0);
    const auto target = FilledBitmap(6, 2, kBackdrop);
    // Drawn at its own size, the frame touches only x 0 to 2 of row 0; x 1 shows the backdrop
    // through the mask and x 3 to 5 are never reached.
    frame.DrawStretched(target->Canvas(), Rect(0, 0, 3, 1), true, false);
    EXPECT_EQ(display::RowText(*target, 0, kBackdrop, 'X'), "1X2XXX");
    // At double width each pixel covers two columns, and the mask must be stretched by the same
    // factor: the gap moves from x 1 to x 2 and 3.
    frame.DrawStretched(target->Canvas(), Rect(0, 1, 6, 2), true, false);
    EXPECT_EQ(display::RowText(*target, 1, kBackdrop, 'X'), "11XX22");
    // Without transparency the transparent index shows its colour.
    frame.DrawStretched(target->Canvas(), Rect(0, 0, 3, 1), false, false);
    EXPECT_EQ(display::RowText(*target, 0, kBackdrop, 'X'), "132XXX");
}

TEST(FrameRenderingTest, DitheredTransparentRedIsIndex181WithItsMaskBit) {
    // The cube weighs red, green and blue steps by 36, 6 and 1: (0, 51, 102) is 0 * 36 + 1 * 6 + 2
    // = 8. Pure red would be 5 * 36 = 180 there; the filler for it is the entry after that, 181.
    EXPECT_EQ(detail::TransparentFiller(255, 0, 0), 181);
    // Index 1 lies on the web cube (cube index 8), index 2 is the transparent pure red. Row 1
    // is walked right to left, so its mask bits are placed from the row's last pixel.
    auto image = std::make_unique<TGIFImage>();
    const std::vector<TGIFColor> colors{{0, 0, 0}, {0, 51, 102}, {255, 0, 0}, {255, 255, 255}};
    testdoc::SetTable(image->GlobalColors(), colors, false);
    image->SetRenderOptions(RenderOption::PaintWebPalette);
    // Without the web palette the bitmap would keep the indices 1 and 2 and the checks below would
    // mean nothing, so the test stops here.
    ASSERT_TRUE(image->UsesWebPalette());
    TGIFSubImage& frame = testdoc::AddFrame(*image, 0, 0, 9, 2,
                                            {1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2});
    display::AddControl(frame, 1, 0, 2);
    const TBitmap* bitmap = frame.FrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->ScanLine(0)[1], 181);
    EXPECT_EQ(bitmap->ScanLine(1)[0], 181);
    EXPECT_EQ(bitmap->ScanLine(1)[8], 181);
    // Each channel of (0, 51, 102) is a multiple of 51 and so hits a cube entry exactly. No
    // rounding error arises at these pixels, and they stay at 8.
    EXPECT_EQ(bitmap->ScanLine(0)[0], 8);
    EXPECT_EQ(bitmap->ScanLine(1)[4], 8);
    EXPECT_EQ(bitmap->GetPixelColor(0, 0), RGBColor(0, 51, 102));
    const TBitmap* mask = frame.TransparencyMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->ScanLine(0)[0], 0x40);
    EXPECT_EQ(mask->ScanLine(0)[1], 0x00);
    // Row 1 is transparent at both ends, x 0 and x 8. Were its bits laid down in walking order
    // instead of by column, they would still look right here only because the row is symmetric;
    // the values alone fix the columns.
    EXPECT_EQ(mask->ScanLine(1)[0], 0x80);
    EXPECT_EQ(mask->ScanLine(1)[1], 0x80);
}

TEST(FrameRenderingTest, DitheredFrameMatchesTheReductionOfItsColours) {
    // The same pixels as a 24-bit bitmap, reduced to the web cube with Floyd-Steinberg by the
    // colour reduction, give the same indices: with rows walked whole, and pixel by pixel as
    // when a mask is due (here for an index no pixel has).
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked);
        // An odd width leaves the last mask byte partly used, and five rows let the dithering turn
        // direction several times, so errors carried across both edges are compared.
        const int width = 37;
        const int height = 5;
        auto image = std::make_unique<TGIFImage>();
        image->SetRenderOptions(RenderOption::PaintWebPalette);
        std::vector<TGIFColor> colors;
        // 65 colours make index 64 a valid entry although no pixel uses it. Its red, 64 * 4 = 256,
        // wraps to 0 in the cast, which does no harm to an unused entry.
        for (int i = 0; i < 65; ++i)
            colors.push_back({static_cast<std::uint8_t>(i * 4),
                              static_cast<std::uint8_t>(255 - i * 3),
                              static_cast<std::uint8_t>((i * 97) % 256)});
        testdoc::SetTable(image->GlobalColors(), colors, false);
        std::vector<std::uint8_t> pixels(width * height);
        // The remainder keeps the indices within 0 to 63, so 64 stays free for the transparent
        // index. Pixel 5 gets 35 + 1 = 36 and pixel 10 gets 72 % 64 = 8, so neighbours differ and
        // the dithering has errors to spread.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 5) % 64);
        TGIFSubImage& frame = testdoc::AddFrame(*image, 0, 0, width, height, pixels);
        if (masked) display::AddControl(frame, 1, 0, 64);
        TBitmap truecolor(width, height, TPixelFormat::pf24bit);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const TGIFColor& c = colors[pixels[static_cast<std::size_t>(y * width + x)]];
                truecolor.SetPixelColor(x, y, RGBColor(c.Red, c.Green, c.Blue));
            }
        const std::unique_ptr<TBitmap> reduced = ReduceBitmapColors(
            truecolor, TReductionMethod::WebCube216, TDitherKind::FloydSteinberg, 8, nullptr);
        const TBitmap* rendered = frame.FrameBitmap();
        ASSERT_NE(rendered, nullptr);
        // Holds in both runs: a mask was due in the second, but no pixel called for it.
        EXPECT_EQ(frame.TransparencyMask(), nullptr);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(rendered->ScanLine(y)[x], reduced->ScanLine(y)[x]) << x << "," << y;
    }
}

TEST(FrameRenderingTest, OnlyFramesAboveHalfAMillionPixelsStartAsMonochrome) {
    // The limit itself still counts as small: 1000 * 500 is exactly 500,000, while 1001 * 500 =
    // 500,500 lies above it.
    EXPECT_NE(detail::CreateRenderTarget(1000, 500)->PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(detail::CreateRenderTarget(1001, 500)->PixelFormat(), TPixelFormat::pf1bit);
    // Either way the frame's bitmap ends up 8 bits with its indices.
    const auto image = OneFrame(1001, 500, {}, -1);
    TGIFSubImage& frame = *image->Frames().FrameAt(0);
    // An empty pixel list still leaves an index buffer of full size. 1001 * 499 + 1000 = 500,499
    // is its last element, so the check reaches the far corner of the large bitmap. It is written
    // before the first FrameBitmap call, which reads the indices.
    frame.PixelIndices()[1001 * 499 + 1000] = 7;
    const TBitmap* bitmap = frame.FrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(bitmap->ScanLine(499)[1000], 7);
}

TEST(FrameRenderingTest, PlacedFrameRectScalesWithTheLogicalScreen) {
    struct Case {
        const char* name;
        // Screens and frames are square here: left serves as top as well, and size as width and
        // height.
        int screen, left, size;
        TRect rect, expected;
    };
    // The edges are scaled one by one and then moved by the target's origin. In DoubleSize the
    // factor is 40 / 20, so 5 becomes 10 and 5 + 10 becomes 30. In Rounded the edges 1 and 2
    // become 3 and 7, a width of 4, where scaling the width itself would give 3.
    for (const Case& c : {
             Case{"DoubleSize", 20, 5, 10, Rect(0, 0, 40, 40), Rect(10, 10, 30, 30)},
             Case{"Offset", 20, 5, 10, Rect(100, 50, 120, 70), Rect(105, 55, 115, 65)},
             // 10 / 3 = 3.33 rounds down, 20 / 3 = 6.67 up.
             Case{"Rounded", 3, 1, 1, Rect(0, 0, 10, 10), Rect(3, 3, 7, 7)},
         }) {
        SCOPED_TRACE(c.name);
        const auto image = MakeAnimation(c.screen, c.screen, {{c.left, c.left, c.size, c.size, 1}});
        EXPECT_EQ(image->Frames().FrameAt(0)->PlacedFrameRect(c.rect), c.expected);
    }
    // DrawAt paints exactly that rectangle.
    const auto image = MakeAnimation(20, 20, {{5, 5, 10, 10, 2}});
    const auto target = FilledBitmap(40, 40, kBackdrop);
    image->Frames().FrameAt(0)->DrawAt(target->Canvas(), Rect(0, 0, 40, 40), false, false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // Right and bottom edges are exclusive, so column 29 is painted and column 30 is not.
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
            ASSERT_EQ(target->GetPixelColor(x, y), inside ? IndexColor(2) : kBackdrop)
                << x << "," << y;
        }
}

TEST(FrameRenderingTest, TiledFramesRepeatAtTheLogicalScreensPitch) {
    // A 1 x 1 frame at (1, 0) of a 3 x 1 screen, tiled over 8 x 2 from (0, 0).
    const auto image = MakeAnimation(3, 1, {{1, 0, 1, 1, 4}});
    const auto target = FilledBitmap(8, 2, kBackdrop);
    image->Frames().FrameAt(0)->DrawAt(target->Canvas(), Rect(0, 0, 8, 2), false, true);
    EXPECT_EQ(display::RowText(*target, 0, kBackdrop, 'X'), "X4XX4XX4");
    EXPECT_EQ(display::RowText(*target, 1, kBackdrop, 'X'), "X4XX4XX4");
}

TEST(FrameRenderingTest, PixelAccessChecksRowsAndColumns) {
    const auto image = OneFrame(3, 2, {0, 1, 2, 3, 4, 5}, -1);
    TGIFSubImage& frame = *image->Frames().FrameAt(0);
    // Indices are stored row by row: (2, 1) is element 1 * 3 + 2 = 5, and (1, 1) is element 4.
    EXPECT_EQ(frame.ScanlineAt(1)[2], 5);
    EXPECT_EQ(frame.PixelAt(1, 1), 4);
    struct Case {
        const char* name;
        int x, y;
    };
    // Each case lies one step outside the valid range, x 0 to 2 and y 0 to 1. ColumnRight matters
    // most: unchecked, (3, 0) would quietly read the first pixel of row 1.
    for (const Case& c : {Case{"RowAbove", 0, -1}, Case{"RowBelow", 0, 2},
                          Case{"ColumnLeft", -1, 0}, Case{"ColumnRight", 3, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW_MSG((void)frame.PixelAt(c.x, c.y), GIFException, "Invalid pixel coordinates");
    }
    EXPECT_THROW_MSG((void)frame.ScanlineAt(2), GIFException, "Invalid pixel coordinates");
    // A frame with rows but no columns has no pixels to point into.
    TGIFSubImage& empty = testdoc::AddFrame(*image, 0, 0, 0, 2, {});
    // Row 1 is in range for a height of 2, so the zero width has to be caught separately, with its
    // own message.
    EXPECT_THROW_MSG((void)empty.ScanlineAt(1), GIFException, "Image is empty");
}

// The defaulted comparison covers all three fields, so ElementsAre checks stage, percentage and
// text together.
struct ProgressEvent {
    TProgressStage Stage;
    int Percent;
    std::string Message;
    bool operator==(const ProgressEvent&) const = default;
};

TEST(FrameRenderingTest, RenderingReportsProgressEvery32Rows) {
    // Seventy rows give running reports at rows 0, 32 and 64. The percentage is rounded: 3200 / 70
    // = 45.7 becomes 46 and 6400 / 70 = 91.4 becomes 91.
    const auto image = OneFrame(3, 70, std::vector<std::uint8_t>(210, 1), -1);
    TGIFSubImage& frame = *image->Frames().FrameAt(0);
    std::vector<ProgressEvent> events;
    image->OnProgress = [&](TObject* sender, TProgressStage stage, std::uint8_t percent, bool,
                            const TRect& rect, const std::string& message) {
        // The frame reports as sender, not the document whose handler is called, and it passes an
        // empty rectangle.
        EXPECT_EQ(sender, &frame);
        EXPECT_EQ(rect, TRect{});
        events.push_back({stage, percent, message});
    };
    ASSERT_NE(frame.FrameBitmap(), nullptr);
    using S = TProgressStage;
    EXPECT_THAT(events, testing::ElementsAre(ProgressEvent{S::psStarting, 0, "Rendering..."},
                                             ProgressEvent{S::psRunning, 0, "Rendering..."},
                                             ProgressEvent{S::psRunning, 46, "Rendering..."},
                                             ProgressEvent{S::psRunning, 91, "Rendering..."},
                                             ProgressEvent{S::psEnding, 100, "Rendering..."}));
}

TEST(FrameRenderingTest, AnAbortLeavesNoBitmapAndOtherErrorsPassOn) {
    const auto image = OneFrame(2, 2, {1, 1, 1, 1}, -1);
    TGIFSubImage& frame = *image->Frames().FrameAt(0);
    // Starts at a value no report can carry, so a missing psEnding shows up as -1.
    int lastPercent = -1;
    bool abort = true;
    image->OnProgress = [&](TObject*, TProgressStage stage, std::uint8_t percent, bool,
                            const TRect&, const std::string&) {
        if (stage == TProgressStage::psEnding) lastPercent = percent;
        if (stage != TProgressStage::psRunning) return;
        if (abort) throw EAbort();
        throw EOutOfMemory("Zu wenig Arbeitsspeicher");
    };
    // EAbort is swallowed: the caller gets null, nothing is cached, and psEnding is still sent,
    // with 0 in place of the 100 of a completed run.
    EXPECT_EQ(frame.FrameBitmap(), nullptr);
    EXPECT_FALSE(frame.HasCachedBitmap());
    EXPECT_EQ(lastPercent, 0);
    abort = false;
    // Nothing was cached, so this call renders again and meets the second error, which must reach
    // the caller unchanged.
    EXPECT_THROW_MSG((void)frame.FrameBitmap(), EOutOfMemory, "Zu wenig Arbeitsspeicher");
    EXPECT_FALSE(frame.HasCachedBitmap());
    image->OnProgress = nullptr;
    // Neither failure leaves the frame stuck: with the handler gone the next call renders it
    // normally.
    EXPECT_NE(frame.FrameBitmap(), nullptr);
}

TEST(FrameRenderingTest, OneFrameAnimatedDocumentIsDrawnWithoutAPainter) {
    const auto image = MakeAnimation(2, 1, {{0, 0, 2, 1, 3}});
    // These options ask for a looping background animation, but one frame leaves nothing to
    // animate, so Draw paints directly and registers no painter.
    image->SetRenderOptions(RenderOption::PaintInBackground | RenderOption::PaintAnimated |
                            RenderOption::PaintLoop);
    bool painterStarted = false;
    image->SetPaintStartHandler([&](TObject*) { painterStarted = true; });
    const auto target = FilledBitmap(2, 1, kBackdrop);
    image->Draw(target->Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(display::RowText(*target, 0, kBackdrop, 'X'), "33");
    EXPECT_FALSE(painterStarted);
    EXPECT_TRUE(image->ActivePainters().Painters.empty());
    EXPECT_EQ(image->CachedBitmap(), nullptr);
}

TEST(FrameRenderingTest, ADrawWhileDrawingDoesNothing) {
    const auto image = MakeAnimation(2, 1, {{0, 0, 2, 1, 3}});
    const auto inner = FilledBitmap(2, 1, kBackdrop);
    int nested = 0;
    image->OnProgress = [&](TObject*, TProgressStage stage, std::uint8_t, bool, const TRect&,
                            const std::string&) {
        if (stage != TProgressStage::psStarting) return;
        ++nested;
        // The outer Draw renders the frame on demand, which raises psStarting in the middle of
        // drawing. The nested call has to return at once; otherwise it would render too and enter
        // this handler again.
        image->Draw(inner->Canvas(), Rect(0, 0, 2, 1));
    };
    const auto outer = FilledBitmap(2, 1, kBackdrop);
    image->Draw(outer->Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(display::RowText(*outer, 0, kBackdrop, 'X'), "33");
    EXPECT_EQ(display::RowText(*inner, 0, kBackdrop, 'X'), "XX");
    // The mark must be cleared when the outer call ends, or later draws would be refused as
    // nested.
    EXPECT_FALSE(image->DrawingNow());
}

TEST(FrameRenderingTest, RenderedBitmapShowsTheFirstFrameOnTheLogicalScreen) {
    // The second frame covers the whole screen, so a 5 at x 1 shows that only the first one was
    // drawn.
    const auto image = MakeAnimation(3, 1, {{1, 0, 1, 1, 5}, {0, 0, 3, 1, 2}});
    TBitmap* rendered = image->RenderedBitmap();
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(rendered->Width(), 3);
    // The rest keeps a new bitmap's contents: black.
    EXPECT_EQ(rendered->GetPixelColor(0, 0), clBlack);
    EXPECT_EQ(rendered->GetPixelColor(1, 0), IndexColor(5));
    // Repeated calls return the same bitmap, and BlankBitmap hands out that one too once it
    // exists.
    EXPECT_EQ(image->RenderedBitmap(), rendered);
    EXPECT_EQ(image->BlankBitmap(), rendered);
    // Drawing into it is a change of the document, which its owner redraws from.
    int changes = 0;
    // Attached after rendering, so the count covers the FillRect alone.
    image->OnChange = [&](TObject*) { ++changes; };
    rendered->Canvas().FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(changes, 1);

    const auto empty = std::make_unique<TGIFImage>();
    // A document without frames has nothing to render and gives null.
    EXPECT_EQ(empty->RenderedBitmap(), nullptr);
}

TEST(FrameRenderingTest, TiledCachedBitmapRepeatsAtItsOwnSizeCutAtTheEdges) {
    const auto image = MakeAnimation(2, 1, {{0, 0, 1, 1, 1}, {1, 0, 1, 1, 2}});
    image->SetRenderOptions(RenderOption::PaintTiled);
    TBitmap source(2, 1, TPixelFormat::pf24bit);
    source.SetPixelColor(0, 0, IndexColor(1));
    source.SetPixelColor(1, 0, IndexColor(2));
    const auto target = FilledBitmap(7, 2, kBackdrop);
    // Tiling starts at the rectangle's left edge, x 1, not at the canvas origin. Five columns hold
    // two whole copies of the 2-pixel source and half of a third, hence 12, 12, 1; x 0 and x 6 lie
    // outside and keep the backdrop.
    image->DrawCachedBitmap(target->Canvas(), Rect(1, 0, 6, 2), source);
    EXPECT_EQ(display::RowText(*target, 0, kBackdrop, 'X'), "X12121X");
    EXPECT_EQ(display::RowText(*target, 1, kBackdrop, 'X'), "X12121X");
}

}  // namespace
