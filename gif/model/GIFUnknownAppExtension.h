// TGIFUnknownAppExtension: an application extension of unregistered identity, kept raw.
#pragma once

#include <memory>
#include <vector>

#include "gif/model/GIFApplicationExtension.h"
#include "gif/model/GIFBlock.h"

/// Keeps the data sub-blocks of an unknown application extension byte for byte.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
  public:
    explicit TGIFUnknownAppExtension(TGIFSubImage* owner) : TGIFApplicationExtension(owner) {}

    [[nodiscard]] const TGIFExtensionClass& ExtensionClass() const override;
    [[nodiscard]] static const TGIFExtensionClass& StaticClass();
    void WritePayload(TStream& stream) override;
    void ReadPayload(TStream& stream) override;

    [[nodiscard]] std::vector<std::unique_ptr<TGIFBlock>>& RawBlocks() noexcept {
        return FRawBlocks;
    }
    [[nodiscard]] const std::vector<std::unique_ptr<TGIFBlock>>& RawBlocks() const noexcept {
        return FRawBlocks;
    }
    [[nodiscard]] std::string ClassName() const override { return "TGIFUnknownAppExtension"; }

  private:
    std::vector<std::unique_ptr<TGIFBlock>> FRawBlocks;
};
