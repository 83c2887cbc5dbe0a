/*
 * Closes any held handle, a negative meaning none, before taking the new one.
 */
#include "platform/unique_handle.h"

#include <unistd.h>

namespace halbor::platform {

void UniqueHandle::reset(NativeHandle handle) {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = handle;
}

}  // namespace halbor::platform
