#pragma once
// A small engine-wide pool of worker threads, started on first use and kept for the life of the
// process, so passes that run many short parallel steps do not pay for a thread start each time.
// Callers split their work into tasks whose results do not depend on which thread runs them or in
// what order; the output is then the same at any thread count.

#include <functional>

namespace quib {

// Runs fn(0) .. fn(tasks - 1) on the pool and the calling thread and returns when all are done.
// At most `threads` threads (the caller included) work on them. A call made while the pool is busy
// (from inside a task, or from a second caller) runs its tasks inline on the calling thread. The
// first exception thrown by a task is rethrown here once every task has finished or been skipped.
void run_parallel_tasks(int tasks, int threads, const std::function<void(int)>& fn);

}  // namespace quib
