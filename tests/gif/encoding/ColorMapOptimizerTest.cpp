// The colour table optimizer: one sorted global table of the used colours, pixels rewritten.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gif/encoding/ColorMapOptimizer.h"
#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "tests/support/DocumentBuilder.h"
#include "tests/support/GiflibOracle.h"

namespace {

using namespace testdoc;

std::uint32_t Key(const TGIFColor& c) { return c.Red + 256u * c.Green + 65536u * c.Blue; }

// The colour every pixel of a frame shows through its active table.
std::vector<std::uint32_t> PixelColors(TGIFSubImage& frame) {
    TGIFColorMap& table = frame.ActiveColors();
    std::vector<std::uint32_t> colors;
    for (std::int32_t i = 0; i < frame.PixelBytes(); ++i)
        colors.push_back(Key(table.Entries()[frame.PixelIndices()[i]]));
    return colors;
}

std::vector<std::string> Warnings(TGIFImage& image, std::vector<std::string>& sink) {
    image.SetWarningHandler(
        [&sink](TObject*, int, const std::string& message) { sink.push_back(message); });
    return sink;
}

TEST(ColorMapOptimizerTest, TileKeepsTheFortyUsedColorsByUse) {
    TGIFImage image;
    // 40 colours used (colour k at index 6k+1, used k+1 times), among 256 entries.
    Bytes pixels;
    for (int k = 0; k < 40; ++k)
        pixels.insert(pixels.end(), static_cast<std::size_t>(k + 1),
                      static_cast<std::uint8_t>(6 * k + 1));
    std::mt19937 random(4);
    std::shuffle(pixels.begin(), pixels.end(), random);
    const int width = 41, height = 20;  // 820 = 1 + 2 + ... + 40
    TGIFSubImage& frame = AddFrame(image, 0, 0, width, height, pixels);
    SetTable(frame.LocalColors(), Colors(256), false);
    const std::vector<std::uint32_t> before = PixelColors(frame);
    std::vector<std::string> warnings;
    Warnings(image, warnings);

    image.CompactColorMaps();

    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(frame.LocalColors().EntryCount(), 0);
    const TGIFGlobalColorMap& global = image.GlobalColors();
    ASSERT_EQ(global.EntryCount(), 40);
    EXPECT_TRUE(global.SortedByUse());
    const auto all = Colors(256);
    for (int k = 0; k < 40; ++k)  // most used first: colour 39 (40 uses) down to colour 0
        EXPECT_EQ(global.Entries()[k], all[static_cast<std::size_t>(6 * (39 - k) + 1)]) << k;
    EXPECT_EQ(PixelColors(frame), before);

    const Bytes written = Save(image);
    EXPECT_EQ(written[10], 0xDD);
    EXPECT_EQ(written[13 + 64 * 3], 0x2C);  // 64 table entries, then the image descriptor
    const oracle::DecodedGif decoded = oracle::GiflibDecode(written);
    EXPECT_EQ(decoded.GlobalColors.size(), 64u);
    EXPECT_TRUE(decoded.GlobalSorted);
}

TEST(ColorMapOptimizerTest, MergesAColorListedTwice) {
    TGIFImage image;
    TGIFSubImage& frame = AddFrame(image, 0, 0, 6, 1, {0, 1, 1, 2, 2, 2});
    SetTable(frame.LocalColors(), {{9, 9, 9}, {50, 60, 70}, {9, 9, 9}}, false);
    image.CompactColorMaps();
    const TGIFGlobalColorMap& global = image.GlobalColors();
    ASSERT_EQ(global.EntryCount(), 2);
    // Indices 0 and 2 are one colour used 4 times; it comes first.
    EXPECT_EQ(global.Entries()[0], (TGIFColor{9, 9, 9}));
    EXPECT_EQ(global.Entries()[1], (TGIFColor{50, 60, 70}));
    EXPECT_EQ(Bytes(frame.PixelIndices(), frame.PixelIndices() + 6), (Bytes{0, 1, 1, 0, 0, 0}));
}

TEST(ColorMapOptimizerTest, TwoFramesShareOneTable) {
    TGIFImage image;
    TGIFSubImage& a = AddFrame(image, 0, 0, 4, 1, {0, 1, 2, 2});
    SetTable(a.LocalColors(), {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, false);
    TGIFSubImage& b = AddFrame(image, 0, 0, 4, 1, {0, 0, 1, 2});
    SetTable(b.LocalColors(), {{3, 3, 3}, {4, 4, 4}, {1, 1, 1}}, false);
    const auto beforeA = PixelColors(a);
    const auto beforeB = PixelColors(b);
    image.CompactColorMaps();
    const TGIFGlobalColorMap& global = image.GlobalColors();
    ASSERT_EQ(global.EntryCount(), 4);
    // (3,3,3) is used 4 times, (1,1,1) twice, (2,2,2) and (4,4,4) once.
    EXPECT_EQ(global.Entries()[0], (TGIFColor{3, 3, 3}));
    EXPECT_EQ(global.Entries()[1], (TGIFColor{1, 1, 1}));
    EXPECT_EQ(PixelColors(a), beforeA);
    EXPECT_EQ(PixelColors(b), beforeB);
    EXPECT_EQ(a.LocalColors().EntryCount() + b.LocalColors().EntryCount(), 0);
}

TEST(ColorMapOptimizerTest, ThreeHundredColorsKeepTheMostUsed) {
    // Frame a: 200 colours, colour i used 400 + i times; frame b: 100 other colours, colour j
    // used j + 1 times. The 256 kept ones are all of a and the 56 most used of b.
    TGIFImage image;
    std::vector<TGIFColor> colorsA, colorsB;
    Bytes pixelsA, pixelsB;
    for (int i = 0; i < 200; ++i) {
        colorsA.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2), 1});
        pixelsA.insert(pixelsA.end(), static_cast<std::size_t>(400 + i),
                       static_cast<std::uint8_t>(i));
    }
    for (int j = 0; j < 100; ++j) {
        colorsB.push_back(
            {static_cast<std::uint8_t>(j), 7, static_cast<std::uint8_t>(200 + j / 2)});
        pixelsB.insert(pixelsB.end(), static_cast<std::size_t>(j + 1),
                       static_cast<std::uint8_t>(j));
    }
    ASSERT_EQ(pixelsA.size(), 999u * 100u);
    TGIFSubImage& a = AddFrame(image, 0, 0, 999, 100, pixelsA);
    SetTable(a.LocalColors(), colorsA, false);
    TGIFSubImage& b = AddFrame(image, 0, 0, static_cast<int>(pixelsB.size()), 1, pixelsB);
    SetTable(b.LocalColors(), colorsB, false);

    image.CompactColorMaps();
    const TGIFGlobalColorMap& global = image.GlobalColors();
    ASSERT_EQ(global.EntryCount(), 256);
    for (int k = 0; k < 200; ++k)
        EXPECT_EQ(global.Entries()[k], colorsA[static_cast<std::size_t>(199 - k)]);
    for (int k = 200; k < 256; ++k)
        EXPECT_EQ(global.Entries()[k], colorsB[static_cast<std::size_t>(99 - (k - 200))]);

    // The 44 least used colours of b take the kept colour with the nearest component sum,
    // the first such one in the table's order.
    auto sum = [](const TGIFColor& c) { return c.Red + c.Green + c.Blue; };
    std::size_t offset = 0;
    for (int j = 0; j < 100; ++j) {
        const std::uint8_t written = b.PixelIndices()[offset];
        offset += static_cast<std::size_t>(j + 1);
        if (j >= 44) {
            EXPECT_EQ(global.Entries()[written], colorsB[static_cast<std::size_t>(j)]) << j;
            continue;
        }
        int best = 0, bestDistance = 765;
        for (int k = 0; k < 256; ++k) {
            const int d =
                std::abs(sum(global.Entries()[k]) - sum(colorsB[static_cast<std::size_t>(j)]));
            if (d < bestDistance) best = k, bestDistance = d;
        }
        EXPECT_EQ(written, best) << j;
    }
}

TEST(ColorMapOptimizerTest, UsedTransparencyTakesTheLastSlot) {
    TGIFImage image;
    // 256 colours, every one used; index 3 is transparent.
    Bytes pixels(256 * 2);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 256);
    pixels[0] = 3;  // index 3 used three times, index 0 once
    TGIFSubImage& frame = AddFrame(image, 0, 0, 512, 1, pixels);
    SetTable(frame.LocalColors(), Colors(256), false);
    AddTransparency(frame, 3);
    image.CompactColorMaps();

    const TGIFGlobalColorMap& global = image.GlobalColors();
    ASSERT_EQ(global.EntryCount(), 256);
    EXPECT_EQ(global.Entries()[255], (TGIFColor{0, 0, 0}));
    ASSERT_NE(frame.ControlExtension(), nullptr);
    EXPECT_TRUE(frame.HasTransparency());
    EXPECT_EQ(frame.ControlExtension()->TransparentIndex(), 255);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] == 3) {
            EXPECT_EQ(frame.PixelIndices()[i], 255) << i;
        }
    }
    // The 255 real colours fit below the slot; no other pixel names it.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != 3) {
            EXPECT_LT(frame.PixelIndices()[i], 255) << i;
        }
    }
}

TEST(ColorMapOptimizerTest, UnusedTransparencyIsSwitchedOff) {
    TGIFImage image;
    Bytes pixels(256);
    for (std::size_t i = 0; i < 256; ++i) pixels[i] = static_cast<std::uint8_t>(i == 3 ? 4 : i);
    pixels.push_back(3);  // the transparent index appears only in a second frame's table
    TGIFSubImage& frame =
        AddFrame(image, 0, 0, 256, 1, Bytes(pixels.begin(), pixels.begin() + 256));
    SetTable(frame.LocalColors(), Colors(256), false);
    AddTransparency(frame, 3);
    TGIFSubImage& other = AddFrame(image, 0, 0, 1, 1, {0});
    SetTable(other.LocalColors(), {{3, 252, 21}}, false);  // Colors(256)[3]: counted once
    image.CompactColorMaps();
    EXPECT_FALSE(frame.HasTransparency());
    EXPECT_FALSE(frame.ControlExtension()->TransparentFlag());
    EXPECT_EQ(frame.ControlExtension()->TransparentIndex(), 0);
    // No frame keeps transparency, so all 256 distinct colours fit and no black slot is added.
    EXPECT_EQ(image.GlobalColors().EntryCount(), 256);
}

TEST(ColorMapOptimizerTest, OutOfRangePixelWarnsOnceAndTakesColorZero) {
    TGIFImage image;
    TGIFSubImage& frame = AddFrame(image, 0, 0, 4, 1, {1, 9, 1, 2});
    SetTable(frame.LocalColors(), {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}}, false);
    std::vector<std::string> warnings;
    Warnings(image, warnings);
    image.CompactColorMaps();
    EXPECT_EQ(warnings, std::vector<std::string>{"Color not in color table"});
    const TGIFGlobalColorMap& global = image.GlobalColors();
    ASSERT_EQ(global.EntryCount(), 3);
    EXPECT_EQ(global.Entries()[frame.PixelIndices()[1]], (TGIFColor{10, 0, 0}));
}

TEST(ColorMapOptimizerTest, SingleColorDocument) {
    TGIFImage image;
    TGIFSubImage& frame = AddFrame(image, 0, 0, 5, 5, Bytes(25, 2));
    SetTable(frame.LocalColors(), Colors(3), false);
    image.CompactColorMaps();
    ASSERT_EQ(image.GlobalColors().EntryCount(), 1);
    EXPECT_EQ(image.GlobalColors().Entries()[0], Colors(3)[2]);
    const Bytes written = Save(image);
    EXPECT_EQ(std::string(written.begin() + 3, written.begin() + 6), "87a");
    EXPECT_EQ(written[10], 0x88);
}

TEST(ColorMapOptimizerTest, GlobalTableFramesAndEmptyFrames) {
    // A frame on the global table, an empty frame with a local table: the global table is
    // recounted, the empty frame's table emptied.
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(10), false);
    TGIFSubImage& used = AddFrame(image, 0, 0, 3, 1, {7, 7, 5});
    auto empty = std::make_unique<TGIFSubImage>(&image);
    SetTable(empty->LocalColors(), Colors(4), false);
    TGIFSubImage& emptyRef = *empty;
    image.AddFrame(std::move(empty));
    image.CompactColorMaps();
    EXPECT_EQ(emptyRef.LocalColors().EntryCount(), 0);
    ASSERT_EQ(image.GlobalColors().EntryCount(), 2);
    EXPECT_EQ(image.GlobalColors().Entries()[0], Colors(10)[7]);
    EXPECT_EQ(Bytes(used.PixelIndices(), used.PixelIndices() + 3), (Bytes{0, 0, 1}));
}

TEST(ColorMapOptimizerTest, DocumentWithoutFramesEndsWithEmptyTable) {
    TGIFImage image;
    SetTable(image.GlobalColors(), Colors(5), false);
    image.CompactColorMaps();
    EXPECT_EQ(image.GlobalColors().EntryCount(), 0);
    EXPECT_TRUE(image.GlobalColors().SortedByUse());
}

}  // namespace
