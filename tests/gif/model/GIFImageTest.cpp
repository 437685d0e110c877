// Tests of the document: a new document, frames on the logical screen, palettes, copying.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gif/GIFImage.h"
#include "tests/support/ExpectThrowMsg.h"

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
}
