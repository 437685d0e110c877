// Available memory on POSIX systems: the kernel's own estimate where it gives one (Linux).
#include <cstdio>
#include <cstring>

#include "platform/os/SystemMemory.h"

std::uint64_t AvailableMemoryBytes() noexcept {
    // "MemAvailable:   12345678 kB": free memory plus what the caches would give back, which
    // is what new work can have without swapping. Other systems have no such file.
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr) return 0;
    std::uint64_t bytes = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long long kilobytes = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
            bytes = static_cast<std::uint64_t>(kilobytes) * 1024;
            break;
        }
    }
    std::fclose(file);
    return bytes;
}
