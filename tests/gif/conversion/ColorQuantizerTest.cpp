// Tests of the octree quantizer: leaf order along the tree paths, merging of the newest and
// deepest inner nodes first, averages, the stock frame, small palettes and large counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "gif/conversion/ColorQuantizer.h"
#include "gif/conversion/ColorReduction.h"
#include "gif/conversion/DIB.h"
#include "gif/conversion/Palettes.h"

namespace {

using Rgb = std::array<std::uint8_t, 3>;

/// A 24-bit bitmap of one row with the given colours, left to right.
std::unique_ptr<TBitmap> RowBitmap(const std::vector<Rgb>& colors) {
    auto bitmap = std::make_unique<TBitmap>(static_cast<std::int32_t>(colors.size()), 1,
                                            TPixelFormat::pf24bit);
    for (std::size_t x = 0; x < colors.size(); ++x)
        bitmap->SetPixelColor(static_cast<std::int32_t>(x), 0,
                              RGBColor(colors[x][0], colors[x][1], colors[x][2]));
    return bitmap;
}

std::vector<Rgb> Entries(const TPaletteHandle& palette) {
    std::vector<Rgb> entries;
    for (const TPaletteEntry& e : palette->Entries) {
        EXPECT_EQ(e.peFlags, 0);
        entries.push_back({e.peRed, e.peGreen, e.peBlue});
    }
    return entries;
}

TPaletteHandle Octree(const std::vector<Rgb>& colors, std::int32_t count, bool withStock = false) {
    auto bitmap = RowBitmap(colors);
    const TDIBReader reader(*bitmap, TPixelFormat::pf24bit);
    return BuildOctreePalette(reader, count, 8, withStock);
}

std::int64_t PixelsInLeaves(const TOctreeNode* node) {
    if (node == nullptr) return 0;
    if (node->LeafFlag) return node->HitCount;
    std::int64_t sum = 0;
    for (const TOctreeNode* child : node->Children) sum += PixelsInLeaves(child);
    return sum;
}

constexpr Rgb kBlack{0, 0, 0};

TEST(ColorQuantizerTest, FiveColoursComeInTreePathOrderThenBlack) {
    // Paths by child index (red bit x 4 + green bit x 2 + blue bit), most significant first:
    // (10,10,10) 0 0 0 0 7 0 7 0 | (10,10,18) 0 0 0 1 6 0 7 0 | (0,255,0) 2 ... |
    // (255,0,0) 4 ... | (128,128,128) 7 0 ...
    const std::vector<Rgb> picture = {{10, 10, 18}, {255, 0, 0}, {128, 128, 128},
                                      {10, 10, 10}, {0, 255, 0}, {255, 0, 0}};
    auto bitmap = RowBitmap(picture);
    const auto result = ReduceBitmapColors(*bitmap, TReductionMethod::OctreeAdaptive,
                                           TDitherKind::NearestColor, 8, nullptr);
    ASSERT_EQ(result->ColorTable().size(), 256U);
    const std::vector<Rgb> order = {
        {10, 10, 10}, {10, 10, 18}, {0, 255, 0}, {255, 0, 0}, {128, 128, 128}};
    for (std::size_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        const TPaletteEntry& e = result->ColorTable()[i];
        EXPECT_EQ((Rgb{e.peRed, e.peGreen, e.peBlue}), i < order.size() ? order[i] : kBlack);
    }
    const std::uint8_t* row = result->ScanLine(0);
    EXPECT_EQ(std::vector<int>(row, row + picture.size()), (std::vector<int>{1, 3, 4, 0, 2, 3}));
}

// Of two level-7 nodes that could merge, the newest goes first: C and D come after A and B,
// so C and D are averaged ((254 + 255) / 2 rounds down) while A and B stay apart.
TEST(ColorQuantizerTest, MergesTheNewestDeepestNodeFirst) {
    const Rgb a{0, 0, 0}, b{1, 1, 1}, c{254, 254, 254}, d{255, 255, 255};
    EXPECT_EQ(Entries(Octree({a, b, c, d}, 3)), (std::vector<Rgb>{a, b, {254, 254, 254}}));
    // The other way round the older pair is the newer one.
    EXPECT_EQ(Entries(Octree({c, d, a, b}, 3)), (std::vector<Rgb>{{0, 0, 0}, c, d}));
}

// Merging climbs the levels while there are too many leaves: three colours under three
// different root children leave only the root, holding their average, and one black entry.
TEST(ColorQuantizerTest, PaletteBitsOneCanLeaveASingleLeaf) {
    auto bitmap = RowBitmap({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {3, 3, 3}});
    const auto result = ReduceBitmapColors(*bitmap, TReductionMethod::OctreeAdaptive,
                                           TDitherKind::NearestColor, 1, nullptr);
    const auto& table = result->ColorTable();
    ASSERT_EQ(table.size(), 256U);
    // The root took the fourth pixel too: (0 + 255 + 0 + 3) / 4, (0 + 0 + 255 + 3) / 4, 3 / 4.
    EXPECT_EQ(table[0], (TPaletteEntry{64, 64, 0, 0}));
    for (std::size_t i = 1; i < 256; ++i) EXPECT_EQ(table[i], (TPaletteEntry{0, 0, 0, 0})) << i;

    TColorQuantizer quantizer(2, 8);
    TDIBReader reader(*bitmap, TPixelFormat::pf24bit);
    quantizer.AddBitmap(reader);
    EXPECT_EQ(quantizer.LeafTotal(), 1);
    ASSERT_NE(quantizer.Root(), nullptr);
    EXPECT_TRUE(quantizer.Root()->LeafFlag);
    EXPECT_EQ(quantizer.Root()->HitCount, 4);
}

TEST(ColorQuantizerTest, PaletteBitsFourGivesSixteenEntriesThenZeros) {
    std::vector<Rgb> picture;
    for (int i = 0; i < 100; ++i)
        picture.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11),
                           static_cast<std::uint8_t>(255 - i)});
    auto bitmap = RowBitmap(picture);
    const auto result = ReduceBitmapColors(*bitmap, TReductionMethod::OctreeAdaptive,
                                           TDitherKind::NearestColor, 4, nullptr);
    const auto& table = result->ColorTable();
    ASSERT_EQ(table.size(), 256U);
    std::set<std::array<int, 3>> distinct;
    for (std::size_t i = 0; i < 16; ++i)
        distinct.insert({table[i].peRed, table[i].peGreen, table[i].peBlue});
    EXPECT_GT(distinct.size(), 8U);
    for (std::size_t i = 16; i < 256; ++i) EXPECT_EQ(table[i], (TPaletteEntry{0, 0, 0, 0})) << i;
    const std::uint8_t* row = result->ScanLine(0);
    for (std::size_t x = 0; x < picture.size(); ++x) EXPECT_LT(row[x], 16) << x;
}

// 256 distinct colours fill the tree without a merge; the 257th leaf is merged away at once.
TEST(ColorQuantizerTest, MergesAsSoonAsOneLeafTooMany) {
    std::vector<Rgb> colors;
    for (int i = 0; i < 300; ++i)
        colors.push_back({static_cast<std::uint8_t>(i % 7 * 40),
                          static_cast<std::uint8_t>(i / 7 * 6), static_cast<std::uint8_t>(i * 13)});
    TColorQuantizer quantizer(256, 8);
    for (std::size_t i = 0; i < 256; ++i)
        quantizer.InsertColor(colors[i][0], colors[i][1], colors[i][2]);
    EXPECT_EQ(quantizer.LeafTotal(), 256);

    auto bitmap = RowBitmap(std::vector<Rgb>(colors.begin(), colors.begin() + 257));
    TColorQuantizer merging(256, 8);
    merging.AddBitmap(TDIBReader(*bitmap, TPixelFormat::pf24bit));
    EXPECT_LE(merging.LeafTotal(), 256);
    EXPECT_EQ(PixelsInLeaves(merging.Root()), 257);

    auto all = RowBitmap(colors);
    TColorQuantizer full(256, 8);
    full.AddBitmap(TDIBReader(*all, TPixelFormat::pf24bit));
    EXPECT_LE(full.LeafTotal(), 256);
    EXPECT_EQ(PixelsInLeaves(full.Root()), 300);
    std::array<TRGBQuad, 256> quads{};
    EXPECT_EQ(full.ExtractTable(quads), full.LeafTotal());
    // Every entry is an average of picture colours, so it lies within their range.
    for (std::int32_t i = 0; i < full.LeafTotal(); ++i) {
        const TRGBQuad& q = quads[static_cast<std::size_t>(i)];
        EXPECT_LE(q.rgbRed, 240);
        EXPECT_EQ(q.rgbReserved, 0);
    }
}

TEST(ColorQuantizerTest, ExtractTableWritesBlueGreenRedQuadsWithAverages) {
    TColorQuantizer quantizer(8, 8);
    quantizer.InsertColor(10, 20, 30);
    quantizer.InsertColor(10, 20, 30);
    quantizer.InsertColor(200, 100, 50);
    std::array<TRGBQuad, 256> quads{};
    ASSERT_EQ(quantizer.ExtractTable(quads), 2);
    EXPECT_EQ(quads[0].rgbRed, 10);
    EXPECT_EQ(quads[0].rgbGreen, 20);
    EXPECT_EQ(quads[0].rgbBlue, 30);
    EXPECT_EQ(quads[1].rgbRed, 200);
    EXPECT_EQ(quads[1].rgbBlue, 50);
    EXPECT_EQ(quads[2].rgbRed, 0);
}

TEST(ColorQuantizerTest, WithStockColoursFramesTheOctreeColours) {
    const std::vector<Rgb> picture = {{12, 34, 56}, {200, 100, 0}, {12, 34, 56}};
    auto bitmap = RowBitmap(picture);
    const auto result = ReduceBitmapColors(*bitmap, TReductionMethod::OctreeWithStock,
                                           TDitherKind::NearestColor, 2, nullptr);
    const auto& table = result->ColorTable();
    ASSERT_EQ(table.size(), 256U);
    const TPaletteHandle stock = MakeStockColorPalette();
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(table[i], stock->Entries[i]) << i;
    EXPECT_EQ(table[10], (TPaletteEntry{12, 34, 56, 0}));
    EXPECT_EQ(table[11], (TPaletteEntry{200, 100, 0, 0}));
    for (std::size_t i = 12; i < 246; ++i) EXPECT_EQ(table[i], (TPaletteEntry{0, 0, 0, 0})) << i;
    for (std::size_t i = 246; i < 256; ++i) EXPECT_EQ(table[i], stock->Entries[i - 236]) << i;
    const std::uint8_t* row = result->ScanLine(0);
    EXPECT_EQ(std::vector<int>(row, row + 3), (std::vector<int>{10, 11, 10}));

    // Built directly: the same 256 entries, 236 of them from an octree of 236 leaves.
    const TPaletteHandle direct = BuildOctreePaletteFromBitmap(*bitmap, 256, 8, true);
    ASSERT_EQ(direct->Count(), 256U);
    EXPECT_TRUE(std::equal(direct->Entries.begin(), direct->Entries.end(), table.begin()));
}

TEST(ColorQuantizerTest, FromBitmapConvertsTheBitmapTo24Bits) {
    TBitmap bitmap(2, 1, TPixelFormat::pf16bit);
    bitmap.SetPixelColor(0, 0, RGBColor(255, 0, 0));
    bitmap.SetPixelColor(1, 0, RGBColor(0, 0, 255));
    const TPaletteHandle palette = BuildOctreePaletteFromBitmap(bitmap, 4, 8, false);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Entries(palette), (std::vector<Rgb>{{0, 0, 255}, {255, 0, 0}, kBlack, kBlack}));
}

// 9 million pixels of one colour: 255 x 9e6 is beyond 32 bits, the leaf keeps the colour.
TEST(ColorQuantizerTest, OneColourOverNineMillionPixelsStaysExact) {
    constexpr std::int32_t kSide = 3000;
    TBitmap bitmap(kSide, kSide, TPixelFormat::pf24bit);
    for (std::int32_t y = 0; y < kSide; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (std::int32_t x = 0; x < kSide; ++x) {
            row[3 * x] = 253;  // blue, green, red
            row[3 * x + 1] = 254;
            row[3 * x + 2] = 255;
        }
    }
    const TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    const TPaletteHandle palette = BuildOctreePalette(reader, 256, 8, false);
    ASSERT_EQ(palette->Count(), 256U);
    EXPECT_EQ(palette->Entries[0], (TPaletteEntry{255, 254, 253, 0}));
}

}  // namespace
