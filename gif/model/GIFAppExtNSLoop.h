// TGIFAppExtNSLoop: the looping application extension ("NETSCAPE2.0").
#pragma once

#include <cstdint>

#include "gif/model/GIFApplicationExtension.h"

/// The looping extension: how often an animation repeats, and an optional buffer hint.
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
  public:
    /// The identity is preset to "NETSCAPE2.0".
    explicit TGIFAppExtNSLoop(TGIFSubImage* owner);

    [[nodiscard]] const TGIFExtensionClass& ExtensionClass() const override;
    [[nodiscard]] static const TGIFExtensionClass& StaticClass();
    void WritePayload(TStream& stream) override;
    void ReadPayload(TStream& stream) override;

    /// 0 means endless.
    [[nodiscard]] std::uint16_t LoopCount() const noexcept { return FLoopCount; }
    void SetLoopCount(std::uint16_t value) noexcept { FLoopCount = value; }
    /// 0 means absent.
    [[nodiscard]] std::uint32_t BufferHint() const noexcept { return FBufferHint; }
    void SetBufferHint(std::uint32_t value) noexcept { FBufferHint = value; }
    [[nodiscard]] std::string ClassName() const override { return "TGIFAppExtNSLoop"; }

  private:
    std::uint16_t FLoopCount = 0;
    std::uint32_t FBufferHint = 0;
};
