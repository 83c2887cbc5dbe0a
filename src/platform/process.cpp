/*
 * Moves and destroys a Child. A move hands over the pid, status and handles, leaving the source
 * empty with pid -1. Destroying a Child closes its pipes first, then kills and reaps the child if
 * it is still running.
 */
#include "platform/process.h"

#include <utility>

namespace halbor::platform {

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      process_(std::move(other.process_)),
      group_(std::move(other.group_)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

Child& Child::operator=(Child&& other) noexcept {
  // The child this object held before is killed and reaped when `previous` goes.
  Child previous(std::move(*this));
  // With pid -1, running() is false for the source, so its destructor neither kills nor waits.
  pid_ = std::exchange(other.pid_, -1);
  status_ = std::exchange(other.status_, std::nullopt);
  process_ = std::move(other.process_);
  group_ = std::move(other.group_);
  stdin_ = std::move(other.stdin_);
  stdout_ = std::move(other.stdout_);
  stderr_ = std::move(other.stderr_);
  return *this;
}

Child::~Child() {
  stdin_.reset();
  stdout_.reset();
  stderr_.reset();
  if (running()) {
    (void)kill_group();
    (void)wait();
  }
}

}  // namespace halbor::platform
