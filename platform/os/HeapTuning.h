// How the program's heap hands freed memory back to the system, and how a large block gets
// its pages before it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>

/// Has every freed block of 128 KiB or more go back to the system at once. Without it the C
/// library of Linux raises that bound to the largest block freed so far (up to 32 MiB), and
/// blocks below it stay with the heap of the thread that freed them, where other threads
/// cannot reuse them: a run that frees section-sized buffers on several threads then holds
/// far more memory than it uses. Call once at start-up, before any thread starts (the command
/// line does). Does nothing where the C library has no such bound.
void ReturnLargeBlocksToSystem() noexcept;

/// Has the system provide every page of a large, freshly allocated block that is about to be
/// written from end to end, on a few threads at once. A fresh block's pages otherwise come one
/// fault at a time on the thread that first writes them, which for a picture of 72 MB costs
/// about as much as reading it. Leaves the contents as they are, so it may run while other
/// threads write the block. Only a hint: blocks under 8 MB, and systems without the request,
/// are left alone.
void PopulatePages(void* block, std::size_t bytes) noexcept;

/// PopulatePages on a thread of its own while the caller goes on; the destructor waits for it.
/// The block must outlive this object.
class TPagePopulation {
  public:
    TPagePopulation(void* block, std::size_t bytes) noexcept;
    explicit TPagePopulation(std::span<std::uint8_t> block) noexcept
        : TPagePopulation(block.data(), block.size()) {}
    ~TPagePopulation();
    TPagePopulation(const TPagePopulation&) = delete;
    TPagePopulation& operator=(const TPagePopulation&) = delete;

  private:
    std::jthread FWorker;
};
