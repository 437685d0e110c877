// The document header: screen descriptor bytes, assignment, flags and version.
#include "gif/model/GIFHeader.h"

#include <algorithm>

#include "gif/model/GIFImage.h"
#include "platform/io/LittleEndian.h"

// Shifting by hand fixes the byte order whatever the platform: a width of 320 (0x0140) is stored
// as 0x40, 0x01.
std::array<std::uint8_t, TGIFScreenDescriptor::kSize> TGIFScreenDescriptor::ToBytes()
    const noexcept {
    return {static_cast<std::uint8_t>(LogicalWidth),
            static_cast<std::uint8_t>(LogicalWidth >> 8),
            static_cast<std::uint8_t>(LogicalHeight),
            static_cast<std::uint8_t>(LogicalHeight >> 8),
            ScreenFlags,
            BackgroundIndex,
            AspectByte};
}

TGIFScreenDescriptor TGIFScreenDescriptor::FromBytes(
    std::span<const std::uint8_t, kSize> bytes) noexcept {
    TGIFScreenDescriptor d;
    d.LogicalWidth = LoadU16LE(&bytes[0]);
    d.LogicalHeight = LoadU16LE(&bytes[2]);
    d.ScreenFlags = bytes[4];
    d.BackgroundIndex = bytes[5];
    d.AspectByte = bytes[6];
    return d;
}

// The table keeps a plain pointer back to this header and does nothing else with it during
// construction. It must exist before ClearHeader runs, since that empties it.
TGIFHeader::TGIFHeader(TGIFImage* owner)
    : TGIFItem(owner), FGlobalColors(std::make_unique<TGIFGlobalColorMap>(this)) {
    ClearHeader();
}

TGIFHeader::~TGIFHeader() = default;

void TGIFHeader::Assign(const TPersistent* source) {
    if (const auto* header = dynamic_cast<const TGIFHeader*>(source)) {
        if (header == this) return;
        // The table is copied before the descriptor, so an exception from the table's Assign
        // leaves the old descriptor in place.
        FGlobalColors->Assign(&header->GlobalColors());
        FScreenDescriptor = header->FScreenDescriptor;
        return;
    }
    if (const auto* table = dynamic_cast<const TGIFColorMap*>(source)) {
        // A bare table carries no screen data, so size, flags, background index and aspect byte
        // all return to 0.
        ClearHeader();
        FGlobalColors->Assign(table);
        return;
    }
    TGIFItem::Assign(source);
}

int TGIFHeader::RequiredVersion() const {
    return FGlobalColors->SortedByUse() || FScreenDescriptor.AspectByte != 0 ? 2 : 1;
}

void TGIFHeader::ClearHeader() {
    FGlobalColors->RemoveAll();
    FScreenDescriptor = TGIFScreenDescriptor{};
}

// ScreenFlags is not updated when tables change, so this has to run after such changes. With a
// document, resolution and size come from its maxima; without one, from the global table alone.
void TGIFHeader::UpdateScreenFlags() {
    int resolution = GlobalColorResolution();
    int bits = GlobalBitsPerPixel();
    if (TGIFImage* document = OwnerImage()) {
        resolution = document->MaxColorResolution();
        bits = document->MaxBitsPerPixel();
    }
    int flags = 0;
    // The sort bit is set only together with the table bit, so an empty table marked as sorted
    // sets neither.
    if (FGlobalColors->EntryCount() > 0) {
        flags |= 0x80;
        if (FGlobalColors->SortedByUse()) flags |= 0x08;
    }
    // With every table empty the resolution is -1 and the bits 0: both fields read 7.
    flags |= static_cast<int>((static_cast<unsigned>(resolution) << 4) & 0x70U);
    // The field holds bits minus one. For a header without a document and 4 unsorted colours, bits
    // is 2 and resolution 1, giving 0x80 | 0x10 | 0x01 = 0x91.
    flags |= static_cast<int>(static_cast<unsigned>(bits - 1) & 0x07U);
    FScreenDescriptor.ScreenFlags = static_cast<std::uint8_t>(flags);
}

TColor TGIFHeader::BackgroundColorValue() {
    // ColorAt handles a background index outside the table by warning and using entry 0, and
    // throws when the table is empty.
    return FGlobalColors->ColorAt(FScreenDescriptor.BackgroundIndex);
}

int TGIFHeader::GlobalBitsPerPixel() const noexcept { return FGlobalColors->BitsNeeded(); }

// Gives 7 for 256 colours and -1 for an empty table, so callers must allow for a negative result.
int TGIFHeader::GlobalColorResolution() const noexcept { return GlobalBitsPerPixel() - 1; }
