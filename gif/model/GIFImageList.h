// TGIFImageList: the document's frames in display order.
#pragma once

#include "gif/model/GIFList.h"

class TGIFSubImage;

/// The frame list of a document.
class TGIFImageList : public TGIFList {
  public:
    explicit TGIFImageList(TGIFImage* owner) : TGIFList(owner) {}

    /// Writes every frame, with a progress event after each.
    void WriteItems(TStream& stream) override;
    /// Reads frames until the trailer; parent is the document.
    void ReadItems(TStream& stream, TPersistent* parent) override;

    /// The frame at index; throws EListError outside the list.
    [[nodiscard]] TGIFSubImage* FrameAt(std::int32_t index) const;

    [[nodiscard]] std::string ClassName() const override { return "TGIFImageList"; }
};
