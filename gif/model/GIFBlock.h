// TGIFBlock: one raw data sub-block of an unknown application extension.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Object.h"

/// A sub-block: its length byte and that many bytes (zero-filled on creation).
class TGIFBlock : public TObject {
  public:
    explicit TGIFBlock(std::uint8_t length) : FBlockLength(length), FBlockBytes(length, 0) {}

    [[nodiscard]] std::uint8_t BlockLength() const noexcept { return FBlockLength; }
    [[nodiscard]] const std::vector<std::uint8_t>& BlockBytes() const noexcept {
        return FBlockBytes;
    }
    [[nodiscard]] std::vector<std::uint8_t>& BlockBytes() noexcept { return FBlockBytes; }

  private:
    std::uint8_t FBlockLength;
    std::vector<std::uint8_t> FBlockBytes;
};
