// TGIFLocalColorMap: a frame's local colour table.
#pragma once

#include "gif/model/GIFColorMap.h"

class TGIFSubImage;

/// The local colour table of one frame.
class TGIFLocalColorMap : public TGIFColorMap {
  public:
    /// A table belonging to owner (not owned; may be nullptr for a free-standing table).
    explicit TGIFLocalColorMap(TGIFSubImage* owner) : FOwnerFrame(owner) {}

    void ReportWarning(int severity, const std::string& message) override;
    /// Counts the owner frame's pixels.
    void CountUsage(TUsageTable& usage) override;
    /// Remaps the owner frame's pixels and, when it is transparent, its transparent index.
    void RemapPixels(const TColorRemap& map) override;
    /// SortAndTrim.
    bool CompactTable() override;
    /// The frame's SetPaletteHandle(none).
    void NotifyChanged() override;

    [[nodiscard]] TGIFSubImage* OwnerFrame() const noexcept { return FOwnerFrame; }
    [[nodiscard]] std::string ClassName() const override { return "TGIFLocalColorMap"; }

  private:
    TGIFSubImage* FOwnerFrame;
};
