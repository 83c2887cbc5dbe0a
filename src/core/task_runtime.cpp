#include "core/task_runtime.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace halbor::core {
namespace {

// Threads are started as jobs arrive, up to a limit; idle threads wait for the next job.
class GrowingPool final {
 public:
  explicit GrowingPool(std::size_t max_threads) : max_threads_(max_threads) {}

  void submit(TaskRuntime::Job job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ == 0 && threads_ < max_threads_) {
      ++threads_;
      std::thread([this] { work(); }).detach();
    } else {
      ready_.notify_one();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return !jobs_.empty(); });
      --idle_;
      TaskRuntime::Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<TaskRuntime::Job> jobs_;  // guarded by mutex_
  std::size_t threads_ = 0;            // guarded by mutex_
  std::size_t idle_ = 0;               // guarded by mutex_
};

class PooledRuntime final : public TaskRuntime {
 public:
  void spawn(Job job) override { workers_.submit(std::move(job)); }
  void spawn_blocking(Job job) override { blocking_.submit(std::move(job)); }

 private:
  GrowingPool workers_{4};
  GrowingPool blocking_{64};
};

}  // namespace

TaskRuntime& TaskRuntime::instance() {
  // Never destroyed: its threads may still be blocked in a child process at exit.
  static PooledRuntime* runtime = new PooledRuntime();
  return *runtime;
}

}  // namespace halbor::core
