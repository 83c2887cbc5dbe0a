/*
 * Answers existence and kind questions about paths and resolves paths to the system's final form.
 * Each query goes through attributes_of. It uses the plain attributes unless the path is a reparse
 * point; in that case it opens the path and reads the attributes of what it names.
 */
#include "platform/file_system.h"

#include "platform/win32/support.h"

namespace halbor::platform {
namespace {

// The attributes of what `path` names, links followed; none when it cannot be read.
std::optional<DWORD> attributes_of(const std::filesystem::path& path) {
  // An empty path names nothing and is reported as absent.
  if (path.empty()) return std::nullopt;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
  UniqueHandle handle = win32::open_for_metadata(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !::GetFileInformationByHandle(win32::as_handle(handle.get()), &info)) {
    return std::nullopt;
  }
  return info.dwFileAttributes;
}

}  // namespace

bool exists(const std::filesystem::path& path) { return attributes_of(path).has_value(); }

bool is_file(const std::filesystem::path& path) {
  auto attributes = attributes_of(path);
  // Anything that is not a folder, devices included, counts as a file.
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool is_directory(const std::filesystem::path& path) {
  auto attributes = attributes_of(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::expected<std::filesystem::path, OsError> canonical_path(const std::filesystem::path& path) {
  if (path.empty()) return std::unexpected(OsError{ERROR_FILE_NOT_FOUND, "open"});
  UniqueHandle handle = win32::open_for_metadata(path);
  if (!handle.valid()) return std::unexpected(last_os_error("open"));
  // The verbatim form ("\\?\C:\…", "\\?\UNC\server\share\…") the system reports for the
  // opened file, every link resolved.
  std::wstring buffer(MAX_PATH, L'\0');
  // For a 300-character path, the first call with 260 units returns 301, the size with its
  // terminator. The second call returns 300, which fits and becomes the length.
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(win32::as_handle(handle.get()), buffer.data(),
                                                static_cast<DWORD>(buffer.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::unexpected(last_os_error("GetFinalPathNameByHandleW"));
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(std::move(buffer));
    }
    buffer.resize(n);
  }
}

}  // namespace halbor::platform
