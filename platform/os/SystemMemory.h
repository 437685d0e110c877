// How much memory the system can still give this program without swapping.
#pragma once

#include <cstdint>

/// The bytes of memory the system can give new work now without swapping (on Linux the
/// kernel's MemAvailable estimate, on Windows the available physical memory); 0 when the
/// system does not tell. One implementation per system (SystemMemoryPosix.cpp,
/// SystemMemoryWindows.cpp).
[[nodiscard]] std::uint64_t AvailableMemoryBytes() noexcept;
