/*
 * Checks run_parallel_tasks, which calls a callback once per task index below a task count using a
 * given number of threads, against a pool that is reused between calls. Every index must run
 * exactly once. A thrown exception must reach the caller and leave later calls working. Calls
 * nested inside tasks, or made from several threads at once, must all finish.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "quibcore/util/worker_pool.h"

namespace quib {
namespace {

struct PoolCase {
  int tasks;
  int threads;
};

class WorkerPoolRuns : public ::testing::TestWithParam<PoolCase> {};

TEST_P(WorkerPoolRuns, EveryTaskRunsExactlyOnce) {
  const PoolCase c = GetParam();
  for (int round = 0; round < 20; ++round) {  // the pool is reused from call to call
    // A negative task count sizes the vector to zero; the vector of atomics is built at its final
    // size because atomics cannot be moved.
    std::vector<std::atomic<int>> hits(static_cast<std::size_t>(std::max(c.tasks, 0)));
    run_parallel_tasks(c.tasks, c.threads,
                       [&](int task) { hits[static_cast<std::size_t>(task)].fetch_add(1); });
    for (std::size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << "task " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Splits, WorkerPoolRuns,
                         ::testing::Values(PoolCase{0, 4}, PoolCase{1, 4}, PoolCase{5, 1}, PoolCase{2, 2},
                                           PoolCase{7, 3}, PoolCase{64, 8}));

TEST(WorkerPool, FirstFailureReachesTheCallerAndThePoolStaysUsable) {
  std::atomic<int> ran{0};
  EXPECT_THROW(run_parallel_tasks(6, 3,
                                  [&](int task) {
                                    ran.fetch_add(1);
                                    if (task == 2) throw std::runtime_error("task failed");
                                  }),
               std::runtime_error);
  // Only one run is guaranteed, since tasks after the failing one may be skipped.
  EXPECT_GE(ran.load(), 1);
  std::atomic<int> after{0};
  run_parallel_tasks(4, 3, [&](int) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 4);
}

TEST(WorkerPool, NestedAndConcurrentCallsComplete) {
  std::atomic<int> inner{0};
  // Four outer tasks each run three inner ones, so 4 × 3 = 12.
  run_parallel_tasks(4, 2, [&](int) { run_parallel_tasks(3, 2, [&](int) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 12);

  std::atomic<int> total{0};
  std::vector<std::jthread> callers;
  for (int t = 0; t < 3; ++t) {
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) run_parallel_tasks(5, 2, [&](int) { total.fetch_add(1); });
    });
  }
  // Destroying the jthreads joins them, so every caller has finished before the total of 3 × 50 ×
  // 5 = 750 is read.
  callers.clear();
  EXPECT_EQ(total.load(), 3 * 50 * 5);
}

}  // namespace
}  // namespace quib
