// Tests of the thread machinery: the suspended start, the end-of-run call on the main thread,
// threads that free themselves, the blocking cross-thread call and the auto-reset event.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/os/Clock.h"
#include "platform/os/SyncObjects.h"
#include "platform/os/Thread.h"

namespace {

// Runs a given function as the thread's body and passes it the thread itself, so that a test can
// write the body as a lambda and still ask whether the thread should end.
class TBodyThread : public TThread {
  public:
    explicit TBodyThread(std::function<void(TBodyThread&)> body) : FBody(std::move(body)) {}
    // The body lives in FBody, a member of this class, so the run must be over before the members
    // are destroyed; the base destructor comes too late for that. Terminate comes first so that a
    // body polling CheckTerminated leaves its loop, or WaitFor would not return. A thread that was
    // never started has no run to wait for.
    ~TBodyThread() override {
        Terminate();
        if (!Suspended()) WaitFor();
    }
    bool CheckTerminated() const { return Terminated(); }

  protected:
    void Execute() override { FBody(*this); }

  private:
    std::function<void(TBodyThread&)> FBody;
};

// Serves the calls queued for the main thread until done() holds. The limit of 10 seconds turns a
// hang into a false result, which the caller's EXPECT_TRUE reports.
bool PumpUntil(const std::function<bool()>& done) {
    const std::int64_t end = MillisecondClock() + 10000;
    while (!done()) {
        if (MillisecondClock() > end) return false;
        CheckSynchronize(5);
    }
    return true;
}

TEST(ThreadTest, StartsSuspendedAndEndsOnTheMainThread) {
    std::atomic<bool> ran{false};
    bool terminateOnMain = false;
    TBodyThread thread([&](TBodyThread&) { ran = true; });
    thread.OnTerminate = [&](TObject* sender) {
        terminateOnMain = IsMainThread() && sender == &thread;
    };
    EXPECT_TRUE(thread.Suspended());
    EXPECT_FALSE(ran.load());
    thread.Start();
    thread.WaitFor();  // pumps: the end-of-run call runs here
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(terminateOnMain);
    EXPECT_TRUE(thread.Finished());
}

TEST(ThreadTest, SynchronizeBlocksUntilTheMainThreadRanTheCallAndPassesErrorsBack) {
    std::atomic<int> stage{0};
    std::string caught;
    TBodyThread thread([&](TBodyThread&) {
        // A wrong thread would leave -1 here and the step to 2 below would be skipped, as it would
        // if Synchronize returned before the call ran. The final 2 therefore proves both points.
        Synchronize([&] { stage = IsMainThread() ? 1 : -1; });
        // Only reached once the call has run.
        if (stage.load() == 1) stage = 2;
        try {
            Synchronize([] { throw std::runtime_error("from the main thread"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    thread.Start();
    // The main thread has to keep serving calls here: the body blocks in Synchronize until they
    // have run, so a wait that served nothing would hang both threads.
    EXPECT_TRUE(PumpUntil([&] { return thread.Finished(); }));
    EXPECT_EQ(stage.load(), 2);
    EXPECT_EQ(caught, "from the main thread");
    // On the main thread the call simply runs.
    bool direct = false;
    Synchronize([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST(ThreadTest, BodyErrorsAreKeptAndTerminateIsSeen) {
    TBodyThread failing([](TBodyThread&) { throw std::runtime_error("body"); });
    failing.Start();
    failing.WaitFor();
    ASSERT_TRUE(failing.FatalException() != nullptr);
    EXPECT_THROW(std::rethrow_exception(failing.FatalException()), std::runtime_error);

    TEvent started(true, false);
    TBodyThread looping([&](TBodyThread& self) {
        started.SetEvent();
        while (!self.CheckTerminated()) std::this_thread::yield();
    });
    looping.Start();
    // Makes sure the body is running before Terminate is called, so that the loop itself has to
    // notice the request.
    EXPECT_EQ(started.WaitFor(5000), TWaitResult::wrSignaled);
    looping.Terminate();
    looping.WaitFor();
    EXPECT_TRUE(looping.Finished());
}

TEST(ThreadTest, AThreadHandedToItselfFreesItselfAfterItsRun) {
    std::atomic<bool> destroyed{false};
    class TWatched : public TThread {
      public:
        explicit TWatched(std::atomic<bool>& destroyed) : FDestroyed(destroyed) {}
        ~TWatched() override { FDestroyed = true; }

      protected:
        void Execute() override {}

      private:
        std::atomic<bool>& FDestroyed;
    };
    // The pointer is only borrowed from here on, because the object deletes itself after its run.
    // Once Resume is called the test looks at its own two flags and no longer touches the thread.
    TWatched* thread = TThread::ReleaseToItself(std::make_unique<TWatched>(destroyed));
    bool notified = false;
    thread->OnTerminate = [&](TObject*) { notified = true; };
    EXPECT_TRUE(thread->FreeOnTerminate());
    thread->Resume();
    EXPECT_TRUE(PumpUntil([&] { return notified; }));
    EXPECT_TRUE(PumpUntil([&] { return destroyed.load(); }));
}

TEST(ThreadTest, AutoResetEventLetsOneWaitThroughPerSet) {
    TEvent event(false, false);
    const std::int64_t start = MillisecondClock();
    EXPECT_EQ(event.WaitFor(50), TWaitResult::wrTimeout);
    // Asking for 40 of the 50 ms leaves room for a coarse clock or a timer that fires slightly
    // early.
    EXPECT_GE(MillisecondClock() - start, 40);
    event.SetEvent();
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);

    // The first argument selects manual reset, the second the starting state. This event stays set
    // through both waits until ResetEvent, whereas the automatic one above was used up by its
    // first successful wait. A limit of 0 only asks for the state.
    TEvent manual(true, true);
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrTimeout);

    // A waiter without a limit is released by a set from another thread.
    TEvent wake(false, false);
    TBodyThread setter([&](TBodyThread&) { wake.SetEvent(); });
    setter.Start();
    EXPECT_EQ(wake.WaitFor(kInfiniteWait), TWaitResult::wrSignaled);
    setter.WaitFor();
}

}  // namespace
