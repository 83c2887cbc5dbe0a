/*
 * Lists every executable regular file called name in the folders of PATH, in PATH order,
 * duplicates included.
 */
#include "platform/path_lookup.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace halbor::platform {

std::vector<std::filesystem::path> find_all_on_path(std::string_view name) {
  std::vector<std::filesystem::path> found;
  // A name holding a slash is a path, not something to look up; an empty name finds nothing.
  if (name.empty() || name.find('/') != std::string_view::npos) return found;
  const char* path_value = std::getenv("PATH");
  if (path_value == nullptr) return found;
  std::string_view rest(path_value);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // Empty and relative entries are skipped, so "" or "." in PATH never matches the working
    // folder.
    if (!folder.empty() && folder.front() == '/') {
      std::filesystem::path candidate(folder);
      candidate /= name;
      struct stat st;
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        found.push_back(std::move(candidate));
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return found;
}

}  // namespace halbor::platform
