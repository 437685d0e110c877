// TBestOptimizer: the size-first optimization level (`convert IN.gif OUT.gif --optimize=best`),
// which rebuilds a document's frames from the pictures a viewer composes.
#pragma once

#include <string>

#include "platform/core/Object.h"

class TGIFImage;

/// Rebuilds an animation as the smallest frames that show the same pictures: every composed
/// picture, delay, input wait, loop count, the logical screen, the background colour and each
/// frame's interlacing stay as they were, for viewers that show the background as transparent
/// and for those that paint its colour. Per frame it chooses the disposal (with a look at the
/// next frame), the rectangle, which unchanged pixels become transparent, the global or a local
/// table, and the document is written with BestLzwCompression (each frame at the smallest code
/// size, with the clear codes and the parse that make its stream smallest; the rebuilt frames
/// are coded while the next ones are cut and carry their image data to the writer). Comments,
/// plain text and unknown application extensions are dropped, as OptimizeDocument's clean-up
/// does.
///
/// A document it cannot rebuild exactly (more than 256 colours, pixels beyond their table,
/// undefined disposal codes, frames without pixels, no background colour in the global table)
/// is written as the smaller of itself and OptimizeDocument's result with every option, both
/// with BestLzwCompression; its looping extension moves to the first frame either way.
class TBestOptimizer : public TObject {
  public:
    /// An optimizer for document (not owned).
    explicit TBestOptimizer(TGIFImage& document);

    /// Stops the painters and rebuilds the document; true when the size-first rebuild was
    /// used, false when OptimizeDocument ran instead.
    bool Run();

    [[nodiscard]] std::string ClassName() const override { return "TBestOptimizer"; }

  private:
    TGIFImage& FDocument;
};
