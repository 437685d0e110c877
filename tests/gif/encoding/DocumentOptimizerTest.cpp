// The document optimization: each step on small documents, the cases where a step as first
// described would change what a viewer shows, and composed frames before and after optimizing
// random and real animations, composed independently from giflib's decoding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gif/encoding/DocumentOptimizer.h"
#include "gif/model/GIFAppExtNSLoop.h"
#include "gif/model/GIFCommentExtension.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSettings.h"
#include "gif/model/GIFTextExtension.h"
#include "gif/model/GIFUnknownAppExtension.h"
#include "tests/gif/encoding/RandomAnimation.h"
#include "tests/support/DocumentBuilder.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/GiflibCompositor.h"
#include "tests/support/GiflibOracle.h"
#include "tests/support/TestData.h"

namespace {

using namespace testdoc;

// The default set for the helpers below. CallerPaletteReductionFailsAfterTheOtherSteps passes it
// too, because a reduction method can be refused with one set of options and accepted with
// another.
constexpr TOptimizeOptions kAll = OptimizeOption::OptCrop | OptimizeOption::OptMerge |
                                  OptimizeOption::OptCleanup | OptimizeOption::OptCompactTables |
                                  OptimizeOption::OptReduceColors;

// Works on the document in place, so a test that compares pictures has to save the "before" bytes
// first. Only the options and the method vary between tests; the dithering and the final 8 are the
// same throughout. A frame reference taken earlier must not be used once the optimization has
// removed that frame.
void Optimize(TGIFImage& image, TOptimizeOptions options = kAll,
              TReductionMethod method = TReductionMethod::KeepColors) {
    image.OptimizeDocument(options, method, TDitherKind::NearestColor, 8);
}

// Appends a control extension when the frame has none, then reads it back through
// ControlExtension(). Use it to build documents, not to check them: called in an expectation it
// would create the very extension whose absence is being tested. The checks therefore call
// ControlExtension() directly and compare with nullptr.
TGIFGraphicControlExtension& ControlOf(TGIFSubImage& frame) {
    if (frame.ControlExtension() == nullptr)
        frame.ExtensionItems().AppendItem(std::make_unique<TGIFGraphicControlExtension>(&frame));
    return *frame.ControlExtension();
}

// Gives the frame ownership of a new extension and returns a reference for filling it in. The
// reference lasts as long as the frame keeps the extension, so it must not be used after a
// clean-up that may drop it.
template <typename Extension>
Extension& AddExtension(TGIFSubImage& frame) {
    auto extension = std::make_unique<Extension>(&frame);
    // Taken before the move: afterwards the local pointer is null, while the object itself stays
    // at the same address.
    Extension& ref = *extension;
    frame.ExtensionItems().AppendItem(std::move(extension));
    return ref;
}

// A frame of one index throughout. It is opaque until a test declares that same index transparent,
// which then makes the whole frame see-through.
TGIFSubImage& AddFilled(TGIFImage& image, int left, int top, int width, int height,
                        std::uint8_t value) {
    return AddFrame(image, left, top, width, height,
                    Bytes(static_cast<std::size_t>(width * height), value));
}

// Copies the indices, so the result can be compared even if the frame is cropped or rewritten
// later.
Bytes PixelsOf(const TGIFSubImage& frame) {
    return Bytes(frame.PixelIndices(), frame.PixelIndices() + frame.PixelBytes());
}

// Red, green, blue, white, yellow, cyan: distinct colours for small hand-made documents.
std::vector<TGIFColor> Primaries() {
    return {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {255, 255, 0}, {0, 255, 255}};
}

// --- What a viewer shows ---

void ExpectSamePictures(const Bytes& before, const Bytes& after) {
    // The oracle answers with a description of the first thing that differs, or an empty string.
    // Comparing with "" puts that description into the failure message. The check is not fatal, so
    // loops over seeds test HasFailure() themselves.
    EXPECT_EQ(oracle::DifferenceInPictures(before, after), "");
}

// The same comparison as a plain bool, for tests that must show that a tempting shortcut does
// change the pictures.
bool SamePictures(const Bytes& before, const Bytes& after) {
    return oracle::DifferenceInPictures(before, after).empty();
}

// Takes the route of a real file: read, optimize, write. The composition tests use it so that
// documents built by the reader are covered, not only those built by hand.
Bytes OptimizedFile(const Bytes& file, TOptimizeOptions options = kAll) {
    TGIFImage image;
    auto stream = MakeMemoryStream(file);
    image.LoadFromStream(*stream);
    Optimize(image, options);
    return Save(image);
}

// --- The steps one by one ---

TEST(DocumentOptimizerTest, DocumentWithoutFramesStaysAsItIs) {
    // With no frames the optimization returns before its first progress event. The three colours
    // stay although no pixel uses them and table compaction is among the options.
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(3), false);
    int events = 0;
    image.OnProgress = [&](TObject*, TProgressStage, std::uint8_t, bool, const TRect&,
                           const std::string&) { ++events; };
    Optimize(image);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(image.GlobalColors().EntryCount(), 3);
}

TEST(DocumentOptimizerTest, AllTransparentFrameIsRemovedAndItsDelayGoesBack) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    TGIFSubImage& first = AddFrame(image, 0, 0, 3, 3, {0, 1, 0, 1, 3, 1, 0, 1, 0});
    AddTransparency(first, 3).SetDelayHundredths(10);
    TGIFSubImage& empty = AddFilled(image, 0, 0, 3, 3, 2);
    AddTransparency(empty, 2).SetDelayHundredths(7);
    // Saved now because the next step changes the same document; the written bytes are the only
    // record of how it looked.
    const Bytes before = Save(image);

    Optimize(image, OptimizeOption::OptCrop);
    ASSERT_EQ(image.Frames().ItemCount(), 1);
    // 10 of the first frame plus 7 of the removed one: the picture stays on screen for as long as
    // both frames did together.
    EXPECT_EQ(image.Frames().FrameAt(0)->ControlExtension()->DelayHundredths(), 17);
    ExpectSamePictures(before, Save(image));
}

TEST(DocumentOptimizerTest, TransparentBorderIsCropped) {
    // 10 x 10, opaque pixels in columns 2 to 5 and rows 3 to 7: a 4 x 5 frame two to the
    // right and three down.
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    Bytes pixels(100, 0);
    Bytes inner;
    for (int y = 3; y <= 7; ++y) {
        for (int x = 2; x <= 5; ++x) {
            // Gives 1 to 4 and never 0, the index made transparent below, so the block has no
            // accidental holes. For x = 2, y = 3 it is 1 + 9 % 4 = 2.
            const auto v = static_cast<std::uint8_t>(1 + (x * 3 + y) % 4);
            pixels[static_cast<std::size_t>(y * 10 + x)] = v;
            inner.push_back(v);
        }
    }
    pixels[3 * 10 + 3] = 0;  // a transparent pixel inside stays
    // The same hole as column 3, row 3 of the full frame: the block starts at column 2, row 3, so
    // that pixel is its second. Row 3 and column 3 still hold opaque pixels, so the hole does not
    // shrink the crop.
    inner[1] = 0;
    // An opaque backdrop larger than the frame, so that whatever shows through the border and the
    // hole is a definite colour in both comparisons.
    AddFilled(image, 0, 0, 12, 12, 3);
    TGIFSubImage& frame = AddFrame(image, 1, 1, 10, 10, pixels);
    AddTransparency(frame, 0).SetDelayHundredths(5);
    const Bytes before = Save(image);

    Optimize(image, OptimizeOption::OptCrop);
    // Offsets add to the frame's old position: left 1 + 2 = 3, top 1 + 3 = 4. Right and bottom are
    // exclusive: 3 + 4 = 7 and 4 + 5 = 9.
    EXPECT_EQ(frame.FrameRect(), Rect(3, 4, 7, 9));
    EXPECT_EQ(PixelsOf(frame), inner);
    ExpectSamePictures(before, Save(image));
}

TEST(DocumentOptimizerTest, IdenticalOpaqueFramesMergeIntoAppendedBlack) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(200), false);
    Bytes pixels(48);
    // A fixed seed; the standard defines this generator's output, so the pixels are the same on
    // every run.
    std::mt19937 random(3);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random() % 200);
    AddFrame(image, 0, 0, 8, 6, pixels);
    TGIFSubImage& second = AddFrame(image, 0, 0, 8, 6, pixels);
    const Bytes before = Save(image);

    Optimize(image, OptimizeOption::OptMerge);
    // The 48 pixels can use at most 48 of the 200 colours, yet no unused entry is taken over.
    // Without a transparent index in any frame the merge appends black as entry 200, which makes
    // 201.
    ASSERT_EQ(image.GlobalColors().EntryCount(), 201);
    EXPECT_EQ(image.GlobalColors().Entries()[200], (TGIFColor{0, 0, 0}));
    EXPECT_EQ(PixelsOf(*image.Frames().FrameAt(0)), pixels);
    EXPECT_EQ(PixelsOf(second), Bytes(48, 200));
    // The second frame had no control extension; the merge has to create one to declare its
    // transparent index.
    ASSERT_NE(second.ControlExtension(), nullptr);
    EXPECT_TRUE(second.ControlExtension()->TransparentFlag());
    EXPECT_EQ(second.ControlExtension()->TransparentIndex(), 200);
    ExpectSamePictures(before, Save(image));
}

TEST(DocumentOptimizerTest, MergeComparesColorsAcrossTables) {
    // The second frame's table lists the same colours in another order, and one colour twice.
    TGIFImage image;
    TGIFSubImage& first = AddFrame(image, 0, 0, 4, 1, {0, 1, 2, 3});
    SetTable(first.LocalColors(), {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, false);
    // In colours this row reads 1, 2, 3, 3 against 1, 2, 3, 4 in the frame before. Comparing
    // indices instead (3, 0, 2, 2 against 0, 1, 2, 3) would find only pixel 2 equal.
    TGIFSubImage& second = AddFrame(image, 0, 0, 4, 1, {3, 0, 2, 2});
    SetTable(second.LocalColors(), {{2, 2, 2}, {9, 9, 9}, {3, 3, 3}, {1, 1, 1}, {3, 3, 3}}, false);
    const Bytes before = Save(image);

    Optimize(image, OptimizeOption::OptMerge);
    // Pixel 0 (1,1,1 over 1,1,1), 1 (2,2,2 over 2,2,2) and 2 (3,3,3 over 3,3,3) repeat; pixel 3
    // (3,3,3 over 4,4,4) does not. Black is appended to the second table as entry 5.
    EXPECT_EQ(PixelsOf(second), (Bytes{5, 5, 5, 2}));
    // Five entries plus the appended black. The new entry goes to the table the frame itself uses,
    // here its local one.
    EXPECT_EQ(second.LocalColors().EntryCount(), 6);
    EXPECT_EQ(second.ControlExtension()->TransparentIndex(), 5);
    ExpectSamePictures(before, Save(image));
}

TEST(DocumentOptimizerTest, MergeLooksPastFramesThatRestoreThePreviousPicture) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    AddFilled(image, 0, 0, 6, 4, 1);
    TGIFSubImage& overlay = AddFilled(image, 1, 1, 2, 2, 2);
    // Disposal 3 takes the overlay away again, so the last frame is drawn over the first one. Its
    // 24 pixels repeat that picture, although the frame directly before it has another colour in
    // its 2 x 2.
    ControlOf(overlay).SetDisposalCode(3);
    TGIFSubImage& last = AddFilled(image, 0, 0, 6, 4, 1);
    const Bytes before = Save(image);

    Optimize(image, OptimizeOption::OptMerge);
    ASSERT_NE(last.ControlExtension(), nullptr);
    // Which index the merge picks is left open here; what matters is that no opaque pixel remains.
    EXPECT_EQ(PixelsOf(last), Bytes(24, last.ControlExtension()->TransparentIndex()));
    ExpectSamePictures(before, Save(image));
}

// The first frame's pixels are gone by the time the second is drawn. Equal colours are then no
// repetition: a pixel made transparent would show whatever the disposal left, not the colour.
TEST(DocumentOptimizerTest, NoMergeWithAFrameThatIsDisposedOf) {
    for (int disposal : {2, 3}) {
        SCOPED_TRACE(disposal);
        TGIFImage image;
        SetTable(image.GlobalColors(), Primaries(), false);
        ControlOf(AddFilled(image, 0, 0, 4, 4, 1))
            .SetDisposalCode(static_cast<std::uint8_t>(disposal));
        TGIFSubImage& second = AddFilled(image, 0, 0, 4, 4, 1);
        Optimize(image, OptimizeOption::OptMerge);
        EXPECT_EQ(PixelsOf(second), Bytes(16, 1));
        // A merge that finds nothing to do must not leave a control extension behind either.
        EXPECT_EQ(second.ControlExtension(), nullptr);
    }
}

// With one frame there is nothing to loop, to wait for or to dispose of before, so even a delay of
// 50 and disposal 2 go, together with the comment, text and application extensions.
TEST(DocumentOptimizerTest, OneFrameLosesExtensionsThatSayNothing) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    TGIFSubImage& frame = AddFrame(image, 0, 0, 2, 1, {0, 1});
    AddExtension<TGIFCommentExtension>(frame).CommentLines() = {"made by hand"};
    AddExtension<TGIFTextExtension>(frame).TextLines() = {"Hello"};
    AddExtension<TGIFUnknownAppExtension>(frame).AppIdentity() = MakeAppIdentity("XMP DataXMP");
    AddExtension<TGIFAppExtNSLoop>(frame);
    TGIFGraphicControlExtension& control = ControlOf(frame);
    control.SetDelayHundredths(50);
    control.SetDisposalCode(2);

    Optimize(image, OptimizeOption::OptCleanup);
    EXPECT_EQ(frame.ExtensionItems().ItemCount(), 0);
    EXPECT_EQ(frame.ControlExtension(), nullptr);
    // The file starts with "GIF87a" or "GIF89a"; the byte at position 4 is the digit that tells
    // them apart.
    EXPECT_EQ(Save(image)[4], '7');  // nothing left that needs 89a
}

// One row of the clean-up table. The check finds its frames by position in the document, since the
// clean-up may have removed some and references from the build step could be stale.
struct CleanupCase {
    const char* name;
    std::function<void(TGIFImage&)> build;
    std::function<void(TGIFImage&)> check;
};

// GoogleTest calls this when it prints a parameter. Without it a failure would show the struct's
// raw bytes.
void PrintTo(const CleanupCase& c, std::ostream* out) { *out << c.name; }

class DocumentOptimizerCleanup : public testing::TestWithParam<CleanupCase> {};

// The order matters: save, clean up, check the structure, then compare the pictures. The
// structural check shows that something was dropped, the comparison that no viewer notices.
TEST_P(DocumentOptimizerCleanup, KeepsWhatShowsAndDropsTheRest) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    GetParam().build(image);
    const Bytes before = Save(image);
    Optimize(image, OptimizeOption::OptCleanup);
    GetParam().check(image);
    ExpectSamePictures(before, Save(image));
}

INSTANTIATE_TEST_SUITE_P(
    All, DocumentOptimizerCleanup,
    testing::Values(
        CleanupCase{"TransparencyNoPixelUsesIsSwitchedOff",
                    [](TGIFImage& image) {
                        // Index 4 is declared transparent but the pixels are all 1. The delay of 3
                        // keeps the extension alive, so the check can tell a switched-off flag
                        // from a removed extension.
                        AddTransparency(AddFilled(image, 0, 0, 2, 2, 1), 4).SetDelayHundredths(3);
                        AddFilled(image, 0, 0, 2, 2, 2);
                    },
                    [](TGIFImage& image) {
                        EXPECT_FALSE(image.Frames().FrameAt(0)->HasTransparency());
                        EXPECT_NE(image.Frames().FrameAt(0)->ControlExtension(), nullptr);
                    }},
        CleanupCase{
            "UsedTransparencyStaysOnASingleFrame",
            [](TGIFImage& image) {
                // Pixel 1 has the transparent index. Even a single frame, which otherwise loses
                // its control extension, has to keep this one.
                AddTransparency(AddFrame(image, 0, 0, 2, 1, {0, 4}), 4);
            },
            [](TGIFImage& image) { EXPECT_TRUE(image.Frames().FrameAt(0)->HasTransparency()); }},
        CleanupCase{"LoopExtensionStaysOnlyOnTheFirstFrame",
                    [](TGIFImage& image) {
                        AddExtension<TGIFAppExtNSLoop>(AddFilled(image, 0, 0, 2, 2, 1));
                        AddExtension<TGIFAppExtNSLoop>(AddFilled(image, 0, 0, 2, 2, 2));
                    },
                    [](TGIFImage& image) {
                        EXPECT_EQ(image.Frames().FrameAt(0)->ExtensionItems().ItemCount(), 1);
                        EXPECT_EQ(image.Frames().FrameAt(1)->ExtensionItems().ItemCount(), 0);
                    }},
        CleanupCase{"ControlExtensionsThatTimeOrDisposeStay",
                    [](TGIFImage& image) {
                        // The four frames sit in separate quarters of a 4 x 4 picture. Since none
                        // overlaps the next, the disposal 2 of the second is not dropped by the
                        // overlap rule tested further down.
                        ControlOf(AddFilled(image, 0, 0, 2, 2, 1)).SetDelayHundredths(5);
                        ControlOf(AddFilled(image, 2, 0, 2, 2, 2)).SetDisposalCode(2);
                        ControlOf(AddFilled(image, 0, 2, 2, 2, 3)).SetDisposalCode(1);
                        ControlOf(AddFilled(image, 2, 2, 2, 2, 4)).SetWaitForInput(true);
                    },
                    [](TGIFImage& image) {
                        EXPECT_NE(image.Frames().FrameAt(0)->ControlExtension(), nullptr);
                        EXPECT_NE(image.Frames().FrameAt(1)->ControlExtension(), nullptr);
                        // Disposal 1 leaves the picture in place, as having no control extension
                        // does, so with no delay or wait flag the extension says nothing.
                        EXPECT_EQ(image.Frames().FrameAt(2)->ControlExtension(), nullptr);
                        EXPECT_NE(image.Frames().FrameAt(3)->ControlExtension(), nullptr);
                    }},
        CleanupCase{"EmptyFrameWithoutExtensionsIsRemoved",
                    [](TGIFImage& image) {
                        AddFilled(image, 0, 0, 2, 2, 1);
                        auto empty = std::make_unique<TGIFSubImage>(&image);
                        // The frame has no pixels but does carry a comment. The clean-up has to
                        // drop the comment first; only then is the frame without extensions and
                        // can go as well.
                        AddExtension<TGIFCommentExtension>(*empty).CommentLines() = {"end"};
                        image.AddFrame(std::move(empty));
                    },
                    [](TGIFImage& image) { EXPECT_EQ(image.Frames().ItemCount(), 1); }},
        CleanupCase{"EmptyFrameWithATimeStays",
                    [](TGIFImage& image) {
                        AddFilled(image, 0, 0, 2, 2, 1);
                        auto empty = std::make_unique<TGIFSubImage>(&image);
                        // No pixels, but 9 hundredths of display time: removing the frame would
                        // shorten the animation.
                        ControlOf(*empty).SetDelayHundredths(9);
                        image.AddFrame(std::move(empty));
                    },
                    [](TGIFImage& image) { EXPECT_EQ(image.Frames().ItemCount(), 2); }}),
    [](const testing::TestParamInfo<CleanupCase>& param) { return std::string(param.param.name); });

// The disposal clean-up: frame i's disposal 2 or 3 before an opaque frame that overlaps it is
// dropped only where no viewer can show the difference.
struct DisposalCase {
    const char* name;
    // Left, top, right, bottom, the last two exclusive: {2, 2, 5, 5} is a 3 x 3 frame at (2, 2).
    TRect first;
    std::uint8_t firstDisposal;
    TRect next;
    // Makes the next frame's upper left pixel transparent and leaves its others opaque.
    bool nextTransparent;
    std::uint8_t nextDisposal;
    std::uint8_t expected;
};

void PrintTo(const DisposalCase& c, std::ostream* out) { *out << c.name; }

class DocumentOptimizerDisposal : public testing::TestWithParam<DisposalCase> {};

// Four frames: a backdrop, the frame whose disposal is judged, the frame that may hide it, and a
// last one of a single pixel. The last leaves nearly everything uncovered, so whatever the next
// frame's own disposal brings back is visible in the comparison.
TEST_P(DocumentOptimizerDisposal, DropsOnlyDisposalNoViewerShows) {
    const DisposalCase& c = GetParam();
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    AddFilled(image, 0, 0, 10, 10, 0);
    TGIFSubImage& first =
        AddFilled(image, c.first.Left, c.first.Top, c.first.Width(), c.first.Height(), 1);
    ControlOf(first).SetDisposalCode(c.firstDisposal);
    // Also keeps the control extension in place when its disposal becomes 0; without a delay the
    // extension could be dropped and the check below would dereference null.
    ControlOf(first).SetDelayHundredths(4);
    Bytes nextPixels(static_cast<std::size_t>(c.next.Width() * c.next.Height()), 2);
    // Opaque white unless the case declares index 3 transparent. In NextIsTransparent this pixel
    // lies at (0, 0), outside the first frame's 3 x 3, and the disposal is still kept: the
    // clean-up goes by the frame being transparent, not by where its holes are.
    nextPixels[0] = 3;
    TGIFSubImage& next =
        AddFrame(image, c.next.Left, c.next.Top, c.next.Width(), c.next.Height(), nextPixels);
    if (c.nextTransparent) AddTransparency(next, 3);
    ControlOf(next).SetDisposalCode(c.nextDisposal);
    ControlOf(next).SetDelayHundredths(4);
    ControlOf(AddFrame(image, 0, 0, 1, 1, {4})).SetDelayHundredths(4);
    const Bytes before = Save(image);

    Optimize(image, OptimizeOption::OptCleanup);
    EXPECT_EQ(first.ControlExtension()->DisposalCode(), c.expected);
    ExpectSamePictures(before, Save(image));
}

// A disposal becomes 0 only when the next frame is opaque, covers the whole rectangle and does not
// itself restore the previous picture. In NextLiesInside the disposal clears 9 x 9 = 81 pixels and
// the next frame repaints 3 x 3 = 9, so the other 72 would show the change.
INSTANTIATE_TEST_SUITE_P(
    All, DocumentOptimizerDisposal,
    testing::Values(
        DisposalCase{"NextCoversIt", {2, 2, 5, 5}, 2, {1, 1, 8, 8}, false, 0, 0},
        DisposalCase{"NextCoversItRestoringPrevious", {2, 2, 5, 5}, 3, {2, 2, 5, 5}, false, 1, 0},
        DisposalCase{"NextRestoringBackgroundCoversIt", {2, 2, 5, 5}, 2, {0, 0, 9, 9}, false, 2, 0},
        DisposalCase{"NextLiesInside", {0, 0, 9, 9}, 2, {2, 2, 5, 5}, false, 0, 2},
        DisposalCase{"NextOverlapsPartly", {0, 0, 5, 5}, 3, {3, 3, 9, 9}, false, 0, 3},
        DisposalCase{"NextIsTransparent", {2, 2, 5, 5}, 2, {0, 0, 9, 9}, true, 0, 2},
        DisposalCase{"NoOverlap", {0, 0, 3, 3}, 2, {5, 5, 9, 9}, false, 0, 2},
        // The next frame's own disposal 3 brings this frame's disposal back into view for the
        // frame after it.
        DisposalCase{"NextRestoresThePreviousPicture", {2, 2, 5, 5}, 2, {0, 0, 9, 9}, false, 3, 2}),
    [](const testing::TestParamInfo<DisposalCase>& param) {
        // GoogleTest builds the test's name from this. It has to be unique within the suite and
        // made of letters and digits, so give new cases names without spaces or punctuation.
        return std::string(param.param.name);
    });

TEST(DocumentOptimizerTest, DroppingADisposalBeforeARestoringFrameWouldShow) {
    // Why the rule above looks at the next frame's disposal: the same document with the
    // disposal dropped shows another picture for the last frame.
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    AddFilled(image, 0, 0, 10, 10, 0);
    TGIFSubImage& first = AddFilled(image, 2, 2, 3, 3, 1);
    ControlOf(first).SetDisposalCode(2);
    // After this frame, disposal 3 returns to the picture it was drawn on. With the first frame's
    // disposal that picture has the 3 x 3 square cleared; without it the square is still green.
    ControlOf(AddFilled(image, 0, 0, 9, 9, 2)).SetDisposalCode(3);
    AddFrame(image, 0, 0, 1, 1, {4});
    const Bytes before = Save(image);
    // Set by hand, since the optimization would refuse to do this.
    first.ControlExtension()->SetDisposalCode(0);
    EXPECT_FALSE(SamePictures(before, Save(image)));
}

// --- Where the described steps would change what a viewer shows ---

TEST(DocumentOptimizerTest, FrameRestoringTheBackgroundKeepsItsRectangle) {
    // The second frame's disposal clears its whole 10 x 10 rectangle; cropped to its opaque
    // 2 x 2 it would clear only that, and the third frame would show red around it.
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    ControlOf(AddFilled(image, 0, 0, 10, 10, 0)).SetDelayHundredths(4);
    // Index 5 is the transparent one here, so only the 2 x 2 in the middle is opaque.
    Bytes pixels(100, 5);
    for (int y = 4; y < 6; ++y)
        for (int x = 4; x < 6; ++x) pixels[static_cast<std::size_t>(y * 10 + x)] = 2;
    TGIFSubImage& sprite = AddFrame(image, 0, 0, 10, 10, pixels);
    AddTransparency(sprite, 5).SetDisposalCode(2);
    TGIFSubImage& last = AddFilled(image, 0, 0, 10, 10, 5);
    AddTransparency(last, 5);
    // One opaque pixel gives the last frame an image of its own; through the rest the viewer sees
    // what the sprite's disposal left.
    last.PixelIndices()[0] = 1;
    const Bytes before = Save(image);

    // A copy on which the naive step is carried out, so that the document itself is still
    // untouched for the real optimization below.
    TGIFImage literal;
    literal.Assign(&image);
    literal.Frames().FrameAt(1)->CropToContent();
    EXPECT_FALSE(SamePictures(before, Save(literal)));

    Optimize(image);
    // All steps ran, cropping included, and the rectangle is still the full one because disposal 2
    // acts on it.
    EXPECT_EQ(image.Frames().FrameAt(1)->FrameRect(), Rect(0, 0, 10, 10));
    ExpectSamePictures(before, Save(image));
}

TEST(DocumentOptimizerTest, ReusedTransparentIndexMustNotHideOpaquePixels) {
    // The third frame's transparent index 3 (white) is a colour of the second frame; as the
    // second frame's transparent index it would hide its white pixels.
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    AddFilled(image, 0, 0, 4, 2, 0);
    TGIFSubImage& second = AddFrame(image, 0, 0, 4, 2, {0, 0, 3, 3, 0, 0, 3, 3});
    AddTransparency(AddFrame(image, 0, 0, 4, 2, {3, 3, 3, 3, 1, 1, 1, 1}), 3);
    const Bytes before = Save(image);

    TGIFImage literal;
    literal.Assign(&image);
    TGIFSubImage& literalSecond = *literal.Frames().FrameAt(1);
    // Carries out the naive merge by hand: the red pixels that repeat the first frame get index 3.
    // Declaring 3 transparent then also hides the white pixels at positions 2, 3, 6 and 7.
    std::replace(literalSecond.PixelIndices(), literalSecond.PixelIndices() + 8, std::uint8_t{0},
                 std::uint8_t{3});
    AddTransparency(literalSecond, 3);
    EXPECT_FALSE(SamePictures(before, Save(literal)));

    Optimize(image, OptimizeOption::OptMerge);
    ASSERT_NE(second.ControlExtension(), nullptr);
    // Index 3 is taken by the frame's own pixels, so black is appended to the six global colours
    // as entry 6. The four red pixels get it and the white ones keep their 3.
    EXPECT_EQ(second.ControlExtension()->TransparentIndex(), 6);
    EXPECT_EQ(image.GlobalColors().EntryCount(), 7);
    EXPECT_EQ(PixelsOf(second), (Bytes{6, 6, 3, 3, 6, 6, 3, 3}));
    ExpectSamePictures(before, Save(image));
}

TEST(DocumentOptimizerTest, TransparentIndexCompactionDroppedIsNotWrittenAsPixels) {
    // Index 5 is transparent but no pixel has it: compaction without the clean-up drops the
    // entry, and pixels made transparent with it could not be written any more.
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    AddFrame(image, 0, 0, 2, 2, {0, 1, 1, 0});
    // The first two pixels repeat the frame before, so the merge does need a transparent index and
    // meets the one that compaction has removed.
    AddTransparency(AddFrame(image, 0, 0, 2, 2, {0, 1, 0, 1}), 5);
    const Bytes before = Save(image);
    Optimize(image, OptimizeOption::OptCompactTables | OptimizeOption::OptMerge);
    // Declared outside the macro, whose statement runs in a block of its own; the bytes are needed
    // after it.
    Bytes after;
    ASSERT_NO_THROW(after = Save(image));
    ExpectSamePictures(before, after);
}

TEST(DocumentOptimizerTest, TransparentIndexOfAnotherFrameIsReusedWhenFree) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    AddFilled(image, 0, 0, 4, 2, 0);
    // Differs from the case above only in having 1 where that had 3. Index 3 is now unused by this
    // frame, so the third frame's transparent index serves here too and the table stays at six.
    TGIFSubImage& second = AddFrame(image, 0, 0, 4, 2, {0, 0, 1, 1, 0, 0, 1, 1});
    AddTransparency(AddFrame(image, 0, 0, 4, 2, {3, 3, 3, 3, 1, 1, 1, 1}), 3);
    Optimize(image, OptimizeOption::OptMerge);
    EXPECT_EQ(second.ControlExtension()->TransparentIndex(), 3);
    EXPECT_EQ(image.GlobalColors().EntryCount(), 6);
}

// The kept candidates give what the search of every frame gives, for frames of any mix of
// transparent indices (three or more frames sharing one), local tables and pixels.
TEST(DocumentOptimizerTest, TransparentCandidatesAnswerAsTheSearch) {
    // The same seed yields the same document, which lets two separate copies be asked the same
    // question. Keep the number and order of the rng() calls independent of the document, or the
    // copies drift apart.
    const auto build = [](TGIFImage& image, unsigned seed) {
        std::mt19937 rng(seed);
        SetTable(image.GlobalColors(), Colors(8), false);
        for (int f = 0; f < 12; ++f) {
            Bytes pixels(4);
            for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(rng() % 8);
            TGIFSubImage& frame = AddFrame(image, 0, 0, 2, 2, pixels);
            if (rng() % 5 == 0) SetTable(frame.LocalColors(), Colors(8), false);
            // Evaluated as (rng() % 3) * 3, so the index is 0, 3 or 6. With so few choices among
            // twelve frames, several often share one.
            if (rng() % 2 == 0) AddTransparency(frame, static_cast<std::uint8_t>(rng() % 3 * 3));
        }
    };
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        for (std::int32_t f = 0; f < 12; ++f) {
            // Fresh documents for each frame asked about, so that nothing an earlier call may have
            // changed, such as an added table entry, influences the next answer.
            TGIFImage searched;
            TGIFImage kept;
            build(searched, seed);
            build(kept, seed);
            // Collected from the same document that is then queried; the frame finds its index
            // through this list instead of searching the other frames.
            const TTransparentCandidates candidates(kept);
            EXPECT_EQ(kept.Frames().FrameAt(f)->ObtainTransparentIndex(&candidates),
                      searched.Frames().FrameAt(f)->ObtainTransparentIndex())
                << "frame " << f;
        }
    }
}

// The frame before the emptied one decides the outcome, through its disposal and delay. The
// disposal is ignored when previousDelay is -1, and previousDelayAfter is read only when the frame
// is expected to go.
struct EmptiedCase {
    const char* name;
    std::uint8_t previousDisposal;
    int previousDelay;  // -1: no control extension
    std::uint16_t delay;
    bool removed;
    int previousDelayAfter;
};

void PrintTo(const EmptiedCase& c, std::ostream* out) { *out << c.name; }

class DocumentOptimizerEmptied : public testing::TestWithParam<EmptiedCase> {};

// Four frames: a backdrop, the previous frame, a fully transparent one and a last one. The
// transparent frame goes only if its time can be added to the previous frame without changing what
// is seen, or for how long.
TEST_P(DocumentOptimizerEmptied, RemovesOnlyFramesNobodySees) {
    const EmptiedCase& c = GetParam();
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    ControlOf(AddFilled(image, 0, 0, 6, 6, 0)).SetDelayHundredths(3);
    TGIFSubImage& previous = AddFilled(image, 1, 1, 3, 3, 1);
    if (c.previousDelay >= 0) {
        ControlOf(previous).SetDelayHundredths(static_cast<std::uint16_t>(c.previousDelay));
        ControlOf(previous).SetDisposalCode(c.previousDisposal);
    }
    AddTransparency(AddFilled(image, 0, 0, 6, 6, 4), 4).SetDelayHundredths(c.delay);
    ControlOf(AddFilled(image, 2, 2, 2, 2, 2)).SetDelayHundredths(3);
    const Bytes before = Save(image);

    Optimize(image, OptimizeOption::OptCrop);
    ASSERT_EQ(image.Frames().ItemCount(), c.removed ? 3 : 4);
    if (c.removed) {
        // The cases with removal give the previous frame a delay, so it has a control extension to
        // read.
        EXPECT_EQ(previous.ControlExtension()->DelayHundredths(), c.previousDelayAfter);
    } else {
        // Kept for its time and disposal as one transparent pixel.
        EXPECT_EQ(image.Frames().FrameAt(2)->FrameRect(), Rect(0, 0, 1, 1));
    }
    ExpectSamePictures(before, Save(image));
}

// The sums are 4 + 6 = 10 and 20 + 30 = 50. In the last case 65000 + 1000 = 66000 exceeds 65535,
// the largest delay the 16-bit field can hold, so the frame has to stay.
INSTANTIATE_TEST_SUITE_P(
    All, DocumentOptimizerEmptied,
    testing::Values(
        EmptiedCase{"AfterAFrameThatStays", 1, 4, 6, true, 10},
        // The delay goes back also to an opaque frame (it would otherwise be lost).
        EmptiedCase{"AfterAnOpaqueFrameWithoutDisposal", 0, 20, 30, true, 50},
        // Shown after the previous frame's disposal: another picture than that frame's.
        EmptiedCase{"AfterAFrameRestoringTheBackground", 2, 4, 6, false, 0},
        EmptiedCase{"AfterAFrameRestoringThePrevious", 3, 4, 6, false, 0},
        // Browsers show delays below 2 longer: the sum would not be the same time there.
        EmptiedCase{"WithADelayBrowsersLengthen", 1, 4, 1, false, 0},
        EmptiedCase{"AfterAFrameWithoutDelay", 0, -1, 6, false, 0},
        EmptiedCase{"WhenTheDelaysDoNotFitSixteenBits", 1, 65000, 1000, false, 0}),
    [](const testing::TestParamInfo<EmptiedCase>& param) { return std::string(param.param.name); });

TEST(DocumentOptimizerTest, TheOnlyFrameStaysWhenEmpty) {
    // Without frames the document could not be written any more (giflib cannot compose either
    // file: neither has an image).
    TGIFImage image;
    auto empty = std::make_unique<TGIFSubImage>(&image);
    AddExtension<TGIFCommentExtension>(*empty).CommentLines() = {"nothing"};
    image.AddFrame(std::move(empty));
    Optimize(image);
    ASSERT_EQ(image.Frames().ItemCount(), 1);
    // The comment is still dropped. In a document with other frames that would make the frame
    // removable; being the only one protects it.
    EXPECT_EQ(image.Frames().FrameAt(0)->ExtensionItems().ItemCount(), 0);
    EXPECT_NO_THROW((void)Save(image));
}

TEST(DocumentOptimizerTest, FirstFrameOfNothingButTransparencyStays) {
    // A document whose only frame is transparent keeps a frame (and its loop extension): a
    // document without frames cannot be written at all.
    TGIFImage image;
    SetTable(image.GlobalColors(), Primaries(), false);
    TGIFSubImage& frame = AddFilled(image, 0, 0, 5, 4, 2);
    AddExtension<TGIFAppExtNSLoop>(frame);
    AddTransparency(frame, 2).SetDelayHundredths(20);
    AddFilled(image, 1, 1, 2, 2, 1);
    const Bytes before = Save(image);

    Optimize(image);
    ASSERT_EQ(image.Frames().ItemCount(), 2);
    // Its delay of 20 has no earlier frame to go back to, so the frame is kept for its time and
    // shrinks to one transparent pixel.
    EXPECT_EQ(image.Frames().FrameAt(0)->FrameRect(), Rect(0, 0, 1, 1));
    ExpectSamePictures(before, Save(image));
}

TEST(DocumentOptimizerTest, BackgroundColorSurvivesCompaction) {
    // Background index 2 (blue) is used by no pixel: compaction would drop or move it.
    for (const std::vector<std::uint8_t>& pixels :
         {std::vector<std::uint8_t>{0, 3, 3, 1}, std::vector<std::uint8_t>{2, 3, 3, 1}}) {
        TGIFImage image;
        SetTable(image.GlobalColors(), Primaries(), false);
        image.DocumentHeader().ScreenDescriptor().BackgroundIndex = 2;
        ControlOf(AddFrame(image, 0, 0, 2, 2, pixels)).SetDelayHundredths(5);
        ControlOf(AddFrame(image, 1, 1, 1, 1, {3})).SetDisposalCode(2);
        AddFrame(image, 0, 0, 1, 1, {1});
        const Bytes before = Save(image);
        Optimize(image);
        // Compaction may renumber the entries, so the test reads the index anew and checks the
        // colour behind it. The range check comes first because the lookup depends on it.
        const std::uint8_t background = image.DocumentHeader().ScreenDescriptor().BackgroundIndex;
        ASSERT_LT(background, image.GlobalColors().EntryCount());
        EXPECT_EQ(image.GlobalColors().Entries()[background], (TGIFColor{0, 0, 255}));
        ExpectSamePictures(before, Save(image));
    }
}

// --- Progress, errors, the store ---

struct ProgressEvent {
    TProgressStage stage;
    // Held as int: a std::uint8_t would be printed as a character in a failure message.
    int percent;
    // ElementsAre compares the recorded events with the expected ones through this operator.
    bool operator==(const ProgressEvent&) const = default;
};

void PrintTo(const ProgressEvent& e, std::ostream* out) {
    *out << static_cast<int>(e.stage) << ":" << e.percent;
}

TEST(DocumentOptimizerTest, ReportsProgressByStepsOfSixPerFrame) {
    // Two frames with local tables that share no colour: 6 progress steps per frame, 12 in all.
    // The compaction reports after each frame (1 and 2 of 12: 8 and 17 per cent), the merge
    // after frame 2 (6 of 12: 50), the closing clean-up once (10 of 12: 83).
    TGIFImage image;
    TGIFSubImage& first = AddFrame(image, 0, 0, 2, 1, {0, 1});
    SetTable(first.LocalColors(), {{1, 1, 1}, {2, 2, 2}}, false);
    TGIFSubImage& second = AddFrame(image, 0, 0, 2, 1, {1, 0});
    SetTable(second.LocalColors(), {{3, 3, 3}, {4, 4, 4}}, false);
    std::vector<ProgressEvent> events;
    image.OnProgress = [&](TObject* sender, TProgressStage stage, std::uint8_t percent, bool redraw,
                           const TRect& rect, const std::string& message) {
        EXPECT_EQ(sender, &image);
        EXPECT_FALSE(redraw);
        EXPECT_EQ(rect, Rect(0, 0, 0, 0));
        EXPECT_EQ(message, "Optimizing...");
        events.push_back({stage, percent});
    };
    Optimize(image);
    using S = TProgressStage;
    // Percentages are rounded to the nearest whole: 2 of 12 is 16.67 and reports as 17, 10 of 12
    // is 83.33 and reports as 83. The start and end events frame the four in between.
    EXPECT_THAT(events, testing::ElementsAre(
                            ProgressEvent{S::psStarting, 0}, ProgressEvent{S::psRunning, 8},
                            ProgressEvent{S::psRunning, 17}, ProgressEvent{S::psRunning, 50},
                            ProgressEvent{S::psRunning, 83}, ProgressEvent{S::psEnding, 100}));
}

TEST(DocumentOptimizerTest, CallerPaletteReductionFailsAfterTheOtherSteps) {
    auto build = [](TGIFImage& image) {
        SetTable(image.GlobalColors(), Primaries(), false);
        AddFilled(image, 0, 0, 4, 4, 0);
        AddTransparency(AddFrame(image, 0, 0, 4, 4, Bytes(16, 5)), 5).SetDelayHundredths(4);
        // Pixel 5 of a frame four wide is column 1, row 1. It is the only opaque one, which is why
        // cropping ends at Rect(1, 1, 2, 2).
        image.Frames().FrameAt(1)->PixelIndices()[5] = 1;
    };
    {
        TGIFImage image;
        build(image);
        // No event can report -1, so the 0 expected below also proves that an ending event
        // arrived.
        int lastPercent = -1;
        image.OnProgress = [&](TObject*, TProgressStage stage, std::uint8_t percent, bool,
                               const TRect&, const std::string&) {
            if (stage == TProgressStage::psEnding) lastPercent = percent;
        };
        EXPECT_THROW_MSG(Optimize(image, OptimizeOption::OptCrop | OptimizeOption::OptReduceColors,
                                  TReductionMethod::CallerPalette),
                         GIFException, "Invalid reduction method");
        // The ending event is sent although the optimization throws, with 0 instead of the 100 of
        // a completed run.
        EXPECT_EQ(lastPercent, 0);
        // The failure does not undo earlier steps: a caller that catches the exception holds a
        // partly optimized document.
        EXPECT_EQ(image.Frames().FrameAt(1)->FrameRect(), Rect(1, 1, 2, 2));  // cropped first
    }
    // The same document and method pass once the clean-up is among the options, so the method
    // alone does not decide whether the call throws.
    for (TOptimizeOptions options :
         {TOptimizeOptions{OptimizeOption::OptReduceColors | OptimizeOption::OptCleanup}, kAll}) {
        TGIFImage image;
        build(image);
        EXPECT_NO_THROW(Optimize(image, options, TReductionMethod::CallerPalette));
    }
    TGIFImage image;
    build(image);
    EXPECT_NO_THROW(Optimize(image, OptimizeOption::OptReduceColors, TReductionMethod::WebCube216));
}

// Sets OptimizeOnStore for one scope and puts the previous value back.
class OptimizeOnStoreSwitch {
  public:
    // The initializer runs before the body, so the old value is read before it is overwritten.
    explicit OptimizeOnStoreSwitch(bool value) : FPrevious(OptimizeOnStore()) {
        SetOptimizeOnStore(value);
    }
    // Runs however the scope is left, by an exception too. The setting lives outside any document,
    // and a value left behind would change what later tests write.
    ~OptimizeOnStoreSwitch() { SetOptimizeOnStore(FPrevious); }
    // A copy would put the old value back a second time, possibly after someone else had set a new
    // one.
    OptimizeOnStoreSwitch(const OptimizeOnStoreSwitch&) = delete;
    OptimizeOnStoreSwitch& operator=(const OptimizeOnStoreSwitch&) = delete;

  private:
    bool FPrevious;
};

// Two frames that differ in one pixel, the second with a comment: the optimization crops and
// merges, so its bytes differ from the plain store.
void BuildTwoFramesWithAComment(TGIFImage& image) {
    SetTable(image.GlobalColors(), Colors(40), false);
    Bytes pixels(64);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 7);
    AddFrame(image, 0, 0, 8, 8, pixels);
    // Column 1, row 1 of the 8 x 8 frame: 30 instead of 9 % 7 = 2. The other 63 pixels repeat the
    // first frame.
    pixels[9] = 30;
    AddFrame(image, 0, 0, 8, 8, pixels);
    AddExtension<TGIFCommentExtension>(*image.Frames().FrameAt(1)).CommentLines() = {"x"};
}

// One frame of six colours under a sorted global table of seven.
void BuildOneSortedFrame(TGIFImage& image) {
    SetTable(image.GlobalColors(), Colors(7), true);
    AddFrame(image, 0, 0, 3, 2, {0, 1, 2, 3, 4, 5});
}

struct WriteDataCase {
    const char* name;
    bool optimizeOnStore;
    // A plain function pointer rather than std::function, because the test compares it with a
    // builder's address.
    void (*build)(TGIFImage&);
};

void PrintTo(const WriteDataCase& c, std::ostream* out) { *out << c.name; }

class DocumentOptimizerWriteData : public testing::TestWithParam<WriteDataCase> {};

// Builds the document three times: written plainly, optimized and then written, and passed to
// WriteData under the setting. The expected bytes come from Optimize() with its defaults, so
// WriteData has to optimize with those same settings to match.
TEST_P(DocumentOptimizerWriteData, WritesTheOptimizedDocumentOnlyWhenOptimizeOnStoreIsSet) {
    const WriteDataCase& c = GetParam();
    TGIFImage plainDocument;
    c.build(plainDocument);
    const Bytes plain = Save(plainDocument);
    TGIFImage optimizedDocument;
    c.build(optimizedDocument);
    Optimize(optimizedDocument);
    const Bytes optimized = Save(optimizedDocument);
    // If the two files were equal, the check below could not tell which one WriteData had
    // produced.
    if (c.build == BuildTwoFramesWithAComment) {
        ASSERT_NE(plain, optimized);
    }

    TGIFImage image;
    c.build(image);
    TMemoryStream stream;
    {
        // Lives only for the inner block, so the setting is back to its old value before anything
        // is compared.
        OptimizeOnStoreSwitch option(c.optimizeOnStore);
        image.WriteData(stream);
    }
    EXPECT_EQ(stream.Bytes(), c.optimizeOnStore ? optimized : plain);
    // Without the option the document is left as it was.
    if (!c.optimizeOnStore) {
        EXPECT_EQ(Save(image), plain);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, DocumentOptimizerWriteData,
    testing::Values(WriteDataCase{"OnTwoFramesWithAComment", true, BuildTwoFramesWithAComment},
                    WriteDataCase{"OffTwoFramesWithAComment", false, BuildTwoFramesWithAComment},
                    WriteDataCase{"OnOneSortedFrame", true, BuildOneSortedFrame},
                    WriteDataCase{"OffOneSortedFrame", false, BuildOneSortedFrame}),
    [](const testing::TestParamInfo<WriteDataCase>& param) {
        return std::string(param.param.name);
    });

TEST(DocumentOptimizerTest, ContainsIndexLooksAtTheGivenBytesOnly) {
    const Bytes pixels = {1, 2, 3, 4};
    // The value sought comes second and the number of bytes last: 3 is found among four bytes,
    // while 4 is not found in the first three. A count of zero finds nothing, even with a null
    // pointer.
    EXPECT_TRUE(ContainsIndex(pixels.data(), 3, 4));
    EXPECT_FALSE(ContainsIndex(pixels.data(), 4, 3));
    EXPECT_FALSE(ContainsIndex(pixels.data(), 1, 0));
    EXPECT_FALSE(ContainsIndex(nullptr, 0, 0));
}

// --- Composed frames of whole animations ---

TEST(DocumentOptimizerComposition, RandomAnimationsShowTheSamePictures) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        // The seed alone determines the animation, so the number in the trace is enough to
        // reproduce a failure.
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Bytes before = RandomAnimation(seed);
        ExpectSamePictures(before, OptimizedFile(before));
        // The comparison is not fatal, so the loop stops itself at the first bad seed instead of
        // repeating the message for hundreds more.
        if (HasFailure()) break;
    }
}

TEST(DocumentOptimizerComposition, EveryStepAloneAndInPairsKeepsThePictures) {
    using namespace OptimizeOption;
    // The explicit TOptimizeOptions gives the entries of the braced list one common type, which
    // the loop needs to deduce it. Seven sets times 150 seeds make 1050 animations, with seeds
    // apart from those of the test above.
    for (TOptimizeOptions options :
         {TOptimizeOptions{OptCrop}, TOptimizeOptions{OptMerge}, TOptimizeOptions{OptCleanup},
          TOptimizeOptions{OptCompactTables}, TOptimizeOptions{OptMerge | OptCrop},
          TOptimizeOptions{OptCompactTables | OptMerge},
          TOptimizeOptions{OptCompactTables | OptCrop | OptMerge}}) {
        for (unsigned seed = 1000; seed < 1150; ++seed) {
            SCOPED_TRACE("options " + std::to_string(options) + ", seed " + std::to_string(seed));
            const Bytes before = RandomAnimation(seed);
            ExpectSamePictures(before, OptimizedFile(before, options));
            // Leaves both loops; a break would only move on to the next set of options.
            if (HasFailure()) return;
        }
    }
}

TEST(DocumentOptimizerComposition, SharedFilesShowTheSamePictures) {
    // No early stop here: each of the six files is compared even if one before it fails, and the
    // trace names the file.
    for (const char* name : {"animated-red-blue.gif", "muybridge.gif", "pjw-thumbnail.gif",
                             "hat.gif", "hippopotamus.interlaced.gif", "bricks-gray.gif"}) {
        SCOPED_TRACE(name);
        const Bytes before = ReadFileBytes(TestDataPath(std::string("gif/") + name));
        ExpectSamePictures(before, OptimizedFile(before));
    }
}

}  // namespace
