// TDocumentOptimizer: the steps of OptimizeDocument (table compaction, clean-up, merging with
// the previous frame, cropping) and their progress events.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gif/model/GIFSettings.h"
#include "platform/core/Object.h"
#include "platform/graphics/Graphic.h"

class TGIFImage;
class TGIFImageList;
class TGIFSubImage;

/// Whether index occurs among the first byteCount bytes of pixels (false for 0 bytes).
[[nodiscard]] bool ContainsIndex(const std::uint8_t* pixels, std::uint8_t index,
                                 std::int64_t byteCount) noexcept;

/// The frames whose transparent index in the global table ObtainTransparentIndex may hand to
/// another frame, in frame order. Of the frames with the same index only the first two are
/// kept: the search takes the first frame other than the asking one, and whether an index
/// can be taken depends on the index alone. So a merge of n frames asks at most 512 entries
/// each time instead of searching all n frames.
class TTransparentCandidates {
  public:
    struct Entry {
        std::int32_t Position;  // in the document's Frames
        const TGIFSubImage* Frame;
        std::uint8_t Index;
    };

    /// The candidates among the document's frames as they are now.
    explicit TTransparentCandidates(const TGIFImage& document);
    /// Takes in the frame at position after it has changed (say, became transparent).
    void Update(std::int32_t position, const TGIFSubImage& frame);
    [[nodiscard]] const std::vector<Entry>& Entries() const noexcept { return FEntries; }

  private:
    std::vector<Entry> FEntries;             // by Position
    std::array<std::uint8_t, 256> FCount{};  // entries per index, at most 2
};

/// In a document of several frames, moves the first looping extension of the file (the one
/// viewers honour) to the front of the first frame's extensions when it stands on a later frame.
void MoveLoopToFirstFrame(TGIFImageList& frames);

/// Runs one OptimizeDocument on a document that has frames, with its painters stopped and the
/// ActivePainters lock held by the caller. Every step keeps the composed frames that a viewer
/// shows: where a step would change them for some frame, that frame is left as it is.
class TDocumentOptimizer : public TObject {
  public:
    /// An optimizer for document (not owned).
    TDocumentOptimizer(TGIFImage& document, TOptimizeOptions options, TReductionMethod method);

    /// Every requested step in order, between a starting and an ending progress event
    /// ("Optimizing..."). OptReduceColors without OptCleanup and method CallerPalette raises
    /// GIFException "Invalid reduction method" after the other steps; the ending event then
    /// reports 0 %.
    void Run();

    /// CompactTable on the global table (keeping the background colour) and every local one.
    void CompactTables();
    /// Transparency no pixel uses is switched off.
    void DropUnusedTransparency();
    /// A disposal that the following opaque frame makes invisible becomes 0.
    void DropHiddenDisposal();
    /// MergeWithPrevious on every frame from the last to the second.
    void MergeFrames();
    /// CropToContent on every transparent frame; frames left empty are removed, their delay
    /// going to the frame before.
    void CropFrames();
    /// Drops comments, plain text, unknown application extensions, misplaced loop extensions,
    /// control extensions that say nothing and empty frames.
    void CleanUp();

    [[nodiscard]] std::string ClassName() const override { return "TDocumentOptimizer"; }

  private:
    void Report(TProgressStage stage, std::uint8_t percent);
    void DropDerivedPictures();
    void ReportStep();
    [[nodiscard]] bool CanRemoveEmptied(std::int32_t index, std::uint16_t delay) const;

    TGIFImage& FDocument;
    TOptimizeOptions FOptions;
    TReductionMethod FMethod;
    std::int64_t FTotal = 0;
    std::int64_t FStep = 0;
};
