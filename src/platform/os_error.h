#pragma once

#include <string>

namespace halbor::platform {

// An operating-system failure: the errno value and what was attempted.
struct OsError {
  int code = 0;
  std::string attempted;

  // The system's text for the code followed by " (os error N)", the form every wrapped
  // failure ends with.
  std::string text() const;
};

// strerror text for `code`, line breaks removed, then " (os error N)".
std::string os_error_text(int code);

// The current errno as an OsError.
OsError last_os_error(std::string attempted);

}  // namespace halbor::platform
