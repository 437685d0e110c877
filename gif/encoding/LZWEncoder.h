// TLZWEncoder: the variable-length-code LZW encoder of GIF image data.
#pragma once

#include <cstdint>
#include <memory>

#include "gif/encoding/GIFEncoder.h"
#include "gif/encoding/HashTable.h"

/// Encodes a frame's indices with LZW: a clear code first, codes from the clear code + 2 up to
/// 4094, and a clear code (never a stored 4095) when the table is full.
class TLZWEncoder : public TGIFEncoder {
  public:
    TLZWEncoder() = default;
    ~TLZWEncoder() override;

    /// The base packing, then the width rule: the width grows right after the code whose
    /// emission finds the next free code beyond the current width, and returns to the start
    /// width right after a clear code.
    void EmitCode(std::uint16_t code) override;
    /// The clear code, then an empty string table.
    void EmitReset() override;
    void EncodePixels() override;

    [[nodiscard]] std::string ClassName() const override { return "TLZWEncoder"; }

  private:
    /// The hot loop over the walk's pixel runs; the state lives in registers meanwhile.
    void EncodeRuns();
    template <bool kCheckLimit>
    void EncodeRunsWithLimit();

    std::uint16_t FCurrentPrefix = 0;
    std::uint16_t FNextFreeCode = 0;
    std::unique_ptr<THashTable> FCodeTable;
};
