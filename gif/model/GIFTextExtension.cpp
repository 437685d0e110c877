// The plain text extension: its text block bytes and class descriptor.
#include "gif/model/GIFTextExtension.h"

#include "platform/io/LittleEndian.h"

namespace {

// Converts the plain text block between its fields and its 13 stored bytes, and holds the one
// class descriptor that ExtensionClass and StaticClass both return. The descriptor carries this
// factory, so an extension can be made from it for a given owner. ToBytes and FromBytes use the
// same offsets, so the two must change together.
std::unique_ptr<TGIFExtension> CreateTextExtension(TGIFSubImage* owner) {
    return std::make_unique<TGIFTextExtension>(owner);
}

const TGIFExtensionClass kTextExtensionClass{"TGIFTextExtension", &CreateTextExtension,
                                             &TGIFExtension::RefineExtensionClass};

// Low byte first whatever the host's byte order: 320 (0x0140) is stored as 0x40, 0x01.
void PutU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::array<std::uint8_t, TGIFTextBlock::kSize> TGIFTextBlock::ToBytes() const noexcept {
    std::array<std::uint8_t, kSize> b{};
    b[0] = BlockSize;
    PutU16(&b[1], GridLeft);
    PutU16(&b[3], GridTop);
    PutU16(&b[5], GridWidth);
    PutU16(&b[7], GridHeight);
    b[9] = CellWidth;
    b[10] = CellHeight;
    b[11] = ForegroundIndex;
    b[12] = BackgroundIndex;
    return b;
}

TGIFTextBlock TGIFTextBlock::FromBytes(std::span<const std::uint8_t, kSize> bytes) noexcept {
    TGIFTextBlock t;
    // Kept as stored, even when it isn't 12, so ToBytes gives back the same bytes.
    t.BlockSize = bytes[0];
    t.GridLeft = LoadU16LE(&bytes[1]);
    t.GridTop = LoadU16LE(&bytes[3]);
    t.GridWidth = LoadU16LE(&bytes[5]);
    t.GridHeight = LoadU16LE(&bytes[7]);
    t.CellWidth = bytes[9];
    t.CellHeight = bytes[10];
    t.ForegroundIndex = bytes[11];
    t.BackgroundIndex = bytes[12];
    return t;
}

const TGIFExtensionClass& TGIFTextExtension::ExtensionClass() const { return kTextExtensionClass; }

const TGIFExtensionClass& TGIFTextExtension::StaticClass() { return kTextExtensionClass; }
