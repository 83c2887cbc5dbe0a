#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace halbor::platform {

// Paths as text, in the form this system writes them.

// A path made from text and the reverse go through these two: text is UTF-8 everywhere in
// the back end, while a path built straight from a std::string takes it in the system's
// narrow encoding, which on Windows is the code page, not UTF-8.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// The path's text in UTF-8; a part that is not valid UTF-16 becomes U+FFFD.
std::string path_string(const std::filesystem::path& path);
// The path the UTF-8 text names; invalid sequences become U+FFFD.
std::filesystem::path path_from_text(std::string_view text);
#else
inline constexpr char kPathSeparator = '/';
// The path's bytes as they are. Bind the result to a const reference: on systems whose paths
// are not bytes it is a temporary.
inline const std::string& path_string(const std::filesystem::path& path) { return path.native(); }
// The path of the text's bytes as they are.
inline std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(text);
}
#endif

// Whether `text` names a path from the root rather than from the current folder: "/…" here;
// on Windows a drive letter and colon with a slash or backslash, a path beginning with two
// slashes or backslashes, or a verbatim path.
bool is_absolute_path_text(std::string_view text);

// The path below `folder` that slash-separated text such as "app/build.gradle" names, in the
// system's form: a verbatim Windows folder reads a slash literally.
inline std::filesystem::path path_below(const std::filesystem::path& folder,
                                        std::string_view relative) {
  return folder / path_from_text(relative).make_preferred();
}

// `name` put after `folder` as a further component: a separator between them unless the
// folder is empty or already ends in one (or, on Windows, is a bare drive such as "C:"). On
// Windows a verbatim folder (`\\?\…`) takes the name normalised, since it is read literally:
// slashes become backslashes, "." parts are dropped and ".." removes the name before it.
std::string join_path_text(std::string_view folder, std::string_view name);

}  // namespace halbor::platform
