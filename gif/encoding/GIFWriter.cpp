// The sub-block writer: 255-byte data sub-blocks, one stream call each.
#include "gif/encoding/GIFWriter.h"

#include <algorithm>
#include <cstring>

#include "gif/encoding/EncodingMessages.h"
#include "platform/core/Exceptions.h"

TGIFStream::TGIFStream(TStream& target) : FTargetStream(target) {}

std::int64_t TGIFStream::Read(void*, std::int64_t) {
    throw Exception(EncodingMessages::kInvalidStreamOperation);
}

std::int64_t TGIFStream::Write(const void*, std::int64_t) {
    throw Exception(EncodingMessages::kInvalidStreamOperation);
}

std::int64_t TGIFStream::Seek(std::int64_t, TSeekOrigin) {
    throw Exception(EncodingMessages::kInvalidStreamOperation);
}

TGIFWriter::~TGIFWriter() {
    if (!FPendingData) return;
    // A destructor must not throw; EncodeFrame flushes explicitly where an error must surface.
    try {
        FlushBlock();
    } catch (...) {
    }
}

std::int64_t TGIFWriter::Write(const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::int64_t remaining = count;
    while (remaining > 0) {
        const std::int64_t room = kBlockBufferSize - FBlockFill;
        const std::int64_t take = std::min(room, remaining);
        std::memcpy(FBlockBuffer.data() + FBlockFill, bytes, static_cast<std::size_t>(take));
        FBlockFill += static_cast<int>(take);
        bytes += take;
        remaining -= take;
        if (FBlockFill == kBlockBufferSize) FlushBlock();
    }
    // Set from what is left in the buffer, not once on entry: a flush inside the loop clears
    // the flag, and bytes copied after it must still go out when the writer is freed.
    FPendingData = FBlockFill > 1;
    return count;
}

void TGIFWriter::FlushBlock() {
    if (FBlockFill > 0) {
        FBlockBuffer[0] = static_cast<std::uint8_t>(FBlockFill - 1);
        // Reset first: a failed write must not leave the block to be written again on destruction.
        const int fill = FBlockFill;
        FBlockFill = 1;
        FPendingData = false;
        FTargetStream.WriteBuffer(FBlockBuffer.data(), fill);
    }
}
