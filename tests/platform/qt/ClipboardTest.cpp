// Tests of the clipboards: pictures as images at their own size, and named data formats.
#include <gtest/gtest.h>

#include "platform/graphics/Bitmap.h"
#include "platform/os/Clipboard.h"
#include "platform/qt/QtClipboard.h"

namespace {

std::unique_ptr<TBitmap> MakeBitmap(int width, int height, TPixelFormat format) {
    auto bitmap = std::make_unique<TBitmap>(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixelColor(x, y,
                                  RGBColor(static_cast<std::uint8_t>(x * 20),
                                           static_cast<std::uint8_t>(y * 30), 128));
    return bitmap;
}

template <class Clipboard>
class ClipboardTest : public testing::Test {
  protected:
    Clipboard FClipboard;
};

using Clipboards = testing::Types<TMemoryClipboard, TQtClipboard>;
TYPED_TEST_SUITE(ClipboardTest, Clipboards);

TYPED_TEST(ClipboardTest, BitmapComesBackAtItsOwnSize) {
    for (TPixelFormat format :
         {TPixelFormat::pf8bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        const std::unique_ptr<TBitmap> bitmap = MakeBitmap(7, 5, format);
        this->FClipboard.Assign(*bitmap);
        EXPECT_TRUE(this->FClipboard.HasFormat(CF_BITMAP));
        std::unique_ptr<TBitmap> back = this->FClipboard.GetBitmap();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Width(), 7);
        EXPECT_EQ(back->Height(), 5);
        EXPECT_EQ(back->GetPixelColor(3, 2), bitmap->GetPixelColor(3, 2));
    }
}

TYPED_TEST(ClipboardTest, NamedFormatsCarryBytes) {
    const TClipboardFormat gif = this->FClipboard.RegisterFormat("GIF Image");
    EXPECT_EQ(this->FClipboard.RegisterFormat("GIF Image"), gif);
    EXPECT_GE(gif, kFirstRegisteredClipboardFormat);
    this->FClipboard.SetData(gif, {'G', 'I', 'F', '8', '9', 'a'});
    EXPECT_TRUE(this->FClipboard.HasFormat(gif));
    EXPECT_FALSE(this->FClipboard.HasFormat(CF_BITMAP));
    EXPECT_EQ(this->FClipboard.GetData(gif),
              (std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a'}));
    this->FClipboard.Clear();
    EXPECT_FALSE(this->FClipboard.HasFormat(gif));
    EXPECT_EQ(this->FClipboard.GetBitmap(), nullptr);
}

}  // namespace

namespace {

TYPED_TEST(ClipboardTest, AnOpenSessionOffersSeveralFormats) {
    TClipboard& clipboard = this->FClipboard;
    const TClipboardFormat gif = clipboard.RegisterFormat("GIF Image");
    const TClipboardFormat other = clipboard.RegisterFormat("Other");
    EXPECT_EQ(RegisterClipboardFormat("GIF Image"), gif);
    clipboard.SetData(other, {1});
    clipboard.Open();
    EXPECT_EQ(TClipboard::Opened(), &clipboard);
    clipboard.SetData(gif, {'G'});  // the session's first Set empties the clipboard
    const std::unique_ptr<TBitmap> bitmap = MakeBitmap(2, 2, TPixelFormat::pf24bit);
    clipboard.SetBitmap(*bitmap);  // later ones add
    clipboard.Close();
    EXPECT_EQ(TClipboard::Opened(), nullptr);
    EXPECT_TRUE(clipboard.HasFormat(gif));
    EXPECT_TRUE(clipboard.HasFormat(CF_BITMAP));
    EXPECT_FALSE(clipboard.HasFormat(other));
    EXPECT_EQ(clipboard.GetData(gif), std::vector<std::uint8_t>{'G'});
    // Outside a session each Set replaces everything again.
    clipboard.SetData(other, {2});
    EXPECT_FALSE(clipboard.HasFormat(gif));
    EXPECT_FALSE(clipboard.HasFormat(CF_BITMAP));
}

}  // namespace
