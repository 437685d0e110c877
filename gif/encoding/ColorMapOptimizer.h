// TColorMapOptimizer and THistogram: merge every colour table of a document into one global
// table of the used colours, most used first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/model/GIFColorMap.h"
#include "platform/core/Object.h"

class TGIFImage;
class TGIFSubImage;

/// One entry of a source colour table while the tables are merged.
struct HistogramEntry {
    /// Counted pixels holding this index (transparent ones are not counted); 0 once merged.
    std::int32_t UseCount = 0;
    /// The colour's index in its source table.
    std::int32_t SourceIndex = 0;
    /// The colour's index in the merged table; 256 until it is chosen.
    std::int32_t NewIndex = 256;
    /// red + 256 × green + 65536 × blue.
    std::uint32_t EntryColor = 0;
    /// For an entry merged into another, the surviving entry (not owned).
    HistogramEntry* MergedInto = nullptr;
};

/// The use of one colour table by the frames counted against it.
class THistogram : public TObject {
  public:
    /// A histogram of table (not owned; it must outlive this object): one entry per colour.
    explicit THistogram(TGIFColorMap& table);

    /// Counts the frame's pixels. A pixel at or beyond the table's entry count becomes 0
    /// with the warning "Color not in color table". A transparent colour no pixel uses
    /// switches the frame's transparency off. Returns whether transparent pixels were seen.
    bool CountFrame(TGIFSubImage& frame);
    /// Orders the entries by decreasing use and cuts the unused ones; returns LiveCount.
    std::int32_t DropUnused();
    /// Rewrites the counted frames' pixels through the entries' new indices; transparent
    /// pixels of frames that keep transparency take slot, as does their transparent index.
    void RewriteFrames(bool keepTransparency, std::uint8_t transparentSlot);

    [[nodiscard]] TGIFColorMap& SourceTable() const noexcept { return FSourceTable; }
    [[nodiscard]] std::int32_t LiveCount() const noexcept { return FLiveCount; }
    [[nodiscard]] const std::vector<HistogramEntry*>& EntryOrder() const noexcept {
        return FEntryOrder;
    }
    [[nodiscard]] const std::vector<TGIFSubImage*>& CountedFrames() const noexcept {
        return FCountedFrames;
    }
    [[nodiscard]] std::string ClassName() const override { return "THistogram"; }

  private:
    TGIFColorMap& FSourceTable;
    std::vector<HistogramEntry> FEntryStore;
    std::int32_t FLiveCount;
    std::vector<HistogramEntry*> FEntryOrder;
    std::vector<TGIFSubImage*> FCountedFrames;
};

/// Merges all colour tables of one document; lives for one CompactColorMaps call.
class TColorMapOptimizer : public TObject {
  public:
    /// An optimizer for document (not owned).
    explicit TColorMapOptimizer(TGIFImage& document);
    ~TColorMapOptimizer() override;

    /// Stops the document's painters and, under the ActivePainters lock, runs every step:
    /// histograms, merging, choice, installation, rewriting; then drops every frame's
    /// cached bitmap and palette.
    void RunOptimizer();
    /// Counts the frames against the global table and their local tables.
    void GatherHistograms();
    /// Folds entries of equal colour into one with the summed use.
    void MergeDuplicates();
    /// Picks the merged table (at most 256, or 255 and black for transparency) and maps the
    /// other colours to the kept colour with the nearest component sum.
    void ChooseColors();
    /// Empties every local table and loads the merged table as the sorted global table.
    void InstallColors();

    [[nodiscard]] std::int32_t MergedCount() const noexcept { return FMergedCount; }
    [[nodiscard]] bool KeepTransparency() const noexcept { return FKeepTransparency; }
    [[nodiscard]] std::uint8_t TransparentSlot() const noexcept { return FTransparentSlot; }
    [[nodiscard]] std::string ClassName() const override { return "TColorMapOptimizer"; }

  private:
    TGIFImage& FTargetDocument;
    std::vector<std::unique_ptr<THistogram>> FHistograms;
    std::vector<HistogramEntry*> FAllEntries;
    std::array<TGIFColor, kMaxColors> FMergedColors{};
    std::int32_t FMergedCount = 0;
    bool FKeepTransparency = false;
    std::uint8_t FTransparentSlot = 0;
};
