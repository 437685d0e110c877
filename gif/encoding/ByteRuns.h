// Finding the end of a run of one byte value, eight bytes at a time (the run-length encoder's
// pixel loop and the optimizer's crop).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace detail {

/// The first byte in [pixel, end) that differs from value, or end.
[[nodiscard]] inline const std::uint8_t* SkipRun(const std::uint8_t* pixel, const std::uint8_t* end,
                                                 std::uint8_t value) noexcept {
    const std::uint64_t pattern = 0x0101010101010101ull * value;
    while (end - pixel >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, pixel, sizeof word);
        const std::uint64_t differ = word ^ pattern;
        if (differ != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return pixel + (std::countr_zero(differ) >> 3);
            else
                return pixel + (std::countl_zero(differ) >> 3);
        }
        pixel += 8;
    }
    while (pixel != end && *pixel == value) ++pixel;
    return pixel;
}

/// One past the last byte in [begin, end) that differs from value, or begin.
[[nodiscard]] inline const std::uint8_t* SkipRunBackward(const std::uint8_t* begin,
                                                         const std::uint8_t* end,
                                                         std::uint8_t value) noexcept {
    const std::uint64_t pattern = 0x0101010101010101ull * value;
    while (end - begin >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, end - 8, sizeof word);
        const std::uint64_t differ = word ^ pattern;
        if (differ != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return end - (std::countl_zero(differ) >> 3);
            else
                return end - (std::countr_zero(differ) >> 3);
        }
        end -= 8;
    }
    while (end != begin && end[-1] == value) --end;
    return end;
}

}  // namespace detail
