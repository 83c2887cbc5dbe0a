#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace halbor::core {

// A value behind its own mutex. A holder that leaves by an exception leaves the value
// unusable ("poisoned"): later lock() calls give none, and callers answer their lock-failure
// text instead of working on a half-changed value.
template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Blocks until the mutex is free; none when an earlier holder failed while holding it.
  std::optional<Lock> lock() {
    Lock lock(this);
    if (poisoned_) return std::nullopt;
    return std::optional<Lock>(std::move(lock));
  }

  // For tests of the lock-failure paths.
  void poison_for_testing() {
    std::lock_guard guard(mutex_);
    poisoned_ = true;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_{};              // guarded by mutex_
};

}  // namespace halbor::core
