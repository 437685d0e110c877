// TEvent: an event a thread waits on with a time-out, set by another thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/core/Object.h"

/// How a wait ended.
enum class TWaitResult : std::uint8_t { wrSignaled, wrTimeout };

/// A wait without a time limit.
inline constexpr std::uint32_t kInfiniteWait = 0xFFFFFFFF;

/// An event. An auto-reset event lets one wait through per SetEvent and is then reset; a
/// manual-reset one stays set until ResetEvent.
class TEvent : public TObject {
  public:
    TEvent(bool manualReset, bool initialState) noexcept
        : FManualReset(manualReset), FSignaled(initialState) {}

    void SetEvent();
    void ResetEvent();
    /// Waits until the event is set or timeoutMs milliseconds have passed (kInfiniteWait: no
    /// limit).
    [[nodiscard]] TWaitResult WaitFor(std::uint32_t timeoutMs);

    [[nodiscard]] std::string ClassName() const override { return "TEvent"; }

  private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FManualReset;
    bool FSignaled;
};
