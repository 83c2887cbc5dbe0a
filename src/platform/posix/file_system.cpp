/*
 * Answers questions about paths through stat and realpath, treating an empty path as absent
 * instead of handing it to the system.
 */
#include "platform/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace halbor::platform {

bool exists(const std::filesystem::path& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Anything stat reaches that is not a directory counts, so pipes, sockets and devices are files
// here too; stat follows symbolic links.
bool is_file(const std::filesystem::path& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_directory(const std::filesystem::path& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::expected<std::filesystem::path, OsError> canonical_path(const std::filesystem::path& path) {
  if (path.empty()) return std::unexpected(OsError{ENOENT, "realpath"});
  // With a null buffer realpath allocates its result with malloc, so the unique_ptr frees it on
  // every return.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return std::unexpected(last_os_error("realpath"));
  return std::filesystem::path(resolved.get());
}

}  // namespace halbor::platform
