#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/system_gaps.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace halbor::testing {

// Sets the permission bits of `path` (chmod); true when it could. On Windows only the owner's
// write bit means anything: without it the file is read-only, for every account.
inline bool set_mode(const std::filesystem::path& path, int mode) {
#ifdef _WIN32
  return ::_wchmod(path.c_str(), (mode & 0200) ? _S_IREAD | _S_IWRITE : _S_IREAD) == 0;
#else
  return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
#endif
}

// Why the running system cannot keep a file or folder from the process by its mode (made
// unreadable with set_mode, then run_as_ordinary_user), or none where it can.
inline std::optional<std::string> unreadable_gap() {
#ifdef _WIN32
  return file_mode_gap();
#else
  return std::nullopt;
#endif
}

// Why the running system cannot limit the size of the process's files (ScopedFileSizeLimit),
// or none where it can.
inline std::optional<std::string> file_size_limit_gap() {
#ifdef _WIN32
  return "Windows has no limit on the size of a process's files to fail a write part way";
#else
  return std::nullopt;
#endif
}

#ifdef _WIN32

// Windows has no root that passes a file's read-only bit: `body` runs as it is, on a new
// thread as elsewhere.
template <class Body>
void run_as_ordinary_user(Body body) {
  std::thread thread([&] { body(); });
  thread.join();
}

// Call only where file_size_limit_gap() is none.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(std::uint64_t) { ADD_FAILURE() << *file_size_limit_gap(); }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
};

#else

// Runs `body` on a new thread whose file access is checked like an ordinary user's: the
// capabilities that let root write a read-only file are dropped for that thread (and the
// threads it starts) only. Without root the thread is an ordinary user's anyway.
template <class Body>
void run_as_ordinary_user(Body body) {
  std::thread thread([&] {
    if (::geteuid() == 0) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[2]{};
      ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
      for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
      }
      ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
    }
    body();
  });
  thread.join();
}

// While it lives, no regular file of the process may grow past `bytes`: a write beyond that
// fails part way with EFBIG ("File too large"), as on a full disk.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

#endif

}  // namespace halbor::testing
