// TDocumentOptimizer: the steps of OptimizeDocument (table compaction, clean-up, merging with
// the previous frame, cropping) and their progress events.
#pragma once

#include <cstdint>

#include "gif/model/GIFSettings.h"
#include "platform/Graphic.h"
#include "platform/Object.h"

class TGIFImage;
class TGIFImageList;
class TGIFSubImage;

/// Whether index occurs among the first byteCount bytes of pixels (false for 0 bytes).
[[nodiscard]] bool ContainsIndex(const std::uint8_t* pixels, std::uint8_t index,
                                 std::int64_t byteCount) noexcept;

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
