/*
 * Closes any held descriptor, a negative meaning none, before adopting another.
 */
#include "platform/unique_fd.h"

#include <unistd.h>

namespace halbor::platform {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace halbor::platform
