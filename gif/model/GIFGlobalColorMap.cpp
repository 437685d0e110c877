// The global colour table's ties to its document: warnings, usage, remapping, palette.
#include "gif/model/GIFGlobalColorMap.h"

#include "gif/model/GIFGraphicControlExtension.h"
#include "gif/model/GIFHeader.h"
#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"

namespace {

// A free-standing table has no header and therefore no document. The callers accept the null
// result and then do nothing.
TGIFImage* DocumentOf(const TGIFHeader* header) {
    return header != nullptr ? header->OwnerImage() : nullptr;
}

/// Calls visit for every frame of the document whose pixels index table.
template <typename Visit>
void ForEachFrameUsing(TGIFImage* document, TGIFColorMap* table, Visit visit) {
    if (document == nullptr) return;
    TGIFImageList& frames = document->Frames();
    for (std::int32_t i = 0; i < frames.ItemCount(); ++i) {
        TGIFSubImage* frame = frames.FrameAt(i);
        // Tables are compared by address, not by content: a frame with a local table of equal
        // colours is still left out.
        if (&frame->ActiveColors() == table) visit(*frame);
    }
}

}  // namespace

void TGIFGlobalColorMap::ReportWarning(int severity, const std::string& message) {
    if (TGIFImage* document = DocumentOf(FOwnerHeader))
        document->ReportWarning(this, severity, message);
}

void TGIFGlobalColorMap::CountUsage(TUsageTable& usage) {
    // The caller's counts are reset here, and each entry records its own index so that it can
    // still be identified after the usage table is reordered.
    for (std::int32_t i = 0; i < EntryCount(); ++i)
        usage[static_cast<std::size_t>(i)] = TUsageElement{0, i};
    ForEachFrameUsing(DocumentOf(FOwnerHeader), this, [&usage](TGIFSubImage& frame) {
        const std::uint8_t* pixels = frame.PixelIndices();
        if (pixels == nullptr) return;
        for (std::int32_t p = 0; p < frame.PixelBytes(); ++p) ++usage[pixels[p]].UseCount;
    });
}

void TGIFGlobalColorMap::RemapPixels(const TColorRemap& map) {
    ForEachFrameUsing(DocumentOf(FOwnerHeader), this, [&map](TGIFSubImage& frame) {
        std::uint8_t* pixels = frame.PixelIndices();
        if (pixels != nullptr)
            for (std::int32_t p = 0; p < frame.PixelBytes(); ++p) pixels[p] = map[pixels[p]];
        // The transparent index has to go through the same map as the pixels, or another colour
        // would turn transparent. If the map sends 5 to 2, pixels of 5 become 2 and a transparent
        // index of 5 becomes 2 as well. The block is written directly, without the range check and
        // warning of SetTransparentIndex.
        if (frame.HasTransparency() && frame.ControlExtension() != nullptr) {
            TGIFControlBlock& block = frame.ControlExtension()->ControlBlock();
            block.TransparentIndex = map[block.TransparentIndex];
        }
    });
}

bool TGIFGlobalColorMap::CompactTable() {
    TGIFImage* document = DocumentOf(FOwnerHeader);
    // Without frames there are no pixels to count, so the usage gives nothing to sort or trim by.
    if (document == nullptr || document->Frames().ItemCount() == 0) return false;
    return SortAndTrim();
}

void TGIFGlobalColorMap::NotifyChanged() {
    // Forgets the document's cached palette, so that a later GetPalette does not return the handle
    // made from the old colours.
    if (TGIFImage* document = DocumentOf(FOwnerHeader)) document->SetPalette(nullptr);
}
