/*
 * Converts paths to and from UTF-8 text, and tests and joins Windows path text without touching
 * the file system. Joins onto verbatim (\\?\) folders resolve . and .. here, never going above the
 * root that verbatim_root_length finds.
 */
#include "platform/path_text.h"

#include <vector>

#include "platform/win32/support.h"

namespace halbor::platform {
namespace {

bool is_slash(char c) { return c == '/' || c == '\\'; }

bool is_drive(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

constexpr std::string_view kVerbatim = "\\\\?\\";

// The length of the verbatim folder's root, which ".." never removes: "\\?\C:\",
// "\\?\UNC\server\share\", or "\\?\" and the first name.
std::size_t verbatim_root_length(std::string_view folder) {
  std::string_view rest = folder.substr(kVerbatim.size());
  // The count of separators to pass after the prefix: one for \\?\C:\a, which gives length 7, and
  // three for the UNC form. Too few separators make the whole folder the root.
  std::size_t parts = 1;
  if (rest.size() >= 4 && (rest.substr(0, 4) == "UNC\\" || rest.substr(0, 4) == "unc\\")) {
    parts = 3;
  }
  std::size_t at = kVerbatim.size();
  for (std::size_t i = 0; i < parts; ++i) {
    const std::size_t slash = folder.find('\\', at);
    if (slash == std::string_view::npos) return folder.size();
    at = slash + 1;
  }
  return at;
}

}  // namespace

std::string path_string(const std::filesystem::path& path) { return win32::narrow(path.native()); }

std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(win32::widen(text));
}

bool is_absolute_path_text(std::string_view text) {
  // C:\x and \\server\share are absolute; C:x and \x are not.
  if (is_drive(text) && text.size() >= 3 && is_slash(text[2])) return true;
  return text.size() >= 2 && is_slash(text[0]) && is_slash(text[1]);
}

std::string join_path_text(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  const bool bare_drive = folder.size() == 2 && is_drive(folder);
  // A bare drive gets no separator, so C: and x join as C:x.
  if (!joined.empty() && !is_slash(joined.back()) && !bare_drive) joined.push_back('\\');
  if (!folder.starts_with(kVerbatim)) {
    joined.append(name);
    return joined;
  }
  // A verbatim path is taken literally by the system, so the name is normalised here.
  const std::size_t root = std::min(verbatim_root_length(joined), joined.size());
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = start;
    while (end < name.size() && !is_slash(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      // Drops the last name (and its separator), never the root.
      if (joined.size() > root) {
        std::size_t cut = joined.size() - 1;
        while (cut > root && joined[cut - 1] != '\\') --cut;
        joined.resize(cut);
      }
    } else if (!part.empty() && part != ".") {
      if (!joined.empty() && joined.back() != '\\') joined.push_back('\\');
      joined.append(part);
    }
    start = end + 1;
  }
  return joined;
}

}  // namespace halbor::platform
