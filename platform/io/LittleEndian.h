// Little-endian numbers in byte buffers, as the bitmap and GIF formats store them. Callers
// check the bounds; these read the bytes at the pointer.
#pragma once

#include <cstdint>

/// The 16-bit number in the two bytes at at, low byte first.
[[nodiscard]] constexpr std::uint16_t LoadU16LE(const std::uint8_t* at) noexcept {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

/// The 32-bit number in the four bytes at at, low byte first.
[[nodiscard]] constexpr std::uint32_t LoadU32LE(const std::uint8_t* at) noexcept {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}
