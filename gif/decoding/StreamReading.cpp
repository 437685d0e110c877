// The exact-read routine and the text sub-block reader.
#include "gif/decoding/StreamReading.h"

#include <array>
#include <string>

#include "gif/model/GIFException.h"
#include "platform/io/Stream.h"

// Turns stream reads into two contracts, a short read that throws and an optional byte that
// reports false, and builds the text sub-block loop on both.
void ReadExact(TStream& stream, std::span<std::uint8_t> buffer) {
    const auto count = static_cast<std::int64_t>(buffer.size());
    if (count == 0) return;
    if (stream.Read(buffer.data(), count) != count) throw GIFException(GIFMessages::kPrematureEnd);
}

bool ReadOptionalByte(TStream& stream, std::uint8_t& value) {
    std::uint8_t byte = 0;
    if (stream.Read(&byte, 1) != 1) return false;
    value = byte;
    return true;
}

void ReadTextBlocks(TStream& stream, TGIFTextLines& lines) {
    lines.clear();
    // A length byte is at most 255, so this one buffer fits every sub-block.
    std::array<std::uint8_t, 255> block{};
    std::uint8_t length = 0;
    while (ReadOptionalByte(stream, length) && length != 0) {
        const std::span<std::uint8_t> bytes(block.data(), length);
        // A sub-block cut short throws here, leaving the earlier lines in place.
        ReadExact(stream, bytes);
        std::size_t used = 0;
        while (used < bytes.size() && bytes[used] != 0) ++used;
        // Bytes 41 42 00 43 give used = 2, so 43 is dropped; a leading zero adds an empty line.
        lines.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
    }
}
