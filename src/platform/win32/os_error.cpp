/*
 * Maps Win32 error codes to readable text and to the portable OsErrorKind values, in both
 * directions.
 */
#include "platform/os_error.h"

#include <fmt/format.h>

#include "platform/win32/support.h"

namespace halbor::platform {

std::string os_error_text(int code) {
  wchar_t* message = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  // The message has its line breaks removed and trailing spaces trimmed; code 2 gives "The system
  // cannot find the file specified. (os error 2)".
  if (n > 0 && message != nullptr) {
    std::wstring wide(message, n);
    ::LocalFree(message);
    std::erase_if(wide, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    while (!wide.empty() && wide.back() == L' ') wide.pop_back();
    text = win32::narrow(wide);
  } else {
    text = fmt::format("Unknown error {}", code);
  }
  return fmt::format("{} (os error {})", text, code);
}

OsError OsError::of_kind(OsErrorKind kind, std::string attempted) {
  switch (kind) {
    case OsErrorKind::NotFound:
      return OsError{ERROR_FILE_NOT_FOUND, std::move(attempted)};
    case OsErrorKind::IsFolder:
      // What the system answers when a folder is opened as a file.
      return OsError{ERROR_ACCESS_DENIED, std::move(attempted)};
    case OsErrorKind::NotRegular:
      return OsError{ERROR_INVALID_PARAMETER, std::move(attempted)};
    case OsErrorKind::TooLarge:
      return OsError{ERROR_FILE_TOO_LARGE, std::move(attempted)};
    case OsErrorKind::Other:
      break;
  }
  // Other, and any value outside the enum, becomes ERROR_GEN_FAILURE.
  return OsError{ERROR_GEN_FAILURE, std::move(attempted)};
}

OsErrorKind OsError::kind() const {
  switch (code) {
    // Several codes read back as NotFound; ERROR_ACCESS_DENIED, which of_kind gives for IsFolder,
    // falls to Other here.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return OsErrorKind::NotFound;
    case ERROR_INVALID_PARAMETER:
      return OsErrorKind::NotRegular;
    case ERROR_FILE_TOO_LARGE:
      return OsErrorKind::TooLarge;
    default:
      return OsErrorKind::Other;
  }
}

std::string OsError::text() const { return os_error_text(code); }

// Must be called straight after the failing call, before any other call can change the thread's
// last error.
OsError last_os_error(std::string attempted) {
  return OsError{static_cast<int>(::GetLastError()), std::move(attempted)};
}

}  // namespace halbor::platform
