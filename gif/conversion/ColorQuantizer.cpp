// The colour octree: insertion, merging through the per-level reducible lists, extraction.
#include "gif/conversion/ColorQuantizer.h"

#include <algorithm>
#include <cassert>

#include "gif/conversion/Palettes.h"

namespace {

// Builds a palette of limited size from 24-bit pixels by growing a colour octree and folding its
// deepest nodes whenever it has too many leaves. BuildOctreePalette drives it: AddBitmap inserts
// each pixel and merges at once, then ExtractTable turns every leaf into the average of its
// pixels. Nodes live in blocks and are recycled through a free list, which uses the same link
// field as the per-level reducible lists, so a node may be on only one of them at a time.
constexpr std::size_t kBlockNodes = 512;
constexpr std::int32_t kStockColors = 20;
constexpr std::int32_t kStockFrame = 10;  // stock colours before and after the octree's
constexpr std::int32_t kOctreeColorsWithStock = 256 - 2 * kStockFrame;

/// The child of a node at level for a colour: bit 7 - level of each channel.
unsigned ChildIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                    std::int32_t level) noexcept {
    // Level 0 takes the top bit. For red 200, green 100, blue 50 the bits are 1, 0, 0 at level 0
    // (child 4) and 1, 1, 0 at level 1 (child 6).
    const int shift = 7 - level;
    return ((static_cast<unsigned>(red) >> shift & 1U) << 2) |
           ((static_cast<unsigned>(green) >> shift & 1U) << 1) |
           (static_cast<unsigned>(blue) >> shift & 1U);
}

void ExtractLeaves(const TOctreeNode& node,
                   std::span<TRGBQuad, TColorQuantizer::kTableEntries> quads,
                   std::int32_t& leaves) {
    if (node.LeafFlag) {
        // Leaves beyond the table are still counted, so the total can exceed the number of entries
        // written.
        const auto at = static_cast<std::size_t>(leaves++);
        if (at >= quads.size()) return;
        TRGBQuad quad{};
        if (node.HitCount > 0) {
            quad.rgbRed = static_cast<std::uint8_t>(node.RedTotal / node.HitCount);
            quad.rgbGreen = static_cast<std::uint8_t>(node.GreenTotal / node.HitCount);
            quad.rgbBlue = static_cast<std::uint8_t>(node.BlueTotal / node.HitCount);
        }
        quads[at] = quad;
        return;
    }
    for (const TOctreeNode* child : node.Children)
        if (child != nullptr) ExtractLeaves(*child, quads, leaves);
}

}  // namespace

TColorQuantizer::TColorQuantizer(std::int32_t maxLeaves, std::int32_t depthBits)
    : FMaxLeaves(maxLeaves), FDepthBits(std::clamp(depthBits, 0, kLevels)) {}

TColorQuantizer::~TColorQuantizer() = default;

TOctreeNode* TColorQuantizer::NewNode(std::int32_t level) {
    TOctreeNode* node = FFreeNodes;
    if (node != nullptr) {
        // The link must be read before the reset below wipes it.
        FFreeNodes = node->NextReducible;
        *node = TOctreeNode{};
    } else {
        if (FBlocks.empty() || FBlockUsed == kBlockNodes) {
            FBlocks.push_back(std::make_unique<TOctreeNode[]>(kBlockNodes));
            FBlockUsed = 0;
        }
        // Each block is its own allocation, so growing FBlocks leaves existing node pointers
        // valid.
        node = &FBlocks.back()[FBlockUsed++];
    }
    // Nodes at full depth are leaves and stay off the reducible lists; the others go to the head
    // of their level's list.
    if (level == FDepthBits) {
        node->LeafFlag = true;
        ++FLeafTotal;
    } else {
        auto& list = FReducibleLists[static_cast<std::size_t>(level)];
        node->NextReducible = list;
        list = node;
    }
    return node;
}

void TColorQuantizer::FreeNode(TOctreeNode* node) noexcept {
    // The contents stay stale until NewNode resets the node on reuse.
    node->NextReducible = FFreeNodes;
    FFreeNodes = node;
}

void TColorQuantizer::InsertColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // The first levels are the same few nodes for every pixel: a table keyed by the top bits
    // of the colour holds the node at kShortcutLevel on its path, once that node exists.
    const std::size_t prefix = (std::size_t{red} >> (8 - kShortcutLevel) << (2 * kShortcutLevel)) |
                               (std::size_t{green} >> (8 - kShortcutLevel) << kShortcutLevel) |
                               (std::size_t{blue} >> (8 - kShortcutLevel));
    // A hit skips the walk from the root; a node merged at this level stays valid here and takes
    // the pixel as a leaf.
    TOctreeNode* node = FShortcuts[prefix];
    std::int32_t level = kShortcutLevel;
    if (node == nullptr) {
        if (FRoot == nullptr) FRoot = NewNode(0);
        node = FRoot;
        level = 0;
    }
    // A merged node above the deepest level is a leaf too and takes the pixel.
    while (!node->LeafFlag) {
        TOctreeNode*& child = node->Children[ChildIndex(red, green, blue, level)];
        ++level;
        if (child == nullptr) child = NewNode(level);
        node = child;
        if (level == kShortcutLevel) FShortcuts[prefix] = node;
    }
    ++node->HitCount;
    node->RedTotal += red;
    node->GreenTotal += green;
    node->BlueTotal += blue;
}

bool TColorQuantizer::MergeDeepest() {
    std::int32_t level = FDepthBits - 1;
    while (level > 0 && FReducibleLists[static_cast<std::size_t>(level)] == nullptr) --level;
    // At depth 0 the root itself is a leaf, level starts at -1 and nothing can be merged.
    if (level < 0) return false;
    auto& list = FReducibleLists[static_cast<std::size_t>(level)];
    TOctreeNode* node = list;
    if (node == nullptr) return false;
    // Its children are freed: when they are at the shortcut level, the shortcuts may point to
    // them (merges are rare enough to forget them all).
    if (level + 1 == kShortcutLevel) FShortcuts.fill(nullptr);
    // The node leaves the list before it becomes a leaf, or a later call would pick it again.
    list = node->NextReducible;
    node->NextReducible = nullptr;
    std::int32_t children = 0;
    for (TOctreeNode*& child : node->Children) {
        if (child == nullptr) continue;
        // Deeper inner nodes are merged first, so every child is a leaf by now.
        assert(child->LeafFlag);
        // Adding sums and counts, not averages, keeps the merged colour weighted by pixels.
        node->HitCount += child->HitCount;
        node->RedTotal += child->RedTotal;
        node->GreenTotal += child->GreenTotal;
        node->BlueTotal += child->BlueTotal;
        ++children;
        FreeNode(child);
        child = nullptr;
    }
    node->LeafFlag = true;
    // One leaf replaces its children: three children lower the total by 2, a single child leaves
    // it unchanged.
    FLeafTotal += 1 - children;
    return true;
}

void TColorQuantizer::AddBitmap(const TDIBReader& reader) {
    const TBitmap& bitmap = reader.SourceBitmap();
    const std::int32_t width = bitmap.Width();
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* px = reader.ReadRow(y);  // blue, green, red
        for (std::int32_t x = 0; x < width; ++x, px += 3) {
            InsertColor(px[2], px[1], px[0]);
            // One merge may free no leaf, hence the loop; it gives up when no inner node is left.
            while (FLeafTotal > FMaxLeaves)
                if (!MergeDeepest()) break;
        }
    }
}

// Returns the leaf count; entries past it are left untouched, so the caller must initialise the
// table.
std::int32_t TColorQuantizer::ExtractTable(std::span<TRGBQuad, kTableEntries> quads) const {
    std::int32_t leaves = 0;
    if (FRoot != nullptr) ExtractLeaves(*FRoot, quads, leaves);
    return leaves;
}

TPaletteHandle BuildOctreePalette(const TDIBReader& reader, std::int32_t colors,
                                  std::int32_t depthBits, bool withStockColors) {
    // With stock colours the requested count is ignored and the octree gets 236 entries.
    const std::int32_t octreeColors =
        withStockColors
            ? kOctreeColorsWithStock
            : std::clamp(colors, 0, static_cast<std::int32_t>(TLogPalette::kMaxEntries));
    // Zeroed, so entries that no leaf fills come out black.
    std::array<TRGBQuad, TColorQuantizer::kTableEntries> quads{};
    if (octreeColors > 0) {
        TColorQuantizer quantizer(octreeColors, depthBits);
        quantizer.AddBitmap(reader);
        (void)quantizer.ExtractTable(quads);
    }
    std::vector<TPaletteEntry> entries;
    entries.reserve(TLogPalette::kMaxEntries);
    const TPaletteHandle stock = withStockColors ? MakeStockColorPalette() : nullptr;
    if (stock != nullptr) {
        assert(stock->Count() == static_cast<std::size_t>(kStockColors));
        entries.insert(entries.end(), stock->Entries.begin(), stock->Entries.begin() + kStockFrame);
    }
    // Adds octreeColors entries even when there are fewer leaves: 3 leaves with 16 colours asked
    // for give 3 averages and 13 black entries.
    for (std::size_t i = 0; i < static_cast<std::size_t>(octreeColors); ++i)
        entries.push_back(TPaletteEntry{quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue, 0});
    // The second half of the stock colours closes the table: 10 + 236 + 10 = 256 entries.
    if (stock != nullptr)
        entries.insert(entries.end(), stock->Entries.begin() + kStockFrame,
                       stock->Entries.begin() + kStockColors);
    return CreatePalette(std::move(entries));
}

TPaletteHandle BuildOctreePaletteFromBitmap(TBitmap& bitmap, std::int32_t colors,
                                            std::int32_t depthBits, bool withStockColors) {
    // AddBitmap steps three bytes a pixel, so the rows must be read as 24-bit whatever the
    // bitmap's own format.
    const TDIBReader reader(bitmap, TPixelFormat::pf24bit);
    return BuildOctreePalette(reader, colors, depthBits, withStockColors);
}
