// TGIFStream and TGIFWriter: the sink that cuts image data into GIF data sub-blocks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/io/Stream.h"

/// Base of the sub-block writer: a write-only stream in front of a target stream. Read, Write
/// and Seek raise the platform's Exception "Invalid stream operation".
class TGIFStream : public TStream {
  public:
    /// A stream that delivers to target (not owned; it must outlive this object).
    explicit TGIFStream(TStream& target);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

    [[nodiscard]] std::string ClassName() const override { return "TGIFStream"; }

  protected:
    /// Byte 0 takes the length of the sub-block when it is written, bytes 1 to 255 the data.
    static constexpr int kBlockBufferSize = 256;

    TStream& FTargetStream;
    std::array<std::uint8_t, kBlockBufferSize> FBlockBuffer{};
    /// Bytes of FBlockBuffer in use, the length byte included: 1 means empty.
    int FBlockFill = 1;
};

/// Collects bytes into sub-blocks of 255 data bytes, each written with one WriteBuffer call
/// (a short write raises the platform's EWriteError). A zero-length sub-block is never written.
class TGIFWriter : public TGIFStream {
  public:
    explicit TGIFWriter(TStream& target) : TGIFStream(target) {}
    /// Writes the pending partial sub-block; an error doing so is swallowed here, so callers that
    /// must see it call FlushBlock first.
    ~TGIFWriter() override;

    /// Appends count bytes; returns count.
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    /// Appends one byte (the encoders' hot path; same effect as Write of one byte).
    void PutByte(std::uint8_t value) {
        FPendingData = true;
        FBlockBuffer[static_cast<std::size_t>(FBlockFill++)] = value;
        if (FBlockFill == kBlockBufferSize) FlushBlock();
    }
    /// Writes the collected bytes as one sub-block (length byte, then the data) and empties it.
    void FlushBlock();
    /// Whether bytes were written since the last FlushBlock.
    [[nodiscard]] bool PendingData() const noexcept { return FPendingData; }

    [[nodiscard]] std::string ClassName() const override { return "TGIFWriter"; }

  private:
    bool FPendingData = false;
};
