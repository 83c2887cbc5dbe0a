#include "platform/open_with.h"

// clang-format off
// windows.h, which support.h includes, must come first.
#include "platform/win32/support.h"
#include <shellapi.h>
// clang-format on

namespace halbor::platform {

std::expected<void, OsError> open_with_default_application(const std::string& target) {
  // The shell's "open" verb starts the default application without waiting for it.
  const std::wstring wide = win32::widen(target);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    const DWORD error = ::GetLastError();
    return std::unexpected(OsError{
        static_cast<int>(error != 0 ? error : static_cast<DWORD>(result)), "ShellExecuteW"});
  }
  return {};
}

}  // namespace halbor::platform
