/*
 * Path text by POSIX rules; a join inserts a slash only when the folder is non-empty and lacks
 * one.
 */
#include "platform/path_text.h"

namespace halbor::platform {

bool is_absolute_path_text(std::string_view text) { return text.starts_with('/'); }

std::string join_path_text(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && !joined.ends_with('/')) joined.push_back('/');
  joined.append(name);
  return joined;
}

}  // namespace halbor::platform
