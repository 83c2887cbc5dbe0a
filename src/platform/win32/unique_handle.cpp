/*
 * Closes the handle held, when there is one (non-negative), before storing the new one.
 */
#include "platform/unique_handle.h"

#include "platform/win32/support.h"

namespace halbor::platform {

void UniqueHandle::reset(NativeHandle handle) {
  if (handle_ >= 0) ::CloseHandle(win32::as_handle(handle_));
  handle_ = handle;
}

}  // namespace halbor::platform
