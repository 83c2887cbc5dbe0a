#include "host/command_loop.h"

#include <pthread.h>

namespace halbor::host {

CommandLoop::CommandLoop() : thread_([this] { run(); }) {
  pthread_setname_np(thread_.native_handle(), "command-loop");
}

CommandLoop::~CommandLoop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  thread_.join();
}

void CommandLoop::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void CommandLoop::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace halbor::host
