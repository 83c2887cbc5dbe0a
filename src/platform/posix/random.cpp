/*
 * Fills the buffer from getrandom in a loop, since one call may return fewer bytes than asked or
 * be cut short by a signal.
 */
#include "platform/random.h"

#include <cerrno>
#include <sys/random.h>

namespace halbor::platform {

std::expected<void, OsError> fill_random(std::span<std::byte> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      // A signal cut the call short; retry it.
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error("read the system's random source"));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace halbor::platform
