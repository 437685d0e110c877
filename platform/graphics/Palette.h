// Logical palettes: up to 256 entries of red, green, blue and flags, handed out as shared handles.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Types.h"

struct TPaletteEntry {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

/// A logical palette. At most kMaxEntries entries.
struct TLogPalette {
    static constexpr std::size_t kMaxEntries = 256;
    std::vector<TPaletteEntry> Entries;

    [[nodiscard]] std::size_t Count() const noexcept { return Entries.size(); }
};

/// A palette handle: equality is identity, dropping the last holder frees it, and nullptr
/// stands for "no palette".
using TPaletteHandle = std::shared_ptr<const TLogPalette>;

/// Makes a palette handle from entries; more than 256 entries are cut to 256.
[[nodiscard]] inline TPaletteHandle CreatePalette(std::vector<TPaletteEntry> entries) {
    if (entries.size() > TLogPalette::kMaxEntries) entries.resize(TLogPalette::kMaxEntries);
    auto palette = std::make_shared<TLogPalette>();
    palette->Entries = std::move(entries);
    return palette;
}

[[nodiscard]] constexpr TColor EntryToColor(const TPaletteEntry& e) {
    return RGBColor(e.peRed, e.peGreen, e.peBlue);
}
[[nodiscard]] constexpr TPaletteEntry ColorToEntry(TColor c) {
    return TPaletteEntry{GetRValue(c), GetGValue(c), GetBValue(c), 0};
}
