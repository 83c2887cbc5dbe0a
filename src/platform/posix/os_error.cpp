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
  for (const char* p = message; *p != '\0'; ++p) {
    if (*p != '\n' && *p != '\r') text.push_back(*p);
  }
  return fmt::format("{} (os error {})", text, code);
}

std::string OsError::text() const { return os_error_text(code); }

OsError last_os_error(std::string attempted) { return OsError{errno, std::move(attempted)}; }

}  // namespace halbor::platform
