// Tests of the registration and the clipboard: "GIF" in any case, the nesting start-up, and
// documents copied and pasted as GIF bytes or bitmaps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gif/display/GIFRegistration.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSettings.h"
#include "gif/model/GIFSubImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/os/Clipboard.h"
#include "platform/os/Screen.h"
#include "tests/gif/display/DisplayTestSupport.h"
#include "tests/support/ExpectThrowMsg.h"
#include "tests/support/TempDir.h"

namespace {

using display::MakeAnimation;

// Registration lasts as long as the codec scope. Lookups are compared by address, so they must
// return the one GIF class object.
TEST(GIFRegistrationTest, GifInAnyCasePicksTheGIFClass) {
    const TGIFCodecScope codec;
    for (const char* extension : {"GIF", ".GIF", ".gif", "gif", ".Gif"}) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(TPicture::FindFileFormat(extension), &GIFImageClass());
    }
    EXPECT_EQ(TPicture::GraphicExtension(GIFImageClass()), "gif");
    EXPECT_EQ(TPicture::FindClipboardFormat(GifClipboardFormat()), &GIFImageClass());
    EXPECT_EQ(ClipboardFormatName(GifClipboardFormat()), "GIF Image");
    // Extension and description must match in the same entry, wherever it stands in the list.
    bool described = false;
    for (const TFileFormat& format : TPicture::FileFormats())
        described = described || (format.Extension == "gif" && format.Description == "GIF Image");
    EXPECT_TRUE(described);

    TempDir dir;
    const auto image = MakeAnimation(2, 1, {{0, 0, 2, 1, 3}});
    // The upper-case name takes the lookup through a real file load, and the cast below proves
    // which class was created.
    image->SaveToFile(dir.File("PICTURE.GIF"));
    TPicture picture;
    picture.LoadFromFile(dir.File("PICTURE.GIF"));
    EXPECT_NE(dynamic_cast<TGIFImage*>(picture.Graphic()), nullptr);
}

TEST(GIFRegistrationTest, OnlyTheLastOfNestedShutdownsUnregisters) {
    {
        // The inner scope ends on its own line while the outer one lives, so the format must
        // survive it. The final lookup expects nothing, which holds only if no other scope is
        // alive.
        const TGIFCodecScope outer;
        { const TGIFCodecScope inner; }
        EXPECT_EQ(TPicture::FindFileFormat("gif"), &GIFImageClass());
    }
    EXPECT_EQ(TPicture::FindFileFormat("gif"), nullptr);
}

TEST(GIFRegistrationTest, PaletteDisplayFollowsTheScreenDepth) {
    for (const int bits : {8, 4, 16, 32}) {
        SCOPED_TRACE(bits);
        // The query is installed before the scope starts, and bits is captured by value because
        // the query outlives the loop pass. Depths 8 and 4 expect true, 16 and 32 false.
        SetScreenDepthQuery([bits] { return TScreenDepth{bits, 1}; });
        const TGIFCodecScope codec;
        EXPECT_EQ(PaletteDisplay(), bits <= 8);
    }
    // Drops the last query so that it does not carry over into other tests; without one the
    // display must not count as a palette display.
    SetScreenDepthQuery(nullptr);
    const TGIFCodecScope codec;
    EXPECT_FALSE(PaletteDisplay());
}

// Members are destroyed in reverse order, so the codec is registered before the clipboard exists
// and until after it is gone.
class DocumentClipboardTest : public testing::Test {
  protected:
    TGIFCodecScope FCodec;
    TMemoryClipboard FClipboard;
};

TEST_F(DocumentClipboardTest, CopyAndPasteCarryTheExactFileBytes) {
    // The second frame covers columns 1 and 2 of row 0 with index 4, which is also its transparent
    // index. The loop count of 5 sits on the first frame.
    const auto image = MakeAnimation(3, 2, {{0, 0, 3, 2, 1}, {1, 0, 2, 1, 4, 2, 7, 4}}, 5);
    const std::vector<std::uint8_t> file = testdoc::Save(*image);
    FClipboard.Assign(*image);
    EXPECT_EQ(FClipboard.GetData(GifClipboardFormat()), file);
    // The bitmap form is the rendered logical screen.
    ASSERT_TRUE(FClipboard.HasFormat(CF_BITMAP));
    const std::unique_ptr<TBitmap> bitmap = FClipboard.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 3);
    // Row 1 lies outside the second frame, so the first frame's index 1 shows: (1, 254, 7).
    EXPECT_EQ(bitmap->GetPixelColor(2, 1), display::IndexColor(1));

    TGIFImage pasted;
    // With no bytes passed, the paste takes them from the clipboard, which has to be open for
    // that.
    FClipboard.Open();
    pasted.LoadFromClipboardFormat(GifClipboardFormat(), {}, nullptr);
    FClipboard.Close();
    EXPECT_EQ(testdoc::Save(pasted), file);
    // The bytes handed over directly read the same.
    TGIFImage direct;
    // Here the clipboard is closed again, so the passed bytes alone must be enough.
    direct.LoadFromClipboardFormat(GifClipboardFormat(), file, nullptr);
    EXPECT_EQ(direct.Frames().ItemCount(), 2);
}

TEST_F(DocumentClipboardTest, PasteFromABitmapMakesOneFrame) {
    TBitmap bitmap(3, 2, TPixelFormat::pf24bit);
    bitmap.SetPixelColor(1, 1, RGBColor(0, 51, 255));
    FClipboard.SetBitmap(bitmap);
    TGIFImage pasted;
    FClipboard.Open();
    pasted.LoadFromClipboardFormat(CF_BITMAP, {}, nullptr);
    // Only a bitmap was stored, so asking for GIF fails. The checks below run after this failure
    // and so also show that the pasted frame survived it.
    EXPECT_THROW_MSG(pasted.LoadFromClipboardFormat(GifClipboardFormat(), {}, nullptr),
                     GIFException, "Format der Zwischenablage wird nicht unterstützt");
    FClipboard.Close();
    ASSERT_EQ(pasted.Frames().ItemCount(), 1);
    EXPECT_EQ(pasted.GetWidth(), 3);
    EXPECT_EQ(pasted.GetHeight(), 2);
    TGIFSubImage& frame = *pasted.Frames().FrameAt(0);
    // The colour is looked up through the frame's active table, because the index given to it is
    // not fixed by the test.
    const TGIFColor& color = frame.ActiveColors().Entries()[frame.PixelAt(1, 1)];
    EXPECT_EQ(color.Blue, 255);
    EXPECT_EQ(color.Green, 51);
    // Without an open clipboard and without data there is nothing to paste.
    EXPECT_THROW_MSG(pasted.LoadFromClipboardFormat(CF_BITMAP, {}, nullptr), GIFException,
                     "Format der Zwischenablage wird nicht unterstützt");
    // Bytes are supplied this time, so the refusal comes from the format.
    EXPECT_THROW_MSG(pasted.LoadFromClipboardFormat(CF_BITMAP + 100, {1, 2}, nullptr), GIFException,
                     "Format der Zwischenablage wird nicht unterstützt");
}

TEST_F(DocumentClipboardTest, AnEmptyDocumentPutsNothing) {
    TGIFImage empty;
    FClipboard.Assign(empty);
    EXPECT_FALSE(FClipboard.HasFormat(GifClipboardFormat()));
    EXPECT_FALSE(FClipboard.HasFormat(CF_BITMAP));
    TClipboardFormat format = 0;
    // The 9 and the zero format are markers: the call must leave both untouched. It also must not
    // throw, although the clipboard was not opened here.
    std::vector<std::uint8_t> data{9};
    TPaletteHandle palette;
    empty.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, 0u);
    EXPECT_EQ(data, std::vector<std::uint8_t>{9});
}

// The same call as for the empty document, but with a frame to store, so the closed clipboard now
// matters and the call throws.
TEST_F(DocumentClipboardTest, StoringNeedsAnOpenClipboard) {
    const auto image = MakeAnimation(2, 1, {{0, 0, 2, 1, 3}});
    TClipboardFormat format = 0;
    std::vector<std::uint8_t> data;
    TPaletteHandle palette;
    EXPECT_THROW_MSG(image->SaveToClipboardFormat(format, data, palette), GIFException,
                     "Failed to store GIF on clipboard");
}

}  // namespace
