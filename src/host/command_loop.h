#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace halbor::host {

// The thread that runs page calls one at a time, in the order they were posted, so that
// no command body ever runs on the GTK main thread. Thread-safe. The destructor lets the
// job that runs finish and drops the jobs still queued.
class CommandLoop {
 public:
  using Job = std::function<void()>;

  CommandLoop();
  ~CommandLoop();
  CommandLoop(const CommandLoop&) = delete;
  CommandLoop& operator=(const CommandLoop&) = delete;

  void post(Job job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;   // guarded by mutex_
  bool stopping_ = false;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace halbor::host
