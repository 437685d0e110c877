// The millisecond clock of timing loops.
#pragma once

#include <chrono>
#include <cstdint>

/// Milliseconds on a steady clock since an arbitrary start; never goes back.
[[nodiscard]] inline std::int64_t MillisecondClock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
