// TGIFGraphicControlExtension: a frame's transparency, delay and disposal (label 0xF9).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "gif/model/GIFExtension.h"

/// The 6-byte control block as stored: size (4), flags, delay (u16 LE), transparent index, 0.
struct TGIFControlBlock {
    static constexpr std::size_t kSize = 6;
    std::uint8_t BlockSize = 4;
    std::uint8_t Flags = 0;  // bit 0 transparent, bit 1 user input, bits 2-4 disposal
    std::uint16_t Delay = 0;
    std::uint8_t TransparentIndex = 0;
    std::uint8_t Terminator = 0;

    [[nodiscard]] std::array<std::uint8_t, kSize> ToBytes() const noexcept;
    [[nodiscard]] static TGIFControlBlock FromBytes(
        std::span<const std::uint8_t, kSize> bytes) noexcept;
    friend bool operator==(const TGIFControlBlock&, const TGIFControlBlock&) = default;
};

/// The graphic control extension. It becomes its frame's ControlExtension when the frame has
/// none; destroying it clears the frame's transparency and ControlExtension as needed.
class TGIFGraphicControlExtension : public TGIFExtension {
  public:
    static constexpr std::uint8_t kLabel = 0xF9;

    explicit TGIFGraphicControlExtension(TGIFSubImage* owner);
    ~TGIFGraphicControlExtension() override;

    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    [[nodiscard]] std::uint8_t ExtensionLabel() const override { return kLabel; }
    [[nodiscard]] const TGIFExtensionClass& ExtensionClass() const override;
    [[nodiscard]] static const TGIFExtensionClass& StaticClass();

    [[nodiscard]] bool TransparentFlag() const noexcept { return (FControlBlock.Flags & 1) != 0; }
    /// Also sets the frame's HasTransparency to the same value.
    void SetTransparentFlag(bool value);
    [[nodiscard]] std::uint8_t TransparentIndex() const noexcept {
        return FControlBlock.TransparentIndex;
    }
    /// An index at or above the EntryCount of a non-empty ActiveColors warns "Invalid color
    /// index" and stores 0.
    void SetTransparentIndex(std::uint8_t value);
    [[nodiscard]] std::uint16_t DelayHundredths() const noexcept { return FControlBlock.Delay; }
    void SetDelayHundredths(std::uint16_t value) noexcept { FControlBlock.Delay = value; }
    [[nodiscard]] bool WaitForInput() const noexcept { return (FControlBlock.Flags & 2) != 0; }
    void SetWaitForInput(bool value) noexcept;
    [[nodiscard]] std::uint8_t DisposalCode() const noexcept {
        return static_cast<std::uint8_t>((FControlBlock.Flags >> 2) & 7);
    }
    /// Sets bits 2 to 4, keeping the other bits.
    void SetDisposalCode(std::uint8_t value) noexcept;

    [[nodiscard]] TGIFControlBlock& ControlBlock() noexcept { return FControlBlock; }
    [[nodiscard]] const TGIFControlBlock& ControlBlock() const noexcept { return FControlBlock; }
    [[nodiscard]] std::string ClassName() const override { return "TGIFGraphicControlExtension"; }

  private:
    TGIFControlBlock FControlBlock;
};
