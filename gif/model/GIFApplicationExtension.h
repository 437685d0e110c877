// TGIFApplicationExtension: the base of application extensions (label 0xFF).
#pragma once

#include <array>
#include <cstdint>

#include "gif/model/GIFExtension.h"

/// An application identity: 8-byte identifier, then 3-byte authentication code.
using TGIFAppIdentity = std::array<std::uint8_t, 11>;

/// Makes an identity from an 11-character text such as "NETSCAPE2.0".
[[nodiscard]] TGIFAppIdentity MakeAppIdentity(const char (&text)[12]) noexcept;

/// An application extension; subclasses write and read their payload sub-blocks.
class TGIFApplicationExtension : public TGIFExtension {
  public:
    static constexpr std::uint8_t kLabel = 0xFF;

    /// The identity starts zero-filled.
    explicit TGIFApplicationExtension(TGIFSubImage* owner) : TGIFExtension(owner) {}

    /// Writes introducer, label, 0x0B, the identity, then the payload.
    void SaveToStream(TStream& stream) override;
    /// Reads introducer, label, the identity block, then the payload.
    void LoadFromStream(TStream& stream) override;
    [[nodiscard]] std::uint8_t ExtensionLabel() const override { return kLabel; }
    [[nodiscard]] const TGIFExtensionClass& ExtensionClass() const override;
    /// The registry's class for label 0xFF; its factory makes a TGIFUnknownAppExtension
    /// because this class cannot read a payload itself.
    [[nodiscard]] static const TGIFExtensionClass& StaticClass();
    /// Writes the data sub-blocks after the identity, with the terminator.
    virtual void WritePayload(TStream& stream) = 0;
    /// Reads the data sub-blocks after the identity, with the terminator.
    virtual void ReadPayload(TStream& stream) = 0;

    /// Reads the identity block and returns the class it names (see the registries).
    [[nodiscard]] static const TGIFExtensionClass* RefineExtensionClass(
        const TGIFExtensionClass& self, TStream& stream);

    [[nodiscard]] TGIFAppIdentity& AppIdentity() noexcept { return FAppIdentity; }
    [[nodiscard]] const TGIFAppIdentity& AppIdentity() const noexcept { return FAppIdentity; }
    [[nodiscard]] std::string ClassName() const override { return "TGIFApplicationExtension"; }

  private:
    TGIFAppIdentity FAppIdentity{};
};
