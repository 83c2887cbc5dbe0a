#pragma once

#include <cstdint>
#include <utility>

namespace halbor::platform {

// An open stream of the system as the system names it: a file descriptor, or a handle where
// the system has handles. Negative values name nothing.
using NativeHandle = std::intptr_t;

// Owns one NativeHandle and closes it on destruction.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(NativeHandle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, -1));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  NativeHandle get() const { return handle_; }
  bool valid() const { return handle_ >= 0; }
  NativeHandle release() { return std::exchange(handle_, -1); }
  void reset(NativeHandle handle = -1);

 private:
  NativeHandle handle_ = -1;
};

}  // namespace halbor::platform
