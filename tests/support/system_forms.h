#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace halbor::testing {

// Expectations that differ by system. The back end writes each in the running system's form;
// a test names both forms and these pick one.

// `posix` here, `windows` on Windows.
std::string per_system(std::string_view posix, std::string_view windows);

// The form the back end gives a canonical path in: `path` itself here; on Windows its
// verbatim form ("\\?\C:\...", "\\?\UNC\server\share\..."), backslashes only.
std::filesystem::path verbatim(const std::filesystem::path& path);

// A path as the back end shows it relative to the project folder: `path` as given here; on
// Windows with "/" for each "\", as the answers write it whatever the system's separator.
std::string relative_form(std::string_view path);

// A failure's text as the back end writes it: `posix` as given here; on Windows the system's
// message for `windows_code` with " (os error N)", since its wording is the system's own.
std::string error_text(std::string_view posix, int windows_code);

}  // namespace halbor::testing
