/*
 * Turns errno values into one-line text and maps them to and from OsErrorKind. Only ENOENT,
 * EISDIR, EINVAL and EFBIG have named kinds; any other code reads as Other, and of_kind(Other)
 * gives EIO.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace halbor::platform {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  std::string text;
  // Line breaks are dropped so the message stays on one line, then the number is appended, e.g.
  // code 2 ends with " (os error 2)".
  for (const char* p = message; *p != '\0'; ++p) {
    if (*p != '\n' && *p != '\r') text.push_back(*p);
  }
  return fmt::format("{} (os error {})", text, code);
}

OsError OsError::of_kind(OsErrorKind kind, std::string attempted) {
  switch (kind) {
    case OsErrorKind::NotFound:
      return OsError{ENOENT, std::move(attempted)};
    case OsErrorKind::IsFolder:
      return OsError{EISDIR, std::move(attempted)};
    case OsErrorKind::NotRegular:
      return OsError{EINVAL, std::move(attempted)};
    case OsErrorKind::TooLarge:
      return OsError{EFBIG, std::move(attempted)};
    case OsErrorKind::Other:
      break;
  }
  return OsError{EIO, std::move(attempted)};
}

OsErrorKind OsError::kind() const {
  switch (code) {
    case ENOENT:
      return OsErrorKind::NotFound;
    case EISDIR:
      return OsErrorKind::IsFolder;
    // Any EINVAL reads as NotRegular, whatever call produced it.
    case EINVAL:
      return OsErrorKind::NotRegular;
    case EFBIG:
      return OsErrorKind::TooLarge;
    default:
      return OsErrorKind::Other;
  }
}

std::string OsError::text() const { return os_error_text(code); }

OsError last_os_error(std::string attempted) { return OsError{errno, std::move(attempted)}; }

}  // namespace halbor::platform
