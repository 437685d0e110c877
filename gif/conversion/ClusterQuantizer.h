// TClusterQuantizer: a palette fitted to a 24-bit picture by a variance-minimising cut of the
// colour cube, refined by k-means passes over the colour histogram and over the pixels.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/Object.h"
#include "platform/graphics/Palette.h"

/// Fits a palette of at most MaxColors colours to the pixels of a 24-bit picture, so that the
/// mean squared error of mapping every pixel to its nearest entry is as small as it can be
/// made in about the time of the octree:
/// 1. a histogram of 6 bits a channel that keeps, for each of its bins, the pixel count and
///    the channel sums (so every bin knows the exact mean of its pixels);
/// 2. a seed palette from cutting the colour cube into boxes, each cut the one that removes the
///    most squared error from the box of the largest error;
///    when the cut's grid has too few cells, the points farthest from every entry are added;
/// 3. k-means passes over the histogram's bins (or, when the picture fills only a few bins,
///    over its exact colours): each goes to its nearest entry, and each entry moves to the
///    mean of its pixels;
/// 4. k-means passes over the pixels themselves with exact nearest entries.
/// A picture of at most MaxColors distinct colours gets exactly those colours. The result
/// depends on the pixels alone: the work is shared among the threads in a way that only adds
/// integers, so it is the same for every thread count.
class TClusterQuantizer : public TObject {
  public:
    /// Bin-level k-means passes at most (fewer when no bin changes its entry).
    static constexpr int kBinPasses = 16;
    /// Pixel-level k-means passes of FitPalette, before MapRows.
    static constexpr int kPixelPasses = 2;

    /// A quantizer over rows (each width pixels of blue, green, red; not owned, and left
    /// unchanged) for at most maxColors (clamped to 1..256) colours, on up to threads threads
    /// (0 counts as 1).
    TClusterQuantizer(std::span<const std::uint8_t* const> rows, std::int32_t width,
                      std::int32_t maxColors, std::size_t threads);

    /// The fitted palette, at most MaxColors entries (none for a picture without pixels),
    /// ordered by the cut that made them or, for the exact colours of a picture, by colour.
    [[nodiscard]] std::vector<TPaletteEntry> FitPalette();

    /// Writes the index of each pixel's nearest entry of palette (not empty) into targets (one
    /// row of width bytes per source row) and returns palette with every entry moved to the
    /// rounded mean of the pixels given to it: those pixels then lie no farther from their
    /// entries in sum. Entries without pixels keep their colour.
    [[nodiscard]] std::vector<TPaletteEntry> MapRows(const std::vector<TPaletteEntry>& palette,
                                                     std::span<std::uint8_t* const> targets);

    [[nodiscard]] std::int32_t MaxColors() const noexcept { return FMaxColors; }
    /// The TNearestColorLookup bins that hold pixels, in order (after FitPalette).
    [[nodiscard]] std::vector<std::uint32_t> OccupiedBins() const;

  private:
    /// The pixels of one occupied histogram bin.
    struct TBin {
        std::uint32_t Index;  // red bits << 12 | green bits << 6 | blue bits
        std::uint64_t Count;
        std::array<std::uint64_t, 3> Sums;  // red, green, blue
    };
    /// Channel sums and pixel count of the pixels given to each entry.
    using TEntrySums = std::array<std::array<std::uint64_t, 4>, TLogPalette::kMaxEntries>;

    void GatherHistogram();
    [[nodiscard]] bool FindExactColors(std::vector<TPaletteEntry>& colors) const;
    void GatherPoints();
    [[nodiscard]] std::vector<std::array<double, 3>> CutColorCube() const;
    void AddFarthestPoints(std::vector<std::array<double, 3>>& centres) const;
    /// k-means over FPoints; drops the centres no point chose in the last pass.
    void RefineOnPoints(std::vector<std::array<double, 3>>& centres) const;
    [[nodiscard]] std::vector<TPaletteEntry> PixelPass(const std::vector<TPaletteEntry>& palette,
                                                       std::span<std::uint8_t* const> targets);

    std::span<const std::uint8_t* const> FRows;
    std::int32_t FWidth;
    std::int32_t FMaxColors;
    std::size_t FThreads;
    std::vector<TBin> FBins;    // occupied bins in index order
    std::vector<TBin> FPoints;  // what the clustering groups: the bins, or their exact colours
};
