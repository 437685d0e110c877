// TGIFExtensionList: the extensions that precede a frame, in file order.
#pragma once

#include "gif/model/GIFList.h"

class TGIFExtension;

/// The extension list of a frame.
class TGIFExtensionList : public TGIFList {
  public:
    explicit TGIFExtensionList(TGIFImage* owner) : TGIFList(owner) {}

    /// Reads extensions up to the frame's image separator; parent is the frame.
    void ReadItems(TStream& stream, TPersistent* parent) override;

    /// The extension at index; throws EListError outside the list.
    [[nodiscard]] TGIFExtension* ExtensionAt(std::int32_t index) const;

    [[nodiscard]] std::string ClassName() const override { return "TGIFExtensionList"; }
};
