// Available memory on Windows: the physical memory the system reports as available.
#include <windows.h>

#include "platform/os/SystemMemory.h"

std::uint64_t AvailableMemoryBytes() noexcept {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) == 0) return 0;
    return status.ullAvailPhys;
}
