// Tests of detail::ParallelFor: every task once, workers within the count, errors passed on.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "gif/conversion/ParallelFor.h"
#include "tests/support/ExpectThrowMsg.h"

namespace {

// Runs counted tasks over several thread and task counts, zero included, to see that each index
// runs once under a valid worker number, then checks that a task's exception reaches the caller.
TEST(ParallelForTest, RunsEveryTaskOnceOnItsWorkers) {
    for (const std::size_t threads : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        for (const std::size_t tasks :
             {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(tasks));
            // Sized at construction because atomics cannot be copied or moved; each counter starts
            // at zero.
            std::vector<std::atomic<int>> runs(tasks);
            std::atomic<bool> workerInRange{true};
            const std::size_t workers = detail::ParallelWorkers(tasks, threads);
            EXPECT_GE(workers, 1u);
            // The bound is loose on purpose for zero threads: with 100 tasks it still allows up to
            // 100 workers.
            EXPECT_LE(workers, std::max<std::size_t>({threads, tasks, 1}));
            detail::ParallelFor(tasks, threads, [&](std::size_t index, std::size_t worker) {
                ++runs[index];
                // Tasks may run at the same time, so they only ever clear this shared flag, and it
                // is judged after the call returns.
                if (worker >= workers) workerInRange = false;
            });
            for (std::size_t i = 0; i < tasks; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
            EXPECT_TRUE(workerInRange.load());
        }
    }
}

TEST(ParallelForTest, PassesOnTheFirstError) {
    EXPECT_THROW_MSG(detail::ParallelFor(50, 4,
                                         [](std::size_t index, std::size_t) {
                                             // Just one of the 50 tasks throws, so the expected
                                             // message does not depend on scheduling.
                                             if (index == 17) throw std::runtime_error("task 17");
                                         }),
                     std::runtime_error, "task 17");
}

}  // namespace
