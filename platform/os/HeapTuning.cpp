// Heap tuning: the C library's bound for blocks that are mapped and unmapped on their own.
#include "platform/os/HeapTuning.h"

// Any C library header tells whether the C library is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnLargeBlocksToSystem() noexcept {
#if defined(__GLIBC__)
    // The library's own starting value; setting it at all stops it from moving.
    constexpr int kMappedBlockBytes = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
#endif
}
