// The graphic control extension: its block bytes and its ties to the frame's transparency.
#include "gif/model/GIFGraphicControlExtension.h"

#include "gif/model/GIFColorMap.h"
#include "gif/model/GIFException.h"
#include "gif/model/GIFSubImage.h"
#include "platform/io/LittleEndian.h"

namespace {

// The new extension may already be its frame's ControlExtension when it is returned, because the
// constructor registers it before the caller appends it.
std::unique_ptr<TGIFExtension> CreateControlExtension(TGIFSubImage* owner) {
    return std::make_unique<TGIFGraphicControlExtension>(owner);
}

// Both ExtensionClass and StaticClass return this one object, so comparing descriptors by address
// works for this class.
const TGIFExtensionClass kControlExtensionClass{
    "TGIFGraphicControlExtension", &CreateControlExtension, &TGIFExtension::RefineExtensionClass};

}  // namespace

// Delay goes out low byte first: 300 (0x012C) becomes 0x2C, 0x01. BlockSize and Terminator are
// written as held, so bytes read by FromBytes come back unchanged.
std::array<std::uint8_t, TGIFControlBlock::kSize> TGIFControlBlock::ToBytes() const noexcept {
    return {BlockSize,
            Flags,
            static_cast<std::uint8_t>(Delay),
            static_cast<std::uint8_t>(Delay >> 8),
            TransparentIndex,
            Terminator};
}

TGIFControlBlock TGIFControlBlock::FromBytes(std::span<const std::uint8_t, kSize> bytes) noexcept {
    TGIFControlBlock b;
    b.BlockSize = bytes[0];
    b.Flags = bytes[1];
    // Takes bytes 2 and 3 together, which is why the transparent index follows at offset 4.
    b.Delay = LoadU16LE(&bytes[2]);
    b.TransparentIndex = bytes[4];
    b.Terminator = bytes[5];
    return b;
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* owner)
    : TGIFExtension(owner) {
    // The first control extension of a frame wins; a later one leaves the existing registration
    // alone.
    if (owner != nullptr && owner->ControlExtension() == nullptr) owner->SetControlExtension(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    TGIFSubImage* frame = OwnerFrame();
    if (frame == nullptr) return;
    if (TransparentFlag()) frame->SetHasTransparency(false);
    // The identity test keeps another extension's registration intact when this one was never the
    // registered one. The base destructor detaches the object from the frame's list only after
    // this body has run.
    if (frame->ControlExtension() == this) frame->SetControlExtension(nullptr);
}

const TGIFExtensionClass& TGIFGraphicControlExtension::ExtensionClass() const {
    return kControlExtensionClass;
}

const TGIFExtensionClass& TGIFGraphicControlExtension::StaticClass() {
    return kControlExtensionClass;
}

void TGIFGraphicControlExtension::SetTransparentFlag(bool value) {
    if (value)
        FControlBlock.Flags |= 0x01;
    else
        FControlBlock.Flags &= static_cast<std::uint8_t>(~0x01);
    // Keeps the frame's HasTransparency in step with bit 0. Changing Flags through ControlBlock()
    // does not pass through here.
    if (OwnerFrame() != nullptr) OwnerFrame()->SetHasTransparency(value);
}

void TGIFGraphicControlExtension::SetTransparentIndex(std::uint8_t value) {
    if (TGIFSubImage* frame = OwnerFrame()) {
        TGIFColorMap& colors = frame->ActiveColors();
        // With 4 colours, index 3 is kept and index 4 becomes 0. An empty table gives no limit to
        // check against, so any value is then stored as given.
        if (colors.EntryCount() > 0 && value >= colors.EntryCount()) {
            ReportWarning(kGIFWarningSeverity, GIFMessages::kInvalidColorIndex);
            value = 0;  // an index outside the table would make a random colour transparent
        }
    }
    FControlBlock.TransparentIndex = value;
}

void TGIFGraphicControlExtension::SetWaitForInput(bool value) noexcept {
    if (value)
        FControlBlock.Flags |= 0x02;
    else
        FControlBlock.Flags &= static_cast<std::uint8_t>(~0x02);
}

void TGIFGraphicControlExtension::SetDisposalCode(std::uint8_t value) noexcept {
    // Clears bits 2 to 4, then inserts the low three bits of value: Flags 0x05 with value 2 gives
    // 0x01 | 0x08 = 0x09. A value of 9 is cut to 1 and cannot spill into higher bits.
    FControlBlock.Flags =
        static_cast<std::uint8_t>((FControlBlock.Flags & ~0x1C) | ((value & 7) << 2));
}
