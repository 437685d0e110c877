// TGIFTextExtension: a plain text extension (label 0x01) with its text grid and lines.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gif/model/GIFExtension.h"

/// The 13-byte text block as stored: size (12), grid left, top, width, height (u16 LE each),
/// cell width, cell height, foreground index, background index.
struct TGIFTextBlock {
    static constexpr std::size_t kSize = 13;
    std::uint8_t BlockSize = 12;
    std::uint16_t GridLeft = 0;
    std::uint16_t GridTop = 0;
    std::uint16_t GridWidth = 0;
    std::uint16_t GridHeight = 0;
    std::uint8_t CellWidth = 0;
    std::uint8_t CellHeight = 0;
    std::uint8_t ForegroundIndex = 0;
    std::uint8_t BackgroundIndex = 0;

    [[nodiscard]] std::array<std::uint8_t, kSize> ToBytes() const noexcept;
    [[nodiscard]] static TGIFTextBlock FromBytes(
        std::span<const std::uint8_t, kSize> bytes) noexcept;
    friend bool operator==(const TGIFTextBlock&, const TGIFTextBlock&) = default;
};

/// A list of text lines (8-bit text), as held by text and comment extensions.
using TGIFTextLines = std::vector<std::string>;

/// The plain text extension.
class TGIFTextExtension : public TGIFExtension {
  public:
    static constexpr std::uint8_t kLabel = 0x01;

    explicit TGIFTextExtension(TGIFSubImage* owner) : TGIFExtension(owner) {}

    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    [[nodiscard]] std::uint8_t ExtensionLabel() const override { return kLabel; }
    [[nodiscard]] const TGIFExtensionClass& ExtensionClass() const override;
    [[nodiscard]] static const TGIFExtensionClass& StaticClass();

    [[nodiscard]] TGIFTextBlock& TextBlock() noexcept { return FTextBlock; }
    [[nodiscard]] const TGIFTextBlock& TextBlock() const noexcept { return FTextBlock; }
    [[nodiscard]] TGIFTextLines& TextLines() noexcept { return FTextLines; }
    [[nodiscard]] const TGIFTextLines& TextLines() const noexcept { return FTextLines; }
    [[nodiscard]] std::string ClassName() const override { return "TGIFTextExtension"; }

  private:
    TGIFTextBlock FTextBlock;
    TGIFTextLines FTextLines;
};
