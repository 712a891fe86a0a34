#include "quibcore/util/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quib {
namespace {

// Set on the pool's own threads, so a task that asks for parallel work runs it inline.
thread_local bool inside_pool = false;

class WorkerPool {
 public:
  ~WorkerPool() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // jthreads join on destruction.
  }

  // False when another job holds the pool; the caller then runs its tasks itself.
  bool try_run(int tasks, int threads, const std::function<void(int)>& fn) {
    std::unique_lock job_lock(job_mutex_, std::try_to_lock);
    if (!job_lock.owns_lock()) {
      return false;
    }
    const int helpers = std::min(start_helpers(threads - 1), tasks - 1);
    {
      const std::lock_guard lock(mutex_);
      fn_ = &fn;
      tasks_ = tasks;
      next_.store(0);
      failure_ = nullptr;
      wanted_ = helpers;
      joined_ = 0;
      ++generation_;
    }
    if (helpers > 0) {
      wake_.notify_all();
    }
    work();
    std::unique_lock lock(mutex_);
    // Helpers that never got to this job are released too: it has no tasks left for them.
    wanted_ = 0;
    done_.wait(lock, [&] { return joined_ == 0; });
    fn_ = nullptr;
    if (failure_) {
      std::exception_ptr failure = failure_;
      failure_ = nullptr;
      lock.unlock();
      std::rethrow_exception(failure);
    }
    return true;
  }

 private:
  // Makes sure `count` helper threads exist, as far as the system allows; returns how many do.
  int start_helpers(int count) {
    while (static_cast<int>(helpers_.size()) < count) {
      try {
        helpers_.emplace_back([this] { helper_loop(); });
      } catch (const std::system_error&) {
        break;  // no thread to spare: work with the ones there are
      }
    }
    return std::min(count, static_cast<int>(helpers_.size()));
  }

  // Takes tasks until none are left.
  void work() {
    for (;;) {
      const int task = next_.fetch_add(1);
      if (task >= tasks_) {
        return;
      }
      try {
        (*fn_)(task);
      } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
    }
  }

  void helper_loop() {
    inside_pool = true;
    std::size_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && joined_ < wanted_); });
      if (stopping_) {
        return;
      }
      seen = generation_;
      ++joined_;
      lock.unlock();
      work();
      lock.lock();
      if (--joined_ == 0) {
        done_.notify_all();
      }
    }
  }

  std::mutex job_mutex_;  // one job at a time
  std::mutex mutex_;      // guards the job description and the counters below
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(int)>* fn_ = nullptr;
  int tasks_ = 0;
  std::atomic<int> next_{0};
  std::exception_ptr failure_;
  int wanted_ = 0;  // helpers that may still join the current job
  int joined_ = 0;  // helpers working on it now
  std::size_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> helpers_;  // last member: the threads stop before the rest goes
};

}  // namespace

void run_parallel_tasks(int tasks, int threads, const std::function<void(int)>& fn) {
  if (tasks <= 0) {
    return;
  }
  if (tasks > 1 && threads > 1 && !inside_pool) {
    static WorkerPool pool;
    if (pool.try_run(tasks, threads, fn)) {
      return;
    }
  }
  for (int task = 0; task < tasks; ++task) {
    fn(task);
  }
}

}  // namespace quib
