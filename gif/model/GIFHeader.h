// TGIFHeader: the logical screen descriptor and the global colour table of a document.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "gif/model/GIFGlobalColorMap.h"
#include "gif/model/GIFItem.h"
#include "platform/core/Types.h"

/// The 7-byte logical screen descriptor, held as stored in a file.
struct TGIFScreenDescriptor {
    static constexpr std::size_t kSize = 7;
    std::uint16_t LogicalWidth = 0;
    std::uint16_t LogicalHeight = 0;
    std::uint8_t ScreenFlags = 0;  // 0x80 global table, 0x70 resolution, 0x08 sort, 0x07 size
    std::uint8_t BackgroundIndex = 0;
    std::uint8_t AspectByte = 0;

    /// The bytes as stored in a file (numbers little-endian).
    [[nodiscard]] std::array<std::uint8_t, kSize> ToBytes() const noexcept;
    /// The record from its stored bytes.
    [[nodiscard]] static TGIFScreenDescriptor FromBytes(
        std::span<const std::uint8_t, kSize> bytes) noexcept;
    friend bool operator==(const TGIFScreenDescriptor&, const TGIFScreenDescriptor&) = default;
};

/// The document header; owns the global colour table.
class TGIFHeader : public TGIFItem {
  public:
    explicit TGIFHeader(TGIFImage* owner);
    ~TGIFHeader() override;

    /// From a header: the global table and all 7 descriptor bytes. From a colour table:
    /// ClearHeader, then the table. Anything else raises the conversion error.
    void Assign(const TPersistent* source) override;
    /// 2 when the global table is sorted by use or AspectByte is not 0, else 1.
    [[nodiscard]] int RequiredVersion() const override;
    /// Writes the signature, the screen descriptor and the global table.
    void SaveToStream(TStream& stream) override;
    /// Reads the signature, the screen descriptor and the global table.
    void LoadFromStream(TStream& stream) override;

    /// Empties the global table and zeroes the descriptor.
    void ClearHeader();
    /// Recomputes ScreenFlags from the global table and every frame's table.
    void UpdateScreenFlags();
    /// The colour of BackgroundIndex in the global table.
    [[nodiscard]] TColor BackgroundColorValue();
    [[nodiscard]] int GlobalBitsPerPixel() const noexcept;
    [[nodiscard]] int GlobalColorResolution() const noexcept;

    [[nodiscard]] TGIFScreenDescriptor& ScreenDescriptor() noexcept { return FScreenDescriptor; }
    [[nodiscard]] const TGIFScreenDescriptor& ScreenDescriptor() const noexcept {
        return FScreenDescriptor;
    }
    [[nodiscard]] TGIFGlobalColorMap& GlobalColors() noexcept { return *FGlobalColors; }
    [[nodiscard]] const TGIFGlobalColorMap& GlobalColors() const noexcept { return *FGlobalColors; }

    [[nodiscard]] std::string ClassName() const override { return "TGIFHeader"; }

  private:
    TGIFScreenDescriptor FScreenDescriptor;
    std::unique_ptr<TGIFGlobalColorMap> FGlobalColors;
};
