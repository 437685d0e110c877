// Small helpers of the writer: checked writes of single bytes and little-endian numbers.
#pragma once

#include <cstdint>

#include "platform/io/Stream.h"

namespace detail {

/// Writes one byte; a short write raises EWriteError.
inline void WriteByte(TStream& stream, std::uint8_t value) { stream.WriteBuffer(&value, 1); }

/// Writes a 16-bit number, little-endian.
inline void WriteU16LE(TStream& stream, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                   static_cast<std::uint8_t>(value >> 8)};
    stream.WriteBuffer(bytes, 2);
}

/// Writes a 32-bit number, little-endian.
inline void WriteU32LE(TStream& stream, std::uint32_t value) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    stream.WriteBuffer(bytes, 4);
}

}  // namespace detail
