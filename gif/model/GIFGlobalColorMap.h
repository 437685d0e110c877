// TGIFGlobalColorMap: the document's global colour table, owned by the header.
#pragma once

#include "gif/model/GIFColorMap.h"

class TGIFHeader;

/// The global colour table; its operations reach every frame that uses it.
class TGIFGlobalColorMap : public TGIFColorMap {
  public:
    /// A table belonging to owner (not owned; may be nullptr for a free-standing table).
    explicit TGIFGlobalColorMap(TGIFHeader* owner) : FOwnerHeader(owner) {}

    void ReportWarning(int severity, const std::string& message) override;
    /// Counts the pixels of every frame whose ActiveColors is this table.
    void CountUsage(TUsageTable& usage) override;
    /// Remaps those frames' pixels and, for transparent frames, their transparent index.
    void RemapPixels(const TColorRemap& map) override;
    /// False when the document has no frames, else SortAndTrim.
    bool CompactTable() override;
    /// The document's SetPalette(none).
    void NotifyChanged() override;

    [[nodiscard]] TGIFHeader* OwnerHeader() const noexcept { return FOwnerHeader; }
    [[nodiscard]] std::string ClassName() const override { return "TGIFGlobalColorMap"; }

  private:
    TGIFHeader* FOwnerHeader;
};
