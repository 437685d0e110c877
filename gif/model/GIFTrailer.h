// TGIFTrailer: the one-byte trailer that closes a GIF file.
#pragma once

#include "gif/model/GIFItem.h"

/// The trailer block (0x3B). It exists only while it is written or read.
class TGIFTrailer : public TGIFItem {
  public:
    explicit TGIFTrailer(TGIFImage* owner) : TGIFItem(owner) {}

    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    [[nodiscard]] std::string ClassName() const override { return "TGIFTrailer"; }
};
