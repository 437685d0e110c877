// detail::ParallelFor: an atomic task counter read by every worker in turn.
#include "gif/conversion/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace detail {

std::size_t ParallelWorkers(std::size_t taskCount, std::size_t threads) noexcept {
    return std::max<std::size_t>(1, std::min(taskCount, threads));
}

void ParallelFor(std::size_t taskCount, std::size_t threads,
                 const std::function<void(std::size_t index, std::size_t worker)>& task) {
    if (taskCount == 0) return;
    const std::size_t workers = ParallelWorkers(taskCount, threads);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&](std::size_t worker) {
        try {
            for (std::size_t i = next++; i < taskCount && !failed.load(); i = next++)
                task(i, worker);
        } catch (...) {
            const std::lock_guard<std::mutex> guard(failureLock);
            if (!failure) failure = std::current_exception();
            failed = true;
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(workers - 1);
        try {
            for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(work, w);
        } catch (const std::system_error&) {
            // No further thread to be had: the workers that did start share every task.
        }
        work(0);
    }  // the helpers are joined here
    if (failure) std::rethrow_exception(failure);
}

}  // namespace detail
