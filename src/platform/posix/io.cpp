#include "platform/io.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace halbor::platform {

std::expected<std::size_t, OsError> read_some(const UniqueFd& fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_os_error("read"));
  }
}

std::expected<void, OsError> write_all(const UniqueFd& fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd.get(), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error("write"));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace halbor::platform
