// The bytes that open each kind of block in a GIF file; the reader and the writer share them.
#pragma once

#include <cstdint>

namespace GIFBlockCodes {
inline constexpr std::uint8_t kExtensionIntroducer = 0x21;  // '!'
inline constexpr std::uint8_t kImageSeparator = 0x2C;       // ','
inline constexpr std::uint8_t kTrailer = 0x3B;              // ';'
}  // namespace GIFBlockCodes
