// Tests of the document: a new document, frames on the logical screen, ownership, palettes,
// copying, and the extension registries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "tests/support/ExpectThrowMsg.h"

namespace {

/// A document that records its warnings and progress events.
struct RecordingImage {
    // One progress call cut down to what the tests compare; the defaulted equality lets a matcher
    // compare whole events.
    struct Event {
        TProgressStage stage;
        int percent;
        std::string message;
        friend bool operator==(const Event&, const Event&) = default;
    };
    TGIFImage image;
    std::vector<std::string> warnings;
    std::vector<Event> events;

    RecordingImage() {
        // Both handlers capture this, so the object has to stay at its address while the document
        // can call them.
        image.SetWarningHandler([this](TObject*, int severity, const std::string& message) {
            // A warning of another severity fails whichever test raised it.
            EXPECT_EQ(severity, 1);
            warnings.push_back(message);
        });
        image.OnProgress = [this](TObject*, TProgressStage stage, std::uint8_t percent, bool,
                                  const TRect&, const std::string& message) {
            events.push_back({stage, percent, message});
        };
    }

    // Adds a frame that has no size yet and returns a reference to it, while the document owns it.
    // Tests set the rectangle afterwards, so the checks on screen size and pixel budget run
    // against a frame already in the document.
    TGIFSubImage& NewFrame() {
        auto owned = std::make_unique<TGIFSubImage>(&image);
        TGIFSubImage& frame = *owned;
        image.AddFrame(std::move(owned));
        return frame;
    }
};

}  // namespace

// Pins the starting values that other tests build on, for example the empty 0 by 0 screen that the
// first frame enlarges, and the settings a copy must leave alone.
TEST(GIFImageTest, NewDocumentIsEmptyWithDefaults) {
    TGIFImage image;
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_TRUE(image.GetEmpty());
    EXPECT_EQ(image.RequiredVersion(), 0);
    EXPECT_EQ(image.RenderOptions(), 0x060F);
    EXPECT_EQ(image.ReductionMethod(), TReductionMethod::WebCube216);
    EXPECT_EQ(image.PaletteBits(), 8);
    EXPECT_EQ(image.DitherKind(), TDitherKind::NearestColor);
    EXPECT_EQ(image.CompressionKind(), TCompressionKind::LzwCompression);
    EXPECT_EQ(image.PainterPriority(), 3);
    EXPECT_EQ(image.AnimationSpeed(), 100);
    EXPECT_EQ(image.BackdropColor(), clNone);
    // The limits are 2^28 pixels for one frame and 2^29 for the document, so two frames of the
    // largest size fit together.
    EXPECT_EQ(image.MaxFramePixels(), 268435456);
    EXPECT_EQ(image.MaxDocumentPixels(), 536870912);
    EXPECT_EQ(image.HeldPixels(), 0);
    // No table anywhere: both three-bit fields of the screen flags read 7.
    EXPECT_EQ(image.DocumentHeader().ScreenDescriptor().ScreenFlags, 0x77);
    EXPECT_EQ(image.GetPalette(), nullptr);
}

// A document reads the defaults when it is constructed and keeps its own values: this one is made
// between the change and the reset, and still shows the changed values afterwards.
TEST(GIFImageTest, NewDocumentsTakeTheDefaultsTable) {
    GIFDefaults().ReductionMethod = TReductionMethod::GrayRamp256;
    GIFDefaults().PaletteBits = 4;
    GIFDefaults().MaxFramePixels = 1000;
    GIFDefaults().MaxDocumentPixels = 2000;
    TGIFImage image;
    // The table is shared by the whole process, so it is restored before the checks and later
    // tests start from the standard values.
    ResetGIFDefaults();
    EXPECT_EQ(image.ReductionMethod(), TReductionMethod::GrayRamp256);
    EXPECT_EQ(image.PaletteBits(), 4);
    EXPECT_EQ(image.MaxFramePixels(), 1000);
    EXPECT_EQ(image.MaxDocumentPixels(), 2000);
    EXPECT_EQ(TGIFImage().ReductionMethod(), TReductionMethod::WebCube216);
}

// Sizing a frame inside the document enlarges a screen that is too small. From an empty screen
// this is silent; once the screen has a size, it raises two warnings, first for the side that is
// too small and then for the frame as a whole.
TEST(GIFImageTest, FirstFrameSizesTheScreenSilentlyAndLaterOnesWarn) {
    RecordingImage r;
    r.NewFrame().SetFrameRect(0, 0, 100, 50);
    EXPECT_EQ(r.image.GetWidth(), 100);
    EXPECT_EQ(r.image.GetHeight(), 50);
    EXPECT_TRUE(r.warnings.empty());

    // The right edge counts, not the width alone: 10 + 100 = 110 passes the screen width of 100,
    // while the height of 50 still fits.
    r.NewFrame().SetFrameRect(10, 0, 100, 50);
    EXPECT_EQ(r.image.GetWidth(), 110);
    EXPECT_EQ(r.image.GetHeight(), 50);
    EXPECT_THAT(r.warnings, testing::ElementsAre("Image width too small for contained frames",
                                                 "Image exceeds Logical Screen size"));

    // Cleared so that the next list holds only the third frame's warnings. That frame ends at row
    // 5 + 50 = 55, and its 10 columns fit, so only the height is reported.
    r.warnings.clear();
    r.NewFrame().SetFrameRect(0, 5, 10, 50);
    EXPECT_EQ(r.image.GetHeight(), 55);
    EXPECT_THAT(r.warnings, testing::ElementsAre("Image height too small for contained frames",
                                                 "Image exceeds Logical Screen size"));
}

// A new size means a new buffer of zeros, while a move keeps the old one. The buffer is filled
// with sevens first, so that leftover pixels would show up.
TEST(GIFImageTest, ChangingTheSizeReallocatesZeroFilledPixels) {
    RecordingImage r;
    TGIFSubImage& frame = r.NewFrame();
    frame.SetFrameRect(0, 0, 4, 2);
    ASSERT_EQ(frame.PixelBytes(), 8);
    std::fill(frame.PixelIndices(), frame.PixelIndices() + 8, std::uint8_t{7});
    frame.SetFrameLeft(0);  // same size: pixels stay
    EXPECT_EQ(frame.PixelIndices()[0], 7);
    // 3 by 2 gives 6 bytes, one per pixel; all six must be 0, with none of the sevens carried
    // over.
    frame.SetFrameWidth(3);
    ASSERT_EQ(frame.PixelBytes(), 6);
    EXPECT_EQ(std::count(frame.PixelIndices(), frame.PixelIndices() + 6, 0), 6);
    EXPECT_FALSE(frame.IsEmpty());
    // With one side at 0 there is no buffer at all: the pointer is null, and asking for pixels to
    // be there throws instead of returning an empty buffer.
    frame.SetFrameHeight(0);
    EXPECT_TRUE(frame.IsEmpty());
    EXPECT_EQ(frame.PixelIndices(), nullptr);
    EXPECT_THROW_MSG(frame.EnsurePixels(), GIFException, "Image is empty");
}

// Frames may enlarge the screen, but the setters refuse to cut into a frame. A refused call must
// leave both sides as they were, which the size checks after the two throws confirm; growing to
// 120 is allowed.
TEST(GIFImageTest, ScreenCannotShrinkBelowAFrame) {
    RecordingImage r;
    r.NewFrame().SetFrameRect(0, 0, 100, 50);
    EXPECT_THROW_MSG(r.image.SetWidth(90), GIFException,
                     "Image width too small for contained frames");
    EXPECT_THROW_MSG(r.image.SetHeight(49), GIFException,
                     "Image height too small for contained frames");
    EXPECT_EQ(r.image.GetWidth(), 100);
    EXPECT_EQ(r.image.GetHeight(), 50);
    r.image.SetWidth(120);
    EXPECT_EQ(r.image.GetWidth(), 120);
}

// GIF stores positions and sizes in 16 bits, at most 65535. The first frame is too wide by itself;
// the second has a legal left and width, but its right edge is 65000 + 1000 = 66000.
TEST(GIFImageTest, FramesTooLargeForTheFormatAreRefused) {
    RecordingImage r;
    EXPECT_THROW_MSG(r.NewFrame().SetFrameRect(0, 0, 70000, 1), GIFException,
                     "Invalid image dimensions");
    EXPECT_THROW_MSG(r.NewFrame().SetFrameRect(65000, 0, 1000, 1), GIFException,
                     "Invalid image dimensions");
}

// Two limits apply: one for a single frame and one for the sum over the document. Going over
// either throws and leaves the refused frame without a buffer, so the held count stays equal to
// the buffers that exist. Reaching a limit exactly is allowed.
TEST(GIFImageTest, PixelBudgetRefusesBuffersBeforeTheyAreMade) {
    RecordingImage r;
    r.image.SetMaxFramePixels(100);
    r.image.SetMaxDocumentPixels(250);
    TGIFSubImage& a = r.NewFrame();
    a.SetFrameRect(0, 0, 10, 10);  // the frame limit exactly
    // This frame stays in the document at index 1 although its size was refused, which is why b
    // ends up at index 2.
    TGIFSubImage& tooLarge = r.NewFrame();
    EXPECT_THROW_MSG(tooLarge.SetFrameRect(0, 0, 101, 1), GIFException,
                     "Frame exceeds the pixel limit");
    EXPECT_EQ(tooLarge.PixelIndices(), nullptr);
    TGIFSubImage& b = r.NewFrame();
    b.SetFrameRect(0, 0, 10, 10);
    TGIFSubImage& c = r.NewFrame();
    // Frames a and b hold 100 each, so 60 more would make 260, above 250.
    EXPECT_THROW_MSG(c.SetFrameRect(0, 0, 10, 6), GIFException, "Image exceeds the pixel limit");
    EXPECT_EQ(c.PixelIndices(), nullptr);
    c.SetFrameRect(0, 0, 10, 5);  // the document limit exactly
    EXPECT_EQ(r.image.HeldPixels(), 250);

    // Smaller and freed buffers give their pixels back.
    a.SetFrameRect(0, 0, 5, 10);
    // 50 for a, 100 for b and 50 for c.
    EXPECT_EQ(r.image.HeldPixels(), 200);
    r.image.Frames().FreeAt(2);  // b
    EXPECT_EQ(r.image.HeldPixels(), 100);
    // Growing c from 50 to 100 makes 150 with a, and the new frame adds 50. This fits only because
    // the pixels of b were given back.
    c.SetFrameRect(0, 0, 10, 10);
    r.NewFrame().SetFrameRect(0, 0, 5, 10);
    EXPECT_EQ(r.image.HeldPixels(), 200);
    r.image.ClearDocument();
    EXPECT_EQ(r.image.HeldPixels(), 0);
}

// Copied frames are charged to the document that receives them, under its own limit. The source
// sits exactly at its limit of 200 pixels.
TEST(GIFImageTest, ACopyIsCountedInTheTargetsBudget) {
    RecordingImage r;
    r.NewFrame().SetFrameRect(0, 0, 10, 10);
    r.NewFrame().SetFrameRect(0, 0, 10, 10);
    r.image.SetMaxDocumentPixels(200);

    TGIFImage small;
    // One pixel short of the 200 needed, so the copy has to fail on the way.
    small.SetMaxDocumentPixels(199);
    EXPECT_THROW_MSG(small.Assign(&r.image), GIFException, "Image exceeds the pixel limit");
    // Does not fix how many frames a failed copy leaves behind, only that the held count agrees
    // with them at 100 pixels each.
    EXPECT_EQ(small.HeldPixels(), 100 * small.Frames().ItemCount());

    // The budget is the target's own: copying takes the frames, not the limits.
    TGIFImage copy;
    copy.Assign(&r.image);
    EXPECT_EQ(copy.HeldPixels(), 200);
    EXPECT_EQ(copy.MaxDocumentPixels(), 536870912);
}

// Checks that owners hold no stale pointers: once an extension is destroyed or taken out, the
// frame's answers about transparency and version change with it. Frames in a document get the same
// extract, append and free sequence at the end.
TEST(GIFImageTest, DestroyedItemsDetachThemselves) {
    RecordingImage r;
    TGIFSubImage& frame = r.NewFrame();
    frame.SetFrameRect(0, 0, 2, 2);
    frame.LocalColors().Append(clBlack);
    frame.LocalColors().Append(clWhite);
    auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
    TGIFGraphicControlExtension* gce = control.get();
    frame.ExtensionItems().AppendItem(std::move(control));
    EXPECT_EQ(frame.ControlExtension(), gce);
    gce->SetTransparentFlag(true);
    EXPECT_TRUE(frame.HasTransparency());
    // The control extension raises the required version from 1 to 2, and the document reports the
    // same as its frame.
    EXPECT_EQ(frame.RequiredVersion(), 2);
    EXPECT_EQ(r.image.RequiredVersion(), 2);

    // Destroys the extension, so gce must not be used from here on. The frame has to forget it
    // too, or its control extension would point to freed memory.
    frame.ExtensionItems().FreeAt(0);
    EXPECT_FALSE(frame.HasTransparency());
    EXPECT_EQ(frame.ControlExtension(), nullptr);
    EXPECT_EQ(frame.RequiredVersion(), 1);

    {
        // An extension destroyed by its owner (not through the list) leaves the list too.
        std::unique_ptr<TGIFItem> comment = std::make_unique<TGIFCommentExtension>(&frame);
        TGIFItem* raw = comment.get();
        frame.ExtensionItems().AppendItem(std::move(comment));
        // Extracting passes ownership to the caller without destroying the item, so the same
        // object can be appended again.
        std::unique_ptr<TGIFItem> taken = frame.ExtensionItems().ExtractAt(0);
        EXPECT_EQ(taken.get(), raw);
        frame.ExtensionItems().AppendItem(std::move(taken));
    }
    EXPECT_EQ(frame.ExtensionItems().ItemCount(), 1);

    // The document counts as empty while its only frame is held outside, although that frame is
    // still alive.
    std::unique_ptr<TGIFItem> held = r.image.Frames().ExtractAt(0);
    EXPECT_TRUE(r.image.GetEmpty());
    r.image.Frames().AppendItem(std::move(held));
    r.image.Frames().FreeAll();
    EXPECT_EQ(r.image.Frames().ItemCount(), 0);
}

namespace {

// A comment that notes its destruction, and whether its list still held it then.
class TNotingComment : public TGIFCommentExtension {
  public:
    // Keeps a reference to the log, so the log must outlive every comment that writes to it.
    TNotingComment(TGIFSubImage* owner, int id, std::vector<std::string>& log)
        : TGIFCommentExtension(owner), FId(id), FLog(log) {}
    // Looks itself up in its owner frame's list, so that frame must still be alive. This body runs
    // before the base class destructors, and so records whether the item was listed when
    // destruction began. An entry without the word listed shows that it had been taken out
    // beforehand.
    ~TNotingComment() override {
        const bool listed = OwnerFrame()->ExtensionItems().IndexOf(this) >= 0;
        FLog.push_back(std::to_string(FId) + (listed ? " listed" : ""));
    }

  private:
    int FId;
    std::vector<std::string>& FLog;
};

// Every item of the list is found at its own index.
void ExpectIndicesMatch(const TGIFList& list) {
    for (std::int32_t i = 0; i < list.ItemCount(); ++i)
        EXPECT_EQ(list.IndexOf(list.ItemAt(i)), i) << "item " << i;
}

}  // namespace

// Follows numbered comments through each way of leaving a list. The log gives the order of
// destruction, and since no expected entry says listed, an item must be out of its list before it
// is destroyed. The indices are checked again after the changes, because removing one item shifts
// those behind it.
TEST(GIFImageTest, ItemsKnowTheirPlaceInTheirOwnListOnly) {
    std::vector<std::string> log;  // outlives the document
    RecordingImage r;
    TGIFSubImage& frame = r.NewFrame();
    TGIFSubImage& other = r.NewFrame();
    TGIFExtensionList& list = frame.ExtensionItems();
    for (int id = 0; id < 6; ++id)
        list.AppendItem(std::make_unique<TNotingComment>(&frame, id, log));
    ExpectIndicesMatch(list);

    // Taken out of the middle: the items after it move up, the taken one is nowhere.
    std::unique_ptr<TGIFItem> taken = list.ExtractAt(2);
    // Looking up or detaching an item that is not in the list gives -1 and changes nothing; 0, 1,
    // 3, 4 and 5 remain.
    EXPECT_EQ(list.IndexOf(taken.get()), -1);
    EXPECT_EQ(list.DetachItem(taken.get()), -1);
    EXPECT_EQ(list.ItemCount(), 5);
    ExpectIndicesMatch(list);
    // In another list it is found there only.
    other.ExtensionItems().AppendItem(std::move(taken));
    const TGIFItem* moved = other.ExtensionItems().ItemAt(0);
    EXPECT_EQ(other.ExtensionItems().IndexOf(moved), 0);
    EXPECT_EQ(list.IndexOf(moved), -1);
    EXPECT_EQ(r.image.Frames().IndexOf(moved), -1);
    EXPECT_EQ(r.image.Frames().IndexOf(&other), 1);
    other.ExtensionItems().FreeAt(0);  // it belongs to frame, which must outlive it

    // A live item detached by whoever takes it over; its destruction then finds no list.
    TGIFItem* detached = list.ItemAt(1);
    // Returns the index the item had and gives up ownership without destroying it, so the caller
    // must delete it, as the unique_ptr below does.
    EXPECT_EQ(list.DetachItem(detached), 1);
    ExpectIndicesMatch(list);
    std::unique_ptr<TGIFItem>(detached).reset();
    // The list now holds 0, 3, 4 and 5. The last goes first and then the first, which leaves 3 and
    // 4.
    list.FreeAt(list.ItemCount() - 1);
    list.FreeAt(0);
    ExpectIndicesMatch(list);
    // 2 was freed from the other frame's list, 1 after being detached, then 5 and 0 from this one.
    EXPECT_EQ(log, (std::vector<std::string>{"2", "1", "5", "0"}));

    // The whole list: every item out of it first, then destroyed first to last.
    log.clear();
    list.AppendItem(std::make_unique<TNotingComment>(&frame, 6, log));
    list.FreeAll();
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"3", "4", "6"}));

    // Marked items leave together; the others close up in their order.
    log.clear();
    for (int id = 10; id < 15; ++id)
        list.AppendItem(std::make_unique<TNotingComment>(&frame, id, log));
    // Kept to show that the survivors are the same objects, moved to new places in the list.
    const TGIFItem* eleven = list.ItemAt(1);
    const TGIFItem* fourteen = list.ItemAt(4);
    // The marks take 10, 12 and 13. Comment 11 is marked false, and 14 has no mark because the
    // vector is one shorter than the list.
    list.FreeMarked({true, false, true, true});  // items past the marks stay
    EXPECT_EQ(log, (std::vector<std::string>{"10", "12", "13"}));
    ASSERT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.ItemAt(0), eleven);
    EXPECT_EQ(list.ItemAt(1), fourteen);
    ExpectIndicesMatch(list);
}

// A control extension makes itself known to its frame when it is constructed, before it is
// appended to the list. The first one keeps the place, and destroying a later one must not clear
// the frame's pointer to it.
TEST(GIFImageTest, SecondControlExtensionDoesNotReplaceTheFirst) {
    RecordingImage r;
    TGIFSubImage& frame = r.NewFrame();
    auto first = std::make_unique<TGIFGraphicControlExtension>(&frame);
    auto second = std::make_unique<TGIFGraphicControlExtension>(&frame);
    EXPECT_EQ(frame.ControlExtension(), first.get());
    EXPECT_EQ(first->ControlBlock().BlockSize, 4);
    second.reset();
    EXPECT_EQ(frame.ControlExtension(), first.get());
}

// Transparency, waiting for input and the disposal code share one flags byte, so each setter may
// touch only its own bits.
TEST(GIFImageTest, ControlExtensionFieldsKeepTheirNeighbours) {
    RecordingImage r;
    TGIFSubImage& frame = r.NewFrame();
    frame.SetFrameRect(0, 0, 1, 1);
    // Four entries, so 3 is the last valid transparent index.
    for (int i = 0; i < 4; ++i)
        frame.LocalColors().Append(RGBColor(0, 0, static_cast<std::uint8_t>(i)));
    TGIFGraphicControlExtension gce(&frame);
    gce.SetTransparentFlag(true);
    gce.SetDisposalCode(3);
    gce.SetWaitForInput(true);
    gce.SetDelayHundredths(250);
    EXPECT_EQ(gce.ControlBlock().Flags, 0x01 | 0x02 | (3 << 2));
    EXPECT_EQ(gce.DisposalCode(), 3);
    // Goes from 3 to 1 on purpose: a setter that only added bits would leave 3, since 3 | 1 is 3.
    // The old bits have to be cleared first.
    gce.SetDisposalCode(1);
    EXPECT_EQ(gce.ControlBlock().Flags, 0x01 | 0x02 | (1 << 2));
    // The flags add up to 1 + 2 + 4 = 7, and the delay of 250 is stored low byte first as 250, 0.
    EXPECT_EQ(gce.ControlBlock().ToBytes(), (std::array<std::uint8_t, 6>{4, 0x07, 250, 0, 0, 0}));

    gce.SetTransparentIndex(3);
    EXPECT_EQ(gce.TransparentIndex(), 3);
    EXPECT_TRUE(r.warnings.empty());
    // One past the end of the table. The index is not kept but becomes 0, with a single warning
    // and no exception.
    gce.SetTransparentIndex(4);
    EXPECT_EQ(gce.TransparentIndex(), 0);
    EXPECT_THAT(r.warnings, testing::ElementsAre("Invalid color index"));
}

// Both the type and the owner are checked: a colour table is no picture, and a frame built for
// another document is refused just the same. Neither attempt may leave anything in the document.
TEST(GIFImageTest, AddFrameRefusesObjectsThatAreNoPictures) {
    RecordingImage r;
    TGIFLocalColorMap table(nullptr);
    EXPECT_THROW_MSG(r.image.AddFrame(&table), GIFException,
                     "Object type not supported for operation");
    TGIFImage other;
    EXPECT_THROW_MSG(r.image.AddFrame(std::make_unique<TGIFSubImage>(&other)), GIFException,
                     "Object type not supported for operation");
    EXPECT_TRUE(r.image.GetEmpty());
}

// Goes through the sources of the palette in turn: no table at all, the first frame's local table,
// the global table, and the web palette chosen by a render option. A palette from the global table
// is cached in the document, one from a frame is not.
TEST(GIFImageTest, PaletteComesFromTheGlobalTableOrTheFirstFrame) {
    RecordingImage r;
    TGIFSubImage& frame = r.NewFrame();
    frame.SetFrameRect(0, 0, 1, 1);
    // Neither table: the first frame asks the document again, which the guard refuses.
    EXPECT_THROW_MSG((void)r.image.GetPalette(), GIFException,
                     "No global or local color table defined");
    // The guard has to be released although the query threw, or the queries below would be refused
    // as nested ones.
    EXPECT_FALSE(r.image.InPaletteQuery());

    frame.LocalColors().Append(RGBColor(1, 2, 3));
    const TPaletteHandle local = r.image.GetPalette();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->Entries[0], (TPaletteEntry{1, 2, 3, 4}));
    EXPECT_EQ(r.image.CachedPalette(), nullptr);  // not kept

    r.image.GlobalColors().Append(RGBColor(9, 8, 7));
    const TPaletteHandle global = r.image.GetPalette();
    EXPECT_EQ(global->Entries[0], (TPaletteEntry{9, 8, 7, 4}));
    EXPECT_EQ(r.image.GetPalette(), global);  // kept until the table changes
    // Adding a colour drops the cached palette, so the next query has to build another one.
    r.image.GlobalColors().Append(RGBColor(6, 6, 6));
    EXPECT_NE(r.image.GetPalette(), global);

    r.image.SetRenderOptions(RenderOption::PaintWebPalette);
    r.image.SetPalette(nullptr);
    // The web palette has 6 * 6 * 6 = 216 colours and takes the place of the global table, which
    // holds two entries by now.
    EXPECT_EQ(r.image.GetPalette()->Count(), 216U);
}

// With both options set, the display decides. The second option by itself does not turn the web
// palette on; that is checked with the display not paletted.
TEST(GIFImageTest, WebPaletteIfPalettedDependsOnTheDisplay) {
    TGIFImage image;
    image.SetRenderOptions(RenderOption::PaintWebPalette | RenderOption::PaintWebPaletteIfPaletted);
    // Set through a free function and not held by the document, so the setting outlasts this test.
    // It is back at false when the test ends.
    SetPaletteDisplay(false);
    EXPECT_FALSE(image.UsesWebPalette());
    SetPaletteDisplay(true);
    EXPECT_TRUE(image.UsesWebPalette());
    SetPaletteDisplay(false);
    image.SetRenderOptions(RenderOption::PaintWebPaletteIfPaletted);
    EXPECT_FALSE(image.UsesWebPalette());
}

// The size in the screen flags comes from the largest table of the document, not from the global
// one alone. The global table has 3 colours, while the local table has 20, which need 5 bits
// because 16 < 20 <= 32.
TEST(GIFImageTest, ScreenFlagsCoverEveryTable) {
    TGIFImage image;
    for (int i = 0; i < 3; ++i)
        image.GlobalColors().Append(RGBColor(1, 1, static_cast<std::uint8_t>(i)));
    image.GlobalColors().SetSortedByUse(true);
    auto frame = std::make_unique<TGIFSubImage>(&image);
    for (int i = 0; i < 20; ++i)
        frame->LocalColors().Append(RGBColor(2, 2, static_cast<std::uint8_t>(i)));
    image.AddFrame(std::move(frame));
    image.DocumentHeader().UpdateScreenFlags();
    // Global table, sorted, resolution 5 - 1 = 4 and size 5 - 1 from the local table.
    EXPECT_EQ(image.DocumentHeader().ScreenDescriptor().ScreenFlags, 0x80 | 0x08 | 0x40 | 0x04);
    EXPECT_EQ(image.DocumentHeader().RequiredVersion(), 2);
}

// Copies three frames and checks what comes along, what stays with the target and whose handler
// hears about it. The source gets settings that differ from the defaults, so a value that was not
// copied can be told apart from one that was.
TEST(GIFImageTest, CopyingADocumentReportsProgressAndKeepsSomeSettings) {
    RecordingImage source;
    for (int i = 0; i < 3; ++i) {
        TGIFSubImage& frame = source.NewFrame();
        // Each frame starts one column further right, so the screen grows to 2, 3 and then 4
        // columns, the width expected of the target.
        frame.SetFrameRect(i, 0, 2, 2);
        // Index 3 is the last pixel of a 2 by 2 frame; a different value in each frame shows that
        // pixels and frames stay together.
        frame.PixelIndices()[3] = static_cast<std::uint8_t>(i + 1);
        frame.LocalColors().Append(RGBColor(static_cast<std::uint8_t>(i), 0, 0));
        frame.LocalColors().Append(clWhite);
        frame.LocalColors().Append(clBlack);
    }
    source.image.SetRenderOptions(0x0001);
    source.image.SetReductionMethod(TReductionMethod::GrayRamp256);
    source.image.SetDitherKind(TDitherKind::Sierra);
    source.image.SetPainterPriority(5);
    source.image.SetBackdropColor(clWhite);
    source.image.SetPaletteBits(3);
    source.image.SetCompressionKind(TCompressionKind::RleCompression);
    source.image.SetAnimationSpeed(50);
    // Shifting the frames enlarged the screen and raised warnings. They are dropped here, so the
    // later check sees only those raised by the copy.
    source.warnings.clear();

    TGIFImage target;
    target.SetPaletteBits(6);
    int ownEvents = 0;
    target.OnProgress = [&](TObject*, TProgressStage, std::uint8_t, bool, const TRect&,
                            const std::string&) { ++ownEvents; };
    target.Assign(&source.image);

    using E = RecordingImage::Event;
    // One step per frame, in rounded percent: 1 of 3 is 33 and 2 of 3 is 67.
    EXPECT_THAT(source.events,
                testing::ElementsAre(E{TProgressStage::psStarting, 0, "Copying..."},
                                     E{TProgressStage::psRunning, 33, "Copying..."},
                                     E{TProgressStage::psRunning, 67, "Copying..."},
                                     E{TProgressStage::psRunning, 100, "Copying..."},
                                     E{TProgressStage::psEnding, 100, "Copying..."}));
    // While copying, progress goes to the source's handler and the target's own stays silent.
    EXPECT_EQ(ownEvents, 0);
    ASSERT_EQ(target.Frames().ItemCount(), 3);
    EXPECT_EQ(target.GetWidth(), 4);
    EXPECT_EQ(target.GetHeight(), 2);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TGIFSubImage* copy = target.Frames().FrameAt(i);
        EXPECT_EQ(copy->OwnerImage(), &target);
        EXPECT_EQ(copy->FrameLeft(), i);
        EXPECT_EQ(copy->PixelIndices()[3], i + 1);
        EXPECT_EQ(copy->LocalColors().EntryCount(), 3);
        EXPECT_EQ(copy->LocalColors().ColorAt(0), RGBColor(static_cast<std::uint8_t>(i), 0, 0));
        // The frames are new objects owned by the target, not shared with the source.
        EXPECT_NE(copy, source.image.Frames().FrameAt(i));
    }
    EXPECT_EQ(target.RenderOptions(), 0x0001);
    EXPECT_EQ(target.ReductionMethod(), TReductionMethod::GrayRamp256);
    EXPECT_EQ(target.DitherKind(), TDitherKind::Sierra);
    EXPECT_EQ(target.PainterPriority(), 5);
    EXPECT_EQ(target.BackdropColor(), clWhite);
    // From here on the target keeps its own values: the 6 set above against the source's 3, then
    // the default compression and speed.
    EXPECT_EQ(target.PaletteBits(), 6);
    EXPECT_EQ(target.CompressionKind(), TCompressionKind::LzwCompression);
    EXPECT_EQ(target.AnimationSpeed(), 100);
    EXPECT_TRUE(source.warnings.empty());

    // The handlers of the target are its own again after the copy.
    target.Changed(&target);
    // Called directly to show that the target's handler is connected again; it has to be counted
    // exactly once.
    target.Progress(&target, TProgressStage::psStarting, 0, false, TRect{}, "x");
    EXPECT_EQ(ownEvents, 1);

    // Assigning null empties the document and resets the screen size. Assigning the document to
    // itself afterwards only has to return without throwing.
    target.Assign(nullptr);
    EXPECT_TRUE(target.GetEmpty());
    EXPECT_EQ(target.GetWidth(), 0);
    target.Assign(&target);
}

// The copy starts with a 3 by 3 buffer, so copying an unsized frame has to take away the old
// pixels and not merely skip the copying. Assigning the frame to itself or assigning null must
// leave it empty as well.
TEST(GIFImageTest, CopyingAnEmptyFrameKeepsItCleared) {
    RecordingImage r;
    TGIFSubImage& source = r.NewFrame();
    TGIFSubImage copy(&r.image);
    copy.SetFrameRect(0, 0, 3, 3);
    copy.Assign(&source);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.FrameWidth(), 0);
    copy.Assign(&copy);
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.IsEmpty());
}

// A header accepts another header or a bare colour table, and anything else is a conversion error.
TEST(GIFImageTest, HeaderAssignCopiesScreenAndTable) {
    TGIFImage image;
    TGIFHeader source(nullptr);
    source.ScreenDescriptor().LogicalWidth = 12;
    source.ScreenDescriptor().AspectByte = 49;
    source.GlobalColors().Append(RGBColor(5, 6, 7));
    image.DocumentHeader().Assign(&source);
    EXPECT_EQ(image.GetWidth(), 12);
    EXPECT_EQ(image.DocumentHeader().RequiredVersion(), 2);
    // The background index was left unset, and the value found is the only entry of the copied
    // table.
    EXPECT_EQ(image.BackgroundColorValue(), RGBColor(5, 6, 7));

    TGIFLocalColorMap table(nullptr);
    table.Append(RGBColor(1, 1, 1));
    // A bare table brings no screen data, so the width copied before goes back to 0 while the
    // colours are replaced.
    image.DocumentHeader().Assign(&table);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GlobalColors().ColorAt(0), RGBColor(1, 1, 1));
    EXPECT_THROW(image.DocumentHeader().Assign(&image), EConvertError);
}

// Sixteen-bit fields are stored low byte first whatever the machine's byte order: 0x0102 becomes
// 2, 1. Reading the bytes back must give an equal descriptor.
TEST(GIFImageTest, DescriptorsRoundTripTheirStoredBytes) {
    TGIFFrameDescriptor frame{0x2C, 0x0102, 0x0304, 0x0506, 0x0708, 0xA2};
    const auto bytes = frame.ToBytes();
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 10>{0x2C, 2, 1, 4, 3, 6, 5, 8, 7, 0xA2}));
    EXPECT_EQ(TGIFFrameDescriptor::FromBytes(bytes), frame);
    TGIFScreenDescriptor screen{100, 50, 0xFF, 3, 0};
    EXPECT_EQ(screen.ToBytes(), (std::array<std::uint8_t, 7>{100, 0, 50, 0, 0xFF, 3, 0}));
    EXPECT_EQ(TGIFScreenDescriptor::FromBytes(screen.ToBytes()), screen);
    TGIFTextBlock text;
    text.GridWidth = 0x1234;
    text.BackgroundIndex = 9;
    EXPECT_EQ(TGIFTextBlock::FromBytes(text.ToBytes()), text);
    EXPECT_EQ(text.ToBytes()[0], 12);
    // The grid width starts at offset 5, so the low byte of 0x1234 is found there.
    EXPECT_EQ(text.ToBytes()[5], 0x34);
}

// Extensions are looked up by label, and application extensions by their identity as well. A label
// or identity that nobody registered gives null, not a fallback class.
TEST(GIFImageTest, RegistriesMapLabelsAndIdentitiesToClasses) {
    // The registries are shared by the process; starting from the standard entries keeps
    // registrations made elsewhere out of the result.
    FreeExtensionRegistries();
    struct LabelCase {
        std::uint8_t label;
        const TGIFExtensionClass* expected;
    };
    const LabelCase labels[] = {
        {0x01, &TGIFTextExtension::StaticClass()},
        {0xF9, &TGIFGraphicControlExtension::StaticClass()},
        {0xFE, &TGIFCommentExtension::StaticClass()},
        {0xFF, &TGIFApplicationExtension::StaticClass()},
        {0x02, nullptr},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(static_cast<int>(c.label));
        EXPECT_EQ(ExtensionList().ClassOfLabel(c.label), c.expected);
    }
    EXPECT_EQ(AppExtensionList().ClassOfIdentity(MakeAppIdentity("NETSCAPE2.0")),
              &TGIFAppExtNSLoop::StaticClass());
    EXPECT_EQ(AppExtensionList().ClassOfIdentity(MakeAppIdentity("ANIMEXTS1.0")),
              &TGIFAppExtNSLoop::StaticClass());
    // The version characters are part of the match, so a different last digit finds nothing.
    EXPECT_EQ(AppExtensionList().ClassOfIdentity(MakeAppIdentity("NETSCAPE2.1")), nullptr);

    // Later registrations win; freeing the registries restores the standard ones.
    ExtensionList().Add(TGIFCommentExtension::StaticClass(), 0x01);
    EXPECT_EQ(ExtensionList().ClassOfLabel(0x01), &TGIFCommentExtension::StaticClass());
    FreeExtensionRegistries();
    EXPECT_EQ(ExtensionList().ClassOfLabel(0x01), &TGIFTextExtension::StaticClass());

    TGIFImage image;
    TGIFSubImage frame(&image);
    // Creation through the class object gives a base pointer to a full loop extension, which
    // already has its identity, its label and, through the frame, its document.
    const std::unique_ptr<TGIFExtension> loop = TGIFAppExtNSLoop::StaticClass().Create(&frame);
    EXPECT_EQ(&loop->ExtensionClass(), &TGIFAppExtNSLoop::StaticClass());
    EXPECT_EQ(static_cast<TGIFAppExtNSLoop&>(*loop).AppIdentity(), MakeAppIdentity("NETSCAPE2.0"));
    EXPECT_EQ(loop->ExtensionLabel(), 0xFF);
    EXPECT_EQ(loop->OwnerImage(), &image);
}

// Extensions point back to their frame, so a copy needs objects of its own: same types, order and
// contents, but owned by the new frame.
TEST(GIFImageTest, CopyingAFrameRecreatesItsExtensions) {
    RecordingImage r;
    TGIFSubImage& source = r.NewFrame();
    source.SetFrameRect(0, 0, 2, 1);
    source.LocalColors().Append(clBlack);
    source.LocalColors().Append(clWhite);
    auto comment = std::make_unique<TGIFCommentExtension>(&source);
    comment->CommentLines().push_back("hello");
    source.ExtensionItems().AppendItem(std::move(comment));
    auto control = std::make_unique<TGIFGraphicControlExtension>(&source);
    control->SetTransparentFlag(true);
    // Index 1 is the second of the two local colours and differs from the default 0, so a lost
    // index would show.
    control->SetTransparentIndex(1);
    source.ExtensionItems().AppendItem(std::move(control));

    // This frame refers to the document but is not added to it.
    TGIFSubImage copy(&r.image);
    copy.Assign(&source);
    ASSERT_EQ(copy.ExtensionItems().ItemCount(), 2);
    // Gives null for any other type, so this also checks that the derived class was recreated at
    // the first position.
    auto* copiedComment = dynamic_cast<TGIFCommentExtension*>(copy.ExtensionItems().ExtensionAt(0));
    ASSERT_NE(copiedComment, nullptr);
    EXPECT_EQ(copiedComment->OwnerFrame(), &copy);
    EXPECT_THAT(copiedComment->CommentLines(), testing::ElementsAre("hello"));
    ASSERT_NE(copy.ControlExtension(), nullptr);
    EXPECT_EQ(copy.ControlExtension()->OwnerFrame(), &copy);
    EXPECT_EQ(copy.ControlExtension()->TransparentIndex(), 1);
    EXPECT_TRUE(copy.HasTransparency());
    // Sharing one object would leave two frames owning it.
    EXPECT_NE(copy.ControlExtension(), source.ControlExtension());
}

// Having no pixels does not mean having nothing to copy: the copy must be without an image as well
// and still hold the one comment.
TEST(GIFImageTest, CopyingAFrameWithoutPixelsKeepsItsExtensions) {
    // A closing comment lives in a frame without an image; copying must not drop it.
    RecordingImage r;
    TGIFSubImage& source = r.NewFrame();
    auto comment = std::make_unique<TGIFCommentExtension>(&source);
    comment->CommentLines().push_back("the end");
    source.ExtensionItems().AppendItem(std::move(comment));
    TGIFSubImage copy(&r.image);
    copy.Assign(&source);
    EXPECT_TRUE(copy.IsEmpty());
    ASSERT_EQ(copy.ExtensionItems().ItemCount(), 1);
    // The cast to a reference throws std::bad_cast if the copied extension has another type, which
    // fails the test.
    EXPECT_THAT(
        dynamic_cast<TGIFCommentExtension&>(*copy.ExtensionItems().ExtensionAt(0)).CommentLines(),
        testing::ElementsAre("the end"));
}
