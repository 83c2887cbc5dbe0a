/*
 * Chooses each expectation by the system the tests are built for. On Windows it gives the windows
 * argument, the verbatim path form, slash-separated relative paths and the system's message for a
 * code; elsewhere it gives the posix argument or the path unchanged.
 */
#include "support/system_forms.h"

#include <algorithm>

#include "platform/os_error.h"

namespace halbor::testing {

#ifdef _WIN32

std::string per_system(std::string_view, std::string_view windows) { return std::string(windows); }

std::filesystem::path verbatim(const std::filesystem::path& path) {
  std::wstring text = std::filesystem::path(path).make_preferred().native();
  // make_preferred has turned every "/" into "\". A UNC "\\server\share\x" becomes
  // "\\?\UNC\server\share\x", and "C:\a" becomes "\\?\C:\a".
  if (text.starts_with(L"\\\\?\\")) return text;
  if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
  return L"\\\\?\\" + text;
}

std::string relative_form(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string error_text(std::string_view, int windows_code) {
  return platform::os_error_text(windows_code);
}

#else

std::string per_system(std::string_view posix, std::string_view) { return std::string(posix); }

std::filesystem::path verbatim(const std::filesystem::path& path) { return path; }

std::string relative_form(std::string_view path) { return std::string(path); }

std::string error_text(std::string_view posix, int) { return std::string(posix); }

#endif

}  // namespace halbor::testing
