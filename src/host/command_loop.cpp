/*
 * Runs posted jobs one at a time on a single worker thread that waits on a shared Queue. post
 * appends under the mutex and wakes the thread. stop sets stopping, takes the pending jobs away
 * and waits on ended_signal up to a deadline, then joins the thread if it ended or detaches it if
 * not. The thread holds its own shared_ptr to the Queue, so a detached thread keeps its mutex and
 * flags after the loop is gone.
 */
#include "host/command_loop.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/thread.h"

namespace halbor::host {

// Shared with the thread, which may outlive the loop when a job runs past stop's deadline.
struct CommandLoop::Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable ended_signal;
  std::deque<Job> jobs;   // guarded by mutex
  bool stopping = false;  // guarded by mutex
  bool ended = false;     // guarded by mutex

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        // stopping is tested before the queue, so once stop has begun no further job starts here.
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) break;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
    std::lock_guard lock(mutex);
    ended = true;
    ended_signal.notify_all();
  }
};

CommandLoop::CommandLoop() : queue_(std::make_shared<Queue>()) {
  thread_ = std::thread([queue = queue_] {
    platform::name_this_thread("command-loop");
    queue->run();
  });
}

CommandLoop::~CommandLoop() {
  if (thread_.joinable()) (void)stop(Deadline::max());
}

void CommandLoop::post(Job job) {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->stopping) return;
    queue_->jobs.push_back(std::move(job));
  }
  queue_->wake.notify_one();
}

bool CommandLoop::stop(Deadline deadline) {
  std::deque<Job> dropped;
  bool ended = false;
  {
    std::unique_lock lock(queue_->mutex);
    queue_->stopping = true;
    // The jobs are swapped out under the lock but destroyed by dropped.clear() after it is
    // released, so their captured state is torn down on the caller's thread without the mutex
    // held.
    dropped.swap(queue_->jobs);
    queue_->wake.notify_one();
    const auto has_ended = [this] { return queue_->ended; };
    if (deadline == Deadline::max()) {
      queue_->ended_signal.wait(lock, has_ended);
      ended = true;
    } else {
      ended = queue_->ended_signal.wait_until(lock, deadline, has_ended);
    }
  }
  dropped.clear();
  // A repeated stop finds the thread already joined or detached and only reports whether it has
  // ended.
  if (!thread_.joinable()) return ended;
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return ended;
}

}  // namespace halbor::host
