// TColorQuantizer and TOctreeNode: the colour octree that fits a palette to a bitmap, and the
// palette builders of the octree reduction methods.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gif/conversion/DIB.h"
#include "gif/model/GIFColorMap.h"
#include "platform/core/Object.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

/// A node of the colour octree. Child i covers the colours whose next bit is
/// (red bit << 2) | (green bit << 1) | blue bit. Nodes belong to their quantizer's pool.
struct TOctreeNode {
    bool LeafFlag = false;
    /// Pixels gathered (leaves).
    std::int32_t HitCount = 0;
    /// Sums of the gathered pixels' channels. 64 bits: one colour over a picture of more
    /// than 8.4 million pixels would overflow 32.
    std::int64_t RedTotal = 0;
    std::int64_t GreenTotal = 0;
    std::int64_t BlueTotal = 0;
    /// The next inner node of the same level in the quantizer's reducible list (or, while
    /// the node is free, the next free node).
    TOctreeNode* NextReducible = nullptr;
    std::array<TOctreeNode*, 8> Children{};
};

/// Builds an octree of a bitmap's colours with at most MaxLeaves leaves, merging the deepest
/// and newest inner nodes first, and reads one palette entry per leaf.
class TColorQuantizer : public TObject {
  public:
    static constexpr std::int32_t kLevels = 8;
    static constexpr std::size_t kTableEntries = 256;

    /// An empty tree for maxLeaves colours whose nodes at level depthBits (at most 8) are
    /// leaves.
    TColorQuantizer(std::int32_t maxLeaves, std::int32_t depthBits);
    /// Frees the tree.
    ~TColorQuantizer() override;

    /// Inserts every pixel of the 24-bit bitmap behind reader, rows from the top, pixels from
    /// the left, merging after every pixel while there are more than MaxLeaves leaves.
    void AddBitmap(const TDIBReader& reader);
    /// Adds one pixel to the leaf of its colour, creating the nodes on its path.
    void InsertColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    /// Turns the newest inner node of the deepest level that has one into a leaf holding its
    /// children's pixels. Returns false when there is no inner node left.
    bool MergeDeepest();
    /// Writes one quad (blue, green, red, 0) per leaf, depth first with children in index
    /// order: the leaf's average colour rounded down, black for a leaf without pixels. Leaves
    /// beyond 256 are not written; returns the number of leaves.
    std::int32_t ExtractTable(std::span<TRGBQuad, kTableEntries> quads) const;

    [[nodiscard]] const TOctreeNode* Root() const noexcept { return FRoot; }
    [[nodiscard]] std::int32_t LeafTotal() const noexcept { return FLeafTotal; }
    [[nodiscard]] std::int32_t MaxLeaves() const noexcept { return FMaxLeaves; }
    [[nodiscard]] std::int32_t DepthBits() const noexcept { return FDepthBits; }

  private:
    TOctreeNode* NewNode(std::int32_t level);
    void FreeNode(TOctreeNode* node) noexcept;

    TOctreeNode* FRoot = nullptr;
    std::int32_t FLeafTotal = 0;
    std::array<TOctreeNode*, kLevels> FReducibleLists{};  // newest first
    std::int32_t FMaxLeaves;
    std::int32_t FDepthBits;
    // The nodes: blocks that never move, and the freed nodes for reuse (a merge frees up to
    // eight), so that inserting a pixel never allocates once the tree has settled.
    std::vector<std::unique_ptr<TOctreeNode[]>> FBlocks;
    std::size_t FBlockUsed = 0;
    TOctreeNode* FFreeNodes = nullptr;
    // The node at level kShortcutLevel for each combination of the colour's top bits, or none
    // yet. It only saves the descent through the first levels.
    static constexpr std::int32_t kShortcutLevel = 3;
    std::array<TOctreeNode*, std::size_t{1} << (3 * kShortcutLevel)> FShortcuts{};
};

/// A palette fitted to the 24-bit bitmap behind reader by an octree of the given depth:
/// without stock colours, colors entries from the octree (black where it has fewer leaves);
/// with them, 256 entries: the first ten stock colours, 236 from the octree, the last ten
/// stock colours. The caller owns the palette. colors is taken within 0..256.
[[nodiscard]] TPaletteHandle BuildOctreePalette(const TDIBReader& reader, std::int32_t colors,
                                                std::int32_t depthBits, bool withStockColors);
/// BuildOctreePalette on bitmap, which is first converted to 24 bits per pixel in place.
[[nodiscard]] TPaletteHandle BuildOctreePaletteFromBitmap(TBitmap& bitmap, std::int32_t colors,
                                                          std::int32_t depthBits,
                                                          bool withStockColors);
