#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace halbor::host {

// The thread that runs page calls one at a time, in the order they were posted, so that
// no command body ever runs on the GTK main thread. Thread-safe.
class CommandLoop {
 public:
  using Job = std::function<void()>;
  using Deadline = std::chrono::steady_clock::time_point;

  CommandLoop();
  // Stops the loop when stop() was not called, letting the job that runs finish.
  ~CommandLoop();
  CommandLoop(const CommandLoop&) = delete;
  CommandLoop& operator=(const CommandLoop&) = delete;

  // Queues `job`; once the loop is stopping, the job is dropped at once.
  void post(Job job);

  // Drops the queued jobs (on the calling thread, so whatever they hold is released there)
  // and waits until `deadline` (Deadline::max() for as long as it takes) for the job that runs.
  // True when the thread has ended by then; false when that job runs on, in which case the thread
  // finishes it on its own and ends.
  [[nodiscard]] bool stop(Deadline deadline);

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
  std::thread thread_;
};

}  // namespace halbor::host
