// The fixed palettes: each builder returns a new handle owned by the caller.
#include "gif/conversion/Palettes.h"

#include <array>
#include <cstdint>
#include <vector>

#include "gif/model/GIFImage.h"

namespace {

constexpr std::uint8_t kNoCollapse = 4;

// The system's default palette: the first ten and the last ten entries of the reserved
// system colours, which is also its order as a stock palette object.
constexpr std::array<TPaletteEntry, 20> kStockColors{{
    {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
    {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0xC0, 0xDC, 0xC0, 0}, {0xA6, 0xCA, 0xF0, 0}, {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0},
    {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
    {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
}};

std::vector<TPaletteEntry> WebCubeEntries(std::uint8_t flags) {
    std::vector<TPaletteEntry> entries(216);
    for (int i = 0; i < 216; ++i)
        entries[static_cast<std::size_t>(i)] = TPaletteEntry{
            static_cast<std::uint8_t>(51 * (i / 36)), static_cast<std::uint8_t>(51 * ((i / 6) % 6)),
            static_cast<std::uint8_t>(51 * (i % 6)), flags};
    return entries;
}

TPaletteEntry Grey(int value, std::uint8_t flags) {
    const auto v = static_cast<std::uint8_t>(value);
    return TPaletteEntry{v, v, v, flags};
}

}  // namespace

TPaletteHandle MakeWebCubePalette() { return CreatePalette(WebCubeEntries(0)); }

TPaletteHandle MakeGrayRampPalette() {
    std::vector<TPaletteEntry> entries(256);
    for (int i = 0; i < 256; ++i) entries[static_cast<std::size_t>(i)] = Grey(i, kNoCollapse);
    return CreatePalette(std::move(entries));
}

TPaletteHandle MakeBlackWhitePalette() {
    return CreatePalette({Grey(0, kNoCollapse), Grey(255, kNoCollapse)});
}

TPaletteHandle MakeStockGrayPalette() {
    return CreatePalette({Grey(0x00, kNoCollapse), Grey(0x80, kNoCollapse), Grey(0xC0, kNoCollapse),
                          Grey(0xFF, kNoCollapse)});
}

TPaletteHandle MakeStockColorPalette() {
    return CreatePalette(std::vector<TPaletteEntry>(kStockColors.begin(), kStockColors.end()));
}

TPaletteHandle MakeHalftonePalette() {
    std::vector<TPaletteEntry> entries(kStockColors.begin(), kStockColors.end());
    const std::vector<TPaletteEntry> cube = WebCubeEntries(0);
    entries.insert(entries.end(), cube.begin(), cube.end());
    // Four greys inside each of the five gaps between the cube's grey levels (51 apart).
    for (int level = 0; level < 5; ++level)
        for (int step = 1; step <= 4; ++step) entries.push_back(Grey(51 * level + step * 10, 0));
    return CreatePalette(std::move(entries));
}

TPaletteHandle TGIFImage::WebCubePalette() { return MakeWebCubePalette(); }
