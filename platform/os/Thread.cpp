// Threads, the queue of cross-thread calls and the main thread's pump.
#include "platform/os/Thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <system_error>

#include "platform/core/Exceptions.h"

namespace {

// Taken while the program starts, which happens on its main thread.
const std::thread::id kMainThread = std::this_thread::get_id();

struct TSyncCall {
    const std::function<void()>* Method = nullptr;
    std::exception_ptr Error;
    bool Done = false;
};

struct TSyncQueue {
    std::mutex Lock;
    std::condition_variable Arrived;   // the main thread waits here for calls
    std::condition_variable Finished;  // callers wait here for their call to have run
    std::deque<TSyncCall*> Calls;
    std::function<void()> Wake;
    std::function<bool()> Pump;
};

// Never destroyed: a thread that was left to end on its own may still wait in Synchronize
// while the program exits, and destroying a condition variable with waiters blocks.
TSyncQueue& Queue() {
    static TSyncQueue* const queue = std::make_unique<TSyncQueue>().release();
    return *queue;
}

}  // namespace

TThread::TThread() = default;

TThread::~TThread() {
    bool started = false;
    {
        std::lock_guard lock(FLock);
        started = FStarted;
        if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id()) {
            // A thread destroyed by its own body's end cannot join itself.
            FThread.detach();
            return;
        }
    }
    if (!started) return;
    Terminate();
    try {
        WaitFor();
    } catch (...) {
    }
}

void TThread::Resume() {
    std::lock_guard lock(FLock);
    if (FStarted) return;
    try {
        FThread = std::thread(&TThread::Run, this);
    } catch (const std::system_error&) {
        throw EOutOfResources(PlatformMessages::kOutOfResources);
    }
    FStarted = true;
}

void TThread::Terminate() noexcept { FTerminated.store(true); }

void TThread::WaitFor() {
    // The end-of-run notification needs the main thread; waiting there must keep it pumping.
    if (IsMainThread()) {
        while (!FFinished.load()) CheckSynchronize(10);
    }
    std::thread thread;
    {
        std::lock_guard lock(FLock);
        thread = std::move(FThread);
    }
    if (thread.joinable()) thread.join();
}

bool TThread::Suspended() const {
    std::lock_guard lock(FLock);
    return !FStarted;
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard lock(FLock);
    return FFatalException;
}

void TThread::DoTerminate() {
    if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Run() noexcept {
    try {
        Execute();
    } catch (...) {
        std::lock_guard lock(FLock);
        FFatalException = std::current_exception();
    }
    try {
        DoTerminate();
    } catch (...) {
    }
    std::unique_ptr<TThread> self;
    {
        // Also waits for Resume to have stored the thread handle.
        std::lock_guard lock(FLock);
        if (FSelf != nullptr) {
            self = std::move(FSelf);
            FThread.detach();
        }
    }
    FFinished.store(true);
    // A thread that owns itself ends here, on its own thread.
    self.reset();
}

void Synchronize(const std::function<void()>& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    TSyncQueue& queue = Queue();
    TSyncCall call;
    call.Method = &method;
    std::unique_lock lock(queue.Lock);
    queue.Calls.push_back(&call);
    queue.Arrived.notify_all();
    if (queue.Wake) queue.Wake();
    queue.Finished.wait(lock, [&call] { return call.Done; });
    lock.unlock();
    if (call.Error) std::rethrow_exception(call.Error);
}

bool CheckSynchronize(std::int32_t timeoutMs) {
    if (!IsMainThread()) return false;
    TSyncQueue& queue = Queue();
    std::unique_lock lock(queue.Lock);
    if (queue.Calls.empty() && timeoutMs > 0)
        queue.Arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&queue] { return !queue.Calls.empty(); });
    // One call at a time, so that a call which itself waits for another thread (and pumps)
    // finds the calls queued behind it. Calls arriving meanwhile wait for the next round.
    std::size_t left = queue.Calls.size();
    bool ran = false;
    while (left-- > 0 && !queue.Calls.empty()) {
        TSyncCall* call = queue.Calls.front();
        queue.Calls.pop_front();
        lock.unlock();
        try {
            (*call->Method)();
        } catch (...) {
            call->Error = std::current_exception();
        }
        lock.lock();
        call->Done = true;
        queue.Finished.notify_all();
        ran = true;
    }
    return ran;
}

void SetWakeMainThread(std::function<void()> wake) {
    TSyncQueue& queue = Queue();
    std::lock_guard lock(queue.Lock);
    queue.Wake = std::move(wake);
}

bool ProcessMessages() {
    CheckSynchronize();
    std::function<bool()> pump;
    {
        TSyncQueue& queue = Queue();
        std::lock_guard lock(queue.Lock);
        pump = queue.Pump;
    }
    return pump ? pump() : false;
}

void SetMessagePump(std::function<bool()> pump) {
    TSyncQueue& queue = Queue();
    std::lock_guard lock(queue.Lock);
    queue.Pump = std::move(pump);
}

bool IsMainThread() noexcept { return std::this_thread::get_id() == kMainThread; }
