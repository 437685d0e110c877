// Heap tuning: the C library's bound for blocks that are mapped and unmapped on their own, and
// the pages of large blocks taken ahead of their first write.
#include "platform/os/HeapTuning.h"

#include <algorithm>
#include <cstdint>
// Any C library header tells whether the C library is glibc.
#include <cstdlib>
#include <exception>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

void ReturnLargeBlocksToSystem() noexcept {
#if defined(__GLIBC__)
    // The library's own starting value; setting it at all stops it from moving.
    constexpr int kMappedBlockBytes = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
#endif
}

namespace {

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
constexpr std::size_t kPageBytes = 4096;
// A thread takes at least this much: below it a thread costs more than the faults it saves.
constexpr std::size_t kBytesPerThread = std::size_t{8} << 20;
// The page allocator's locks are shared, so more threads than this gain little.
constexpr std::size_t kMostThreads = 4;

// The request holds the process's memory map for reading while it works, and a thread that
// maps or unmaps a block meanwhile waits for it; in steps of this size such a thread waits a
// step, not a whole range.
constexpr std::uintptr_t kStepBytes = std::uintptr_t{1} << 20;

void PopulateRange(std::uintptr_t first, std::uintptr_t last) noexcept {
    for (std::uintptr_t at = first; at < last; at += kStepBytes) {
        const std::uintptr_t bytes = std::min(kStepBytes, last - at);
        // An old kernel refuses the request (EINVAL); the pages then simply come on first
        // write, and the rest need not be asked for.
        if (madvise(reinterpret_cast<void*>(at), bytes, MADV_POPULATE_WRITE) != 0) return;
    }
}
#endif

}  // namespace

void PopulatePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (block == nullptr || bytes < kBytesPerThread) return;
    // Only whole pages inside the block: its first and last may be shared with other blocks.
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kPageBytes - 1) & ~(kPageBytes - 1);
    const std::uintptr_t last = (start + bytes) & ~(kPageBytes - 1);
    if (last <= first) return;
    const std::size_t pages = (last - first) / kPageBytes;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts =
        std::clamp<std::size_t>(bytes / kBytesPerThread, 1, std::min(cores, kMostThreads));
    const auto partStart = [&](std::size_t part) {
        return first + pages * part / parts * kPageBytes;
    };
    std::vector<std::jthread> helpers;
    try {
        helpers.reserve(parts - 1);
        for (std::size_t part = 1; part < parts; ++part)
            helpers.emplace_back(PopulateRange, partStart(part), partStart(part + 1));
    } catch (const std::exception&) {
        // No thread to be had: the parts without one come on first write.
    }
    PopulateRange(first, partStart(1));
#endif
}

TPagePopulation::TPagePopulation([[maybe_unused]] void* block,
                                 [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (block == nullptr || bytes < kBytesPerThread) return;
    try {
        FWorker = std::jthread(PopulatePages, block, bytes);
    } catch (const std::exception&) {
        // Without a thread the pages come on first write, as they would anyway.
    }
#endif
}

TPagePopulation::~TPagePopulation() = default;
