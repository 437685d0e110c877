// TThread: a worker thread with a suspended start, and the blocking cross-thread call that
// runs a step on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/Object.h"
#include "platform/graphics/Graphic.h"

/// Thread priorities on the seven-step scale from idle (0) to time-critical (6).
enum class TThreadPriority : std::uint8_t {
    tpIdle = 0,
    tpLowest = 1,
    tpLower = 2,
    tpNormal = 3,
    tpHigher = 4,
    tpHighest = 5,
    tpTimeCritical = 6,
};

/// A thread whose body is Execute. It is created suspended: Resume (or Start) starts the
/// body. When the body has returned, OnTerminate runs on the main thread (through Synchronize)
/// and a thread that frees itself is destroyed on its own thread.
class TThread : public TObject {
  public:
    TThread();
    /// A thread that was started and does not free itself is told to terminate and joined.
    /// Never call it for a running thread that frees itself.
    ~TThread() override;

    /// Starts the body of a suspended thread; nothing when it runs already.
    void Resume();
    void Start() { Resume(); }
    /// Sets the terminate request, which the body checks through Terminated().
    void Terminate() noexcept;
    /// Blocks until the body and OnTerminate have finished; the caller must not be the main
    /// thread while OnTerminate is set and the body still runs, unless it pumps itself.
    void WaitFor();

    /// Hands the ownership of a thread that frees itself to the thread: it is destroyed on its
    /// own thread when its run ends. Returns the thread, still suspended.
    template <class T>
    static T* ReleaseToItself(std::unique_ptr<T> thread) {
        T* raw = thread.get();
        raw->SetFreeOnTerminate(true);
        raw->FSelf = std::move(thread);
        return raw;
    }

    [[nodiscard]] bool Terminated() const noexcept { return FTerminated.load(); }
    [[nodiscard]] bool Suspended() const;
    [[nodiscard]] bool Finished() const noexcept { return FFinished.load(); }
    [[nodiscard]] bool FreeOnTerminate() const noexcept { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool value) noexcept { FFreeOnTerminate = value; }
    /// Advisory: kept and reported, the system scheduler is not asked.
    [[nodiscard]] TThreadPriority Priority() const noexcept { return FPriority.load(); }
    void SetPriority(TThreadPriority value) noexcept { FPriority.store(value); }
    /// The error that ended the body, or none.
    [[nodiscard]] std::exception_ptr FatalException() const;

    /// Called with the thread as sender on the main thread after the body; set before Resume.
    TNotifyEvent OnTerminate;

    [[nodiscard]] std::string ClassName() const override { return "TThread"; }

  protected:
    /// The body; errors it raises end it and are kept as FatalException.
    virtual void Execute() = 0;
    /// The end-of-run notification, on the thread after the body: OnTerminate through
    /// Synchronize. Errors it raises are dropped.
    virtual void DoTerminate();

  private:
    void Run() noexcept;

    mutable std::mutex FLock;
    std::thread FThread;
    bool FStarted = false;
    bool FFreeOnTerminate = false;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<TThreadPriority> FPriority{TThreadPriority::tpNormal};
    std::exception_ptr FFatalException;
    std::unique_ptr<TThread> FSelf;
};

/// Runs method on the main thread and blocks the calling thread until it has run; an error it
/// raises is raised again in the caller. On the main thread it simply calls method.
void Synchronize(const std::function<void()>& method);
/// Runs the cross-thread calls queued so far (main thread only; elsewhere it does nothing).
/// With a timeout it first waits up to that many milliseconds for a call to arrive. Returns
/// true when it ran at least one.
bool CheckSynchronize(std::int32_t timeoutMs = 0);
/// The hook that tells the main thread's event loop to run CheckSynchronize soon. It is called
/// on the queuing thread each time a call is queued; empty for programs that pump themselves.
void SetWakeMainThread(std::function<void()> wake);

/// Handles the main thread's pending messages: the cross-thread calls, and the window
/// system's events when a window program installed its pump. True when the program was asked
/// to quit meanwhile (the request stays with the window system, which ends its loop).
[[nodiscard]] bool ProcessMessages();
/// Installs the window system's pump: handles pending events, true on a quit request.
void SetMessagePump(std::function<bool()> pump);

/// True on the thread that started the program.
[[nodiscard]] bool IsMainThread() noexcept;
