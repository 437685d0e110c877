// The event's waits, on one mutex and condition variable.
#include "platform/os/SyncObjects.h"

#include <chrono>

void TEvent::SetEvent() {
    {
        std::lock_guard lock(FLock);
        FSignaled = true;
    }
    // Every waiter is woken, but with an auto-reset event the first to regain FLock consumes the
    // signal and the rest wait on.
    FChanged.notify_all();
}

void TEvent::ResetEvent() {
    std::lock_guard lock(FLock);
    FSignaled = false;
}

// An event already set returns without blocking, so a timeoutMs of 0 just polls.
TWaitResult TEvent::WaitFor(std::uint32_t timeoutMs) {
    std::unique_lock lock(FLock);
    const auto signaled = [this] { return FSignaled; };
    if (timeoutMs == kInfiniteWait) {
        FChanged.wait(lock, signaled);
    } else if (!FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), signaled)) {
        return TWaitResult::wrTimeout;
    }
    if (!FManualReset) FSignaled = false;
    return TWaitResult::wrSignaled;
}
