#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace halbor::platform {

// Paths as text, in the form this system writes them.

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// The path's text in UTF-8; a part that is not valid UTF-16 becomes U+FFFD.
std::string path_string(const std::filesystem::path& path);
#else
inline constexpr char kPathSeparator = '/';
// The path's bytes as they are. Bind the result to a const reference: on systems whose paths
// are not bytes it is a temporary.
inline const std::string& path_string(const std::filesystem::path& path) { return path.native(); }
#endif

// Whether `text` names a path from the root rather than from the current folder: "/…" here;
// on Windows a drive letter and colon with a slash or backslash, a path beginning with two
// slashes or backslashes, or a verbatim path.
bool is_absolute_path_text(std::string_view text);

// `name` put after `folder` as a further component: a separator between them unless the
// folder is empty or already ends in one (or, on Windows, is a bare drive such as "C:"). On
// Windows a verbatim folder (`\\?\…`) takes the name normalised, since it is read literally:
// slashes become backslashes, "." parts are dropped and ".." removes the name before it.
std::string join_path_text(std::string_view folder, std::string_view name);

}  // namespace halbor::platform
