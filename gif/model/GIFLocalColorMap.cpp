// A frame's local colour table's ties to its frame: warnings, usage, remapping, palette.
#include "gif/model/GIFLocalColorMap.h"

#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"

// Ties a colour table to its owner frame: usage is counted from the frame's pixel indices, and a
// remap is written back into those same pixels. Without an owner frame, warnings, remaps and
// change notices do nothing and every count stays 0.
void TGIFLocalColorMap::ReportWarning(int severity, const std::string& message) {
    // The table itself is the sender, as for every part that finds a problem.
    if (FOwnerFrame != nullptr && FOwnerFrame->OwnerImage() != nullptr)
        FOwnerFrame->OwnerImage()->ReportWarning(this, severity, message);
}

void TGIFLocalColorMap::CountUsage(TUsageTable& usage) {
    for (std::int32_t i = 0; i < EntryCount(); ++i)
        usage[static_cast<std::size_t>(i)] = TUsageElement{0, i};
    if (FOwnerFrame == nullptr) return;
    const std::uint8_t* pixels = FOwnerFrame->PixelIndices();
    if (pixels == nullptr) return;
    // Pixels 2, 0, 2 with a three-entry table give counts 1, 0, 2 for entries 0, 1, 2.
    for (std::int32_t p = 0; p < FOwnerFrame->PixelBytes(); ++p) ++usage[pixels[p]].UseCount;
}

void TGIFLocalColorMap::RemapPixels(const TColorRemap& map) {
    if (FOwnerFrame == nullptr) return;
    std::uint8_t* pixels = FOwnerFrame->PixelIndices();
    if (pixels != nullptr)
        for (std::int32_t p = 0; p < FOwnerFrame->PixelBytes(); ++p) pixels[p] = map[pixels[p]];
    if (FOwnerFrame->HasTransparency() && FOwnerFrame->ControlExtension() != nullptr) {
        // The transparent index is a table position like the pixels, so it must go through the
        // same map: if map[5] is 2, see-through pixels become 2 and the index must follow.
        TGIFControlBlock& block = FOwnerFrame->ControlExtension()->ControlBlock();
        block.TransparentIndex = map[block.TransparentIndex];
    }
}

bool TGIFLocalColorMap::CompactTable() { return SortAndTrim(); }

void TGIFLocalColorMap::NotifyChanged() {
    if (FOwnerFrame != nullptr) FOwnerFrame->SetPaletteHandle(nullptr);
}
