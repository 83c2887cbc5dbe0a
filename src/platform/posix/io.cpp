/*
 * Reads and writes raw descriptors, retrying on EINTR. Every write holds SIGPIPE back for the
 * calling thread through BrokenPipeSignalHold, so a closed reader shows up as an EPIPE error.
 * Gathered writes go through write_pieces, which sends up to 1024 pieces per writev or vmsplice
 * call and resumes inside a partly written piece.
 */
#include "platform/io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace halbor::platform {
namespace {

// Holds SIGPIPE back for the calling thread while it writes, so that a reader that has gone
// gives EPIPE even where the process still has the default disposition (test binaries,
// libraries that reset it). The signal a failed write raised is taken away before the mask
// is restored; one that was already pending is left alone.
class BrokenPipeSignalHold final {
 public:
  BrokenPipeSignalHold() {
    sigemptyset(&pipe_signal_);
    sigaddset(&pipe_signal_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    // Checked before blocking: a SIGPIPE already waiting was not raised by this write, so
    // discard_raised_signal must leave it pending.
    already_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    held_ = pthread_sigmask(SIG_BLOCK, &pipe_signal_, &previous_) == 0;
  }
  ~BrokenPipeSignalHold() {
    if (held_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  BrokenPipeSignalHold(const BrokenPipeSignalHold&) = delete;
  BrokenPipeSignalHold& operator=(const BrokenPipeSignalHold&) = delete;

  void discard_raised_signal() {
    if (!held_ || already_pending_) return;
    const int saved_errno = errno;
    const timespec no_wait{};
    // A zero timeout makes sigtimedwait take a pending SIGPIPE off at once or fail with EAGAIN;
    // only interruption is retried. errno is saved so the caller's last_os_error still sees EPIPE.
    while (sigtimedwait(&pipe_signal_, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
    errno = saved_errno;
  }

 private:
  sigset_t pipe_signal_;
  sigset_t previous_;
  bool already_pending_ = false;
  bool held_ = false;
};

}  // namespace

std::expected<std::size_t, OsError> read_some(const UniqueHandle& fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_os_error("read"));
  }
}

std::optional<std::size_t> bytes_left_in_file(const UniqueHandle& fd) {
  struct stat st;
  // Only regular files have a size worth reporting; pipes, terminals and a position past the end
  // give none. For example, size 100 at offset 40 gives 60.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t at = ::lseek(fd.get(), 0, SEEK_CUR);
  if (at < 0 || at > st.st_size) return std::nullopt;
  return static_cast<std::size_t>(st.st_size - at);
}

std::expected<void, OsError> write_all(const UniqueHandle& fd, std::string_view data) {
  BrokenPipeSignalHold hold;
  while (!data.empty()) {
    const ssize_t n = ::write(fd.get(), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) hold.discard_raised_signal();
      return std::unexpected(last_os_error("write"));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

namespace {

// Copied sends with writev; Lent passes the pieces to vmsplice, which references the caller's
// pages in the pipe instead of copying them.
enum class Handing { Copied, Lent };

std::expected<void, OsError> write_pieces(const UniqueHandle& fd,
                                          std::span<const std::string_view> pieces,
                                          Handing handing) {
  BrokenPipeSignalHold hold;
  constexpr std::size_t kBatch = 1024;  // IOV_MAX on Linux
  std::vector<iovec> batch;
  batch.reserve(kBatch);
  std::size_t next = 0;
  std::size_t skip = 0;  // of pieces[next], already written
  while (next < pieces.size()) {
    batch.clear();
    for (std::size_t i = next; i < pieces.size() && batch.size() < kBatch; ++i) {
      const std::string_view piece = i == next ? pieces[i].substr(skip) : pieces[i];
      if (!piece.empty()) batch.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    // Reached only when every remaining piece is empty, which counts as all written.
    if (batch.empty()) break;
    const ssize_t n = handing == Handing::Lent
                          ? ::vmsplice(fd.get(), batch.data(), batch.size(), 0)
                          : ::writev(fd.get(), batch.data(), static_cast<int>(batch.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Not a pipe: the pieces are copied as any write copies them.
      if (handing == Handing::Lent && (errno == EBADF || errno == EINVAL)) {
        // The same batch is rebuilt and sent with writev on the next pass, and the switch holds
        // for the rest of the call.
        handing = Handing::Copied;
        continue;
      }
      if (errno == EPIPE) hold.discard_raised_signal();
      return std::unexpected(last_os_error("write"));
    }
    // Moves past what was written, a piece left half written being taken up again.
    auto written = static_cast<std::size_t>(n);
    // Example: pieces of 5 and 10 bytes, skip 0, n 8: the first is used up (3 left over, next 1),
    // then 3 < 10 so skip becomes 3 and the next batch starts at the fourth byte of the second
    // piece.
    while (next < pieces.size()) {
      const std::size_t left = pieces[next].size() - skip;
      if (written < left) {
        skip += written;
        break;
      }
      written -= left;
      skip = 0;
      ++next;
    }
  }
  return {};
}

}  // namespace

std::expected<void, OsError> write_all(const UniqueHandle& fd,
                                       std::span<const std::string_view> pieces) {
  return write_pieces(fd, pieces, Handing::Copied);
}

std::expected<void, OsError> write_all_lent(const UniqueHandle& fd,
                                            std::span<const std::string_view> pieces) {
  return write_pieces(fd, pieces, Handing::Lent);
}

std::expected<UniqueHandle, OsError> divert_standard_output() {
  std::fflush(stdout);
  // The copy takes the lowest free descriptor from 3 up, so it never lands on a standard stream,
  // and close-on-exec keeps it out of spawned programs.
  UniqueHandle original(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!original.valid()) return std::unexpected(last_os_error("duplicate standard output"));
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    return std::unexpected(last_os_error("point standard output at standard error"));
  }
  return original;
}

NativeHandle standard_input() { return STDIN_FILENO; }

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> program_arguments(int argc, char** argv) {
  // Leaves out argv[0]; with argc 0 the range is empty, with argc 3 it holds two strings.
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

}  // namespace halbor::platform
