// TInterlacePass: the four row passes of an interlaced GIF frame, shared by encoder and decoder.
#pragma once

#include <array>
#include <cstdint>

namespace detail {

/// One pass of GIF interlacing: rows Start, Start + Step, ... of the frame, top to bottom.
struct TInterlacePass {
    std::int32_t Start = 0;
    std::int32_t Step = 1;
};

/// The passes in the order the image data stores them; together they hold every row once.
inline constexpr std::array<TInterlacePass, 4> kInterlacePasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};

}  // namespace detail
