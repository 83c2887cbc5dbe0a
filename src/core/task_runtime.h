#pragma once

#include <functional>

namespace halbor::core {

// The async task runtime: a few worker threads for task commands and a pool of blocking
// threads, grown on demand, for the slow work they hand off. Created on first use and kept
// for the life of the process. Thread-safe.
class TaskRuntime {
 public:
  using Job = std::function<void()>;

  static TaskRuntime& instance();

  // Runs `job` on a worker thread.
  virtual void spawn(Job job) = 0;
  // Runs `job` on a blocking thread; a worker that hands off its work returns at once.
  virtual void spawn_blocking(Job job) = 0;

 protected:
  virtual ~TaskRuntime() = default;
};

}  // namespace halbor::core
