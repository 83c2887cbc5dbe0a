#pragma once

#include <string>

namespace halbor::platform {

// What a failure means to a caller that acts on it, whatever code the system gave.
enum class OsErrorKind {
  NotFound,    // nothing at the path, or a folder on the way is missing
  IsFolder,    // a file was asked for and the path names a folder
  NotRegular,  // the path names something that is neither a file nor a folder
  TooLarge,    // the file is larger than the caller's limit
  Other,
};

// An operating-system failure: the system's code (errno, or the Windows error code) and what
// was attempted.
struct OsError {
  int code = 0;
  std::string attempted;

  // The failure the system reports for `kind`, with its code.
  static OsError of_kind(OsErrorKind kind, std::string attempted);

  OsErrorKind kind() const;

  // The system's text for the code followed by " (os error N)", the form every wrapped
  // failure ends with.
  std::string text() const;
};

// The system's text for `code` (strerror, or the Windows message), line breaks removed, then
// " (os error N)".
std::string os_error_text(int code);

// The calling thread's last system error as an OsError.
OsError last_os_error(std::string attempted);

}  // namespace halbor::platform
