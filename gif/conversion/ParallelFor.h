// detail::ParallelFor: numbered tasks shared out among a few threads of the standard library.
#pragma once

#include <cstddef>
#include <functional>

namespace detail {

/// Runs task(index, worker) for every index below taskCount, on at most threads threads (the
/// calling thread is one of them; 0 counts as 1). worker lies below the number of threads
/// used, and no two tasks of one worker run at once, so a worker may own scratch space.
/// Tasks are handed out in index order to whichever worker is free, so a result that must not
/// depend on the thread count may only combine the tasks' work order-independently. The first
/// error thrown by a task stops the handing out and is thrown again here after every thread
/// has finished.
void ParallelFor(std::size_t taskCount, std::size_t threads,
                 const std::function<void(std::size_t index, std::size_t worker)>& task);

/// The workers ParallelFor would use for taskCount tasks on threads threads.
[[nodiscard]] std::size_t ParallelWorkers(std::size_t taskCount, std::size_t threads) noexcept;

}  // namespace detail
