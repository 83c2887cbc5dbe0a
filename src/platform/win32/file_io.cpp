/*
 * Reads whole files into strings and saves files by writing a temporary copy and swapping it in.
 * Reads go through read_whole, which sizes the buffer from the disk size and lets read_rest grow
 * it; more bytes than the limit fail with TooLarge. save_file first resolves a link to its target.
 * It then writes the bytes to a new temporary file beside that target, flushes and closes it, and
 * swaps it in with ReplaceFileW or MoveFileExW. An existing file is overwritten in place only when
 * no temporary can be created.
 */
#include "platform/file_io.h"

#include <random>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "platform/win32/support.h"

namespace halbor::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

UniqueHandle open_for_reading(const std::filesystem::path& path) {
  // A folder cannot be opened so and fails with "Access is denied", as the system reads it.
  return UniqueHandle(
      win32::as_native(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
}

// Reads on until the end or `limit` bytes past `used`, growing the buffer as it goes.
std::expected<void, OsError> read_rest(HANDLE file, std::string& buffer, std::size_t used,
                                       std::size_t limit) {
  for (;;) {
    // The buffer is kept one byte past what the limit allows, so a longer stream shows as used >
    // limit. With limit 10 the buffer holds 11 bytes, and reading 11 stops the loop and fails the
    // caller's size check.
    if (buffer.size() - used < 65536) buffer.resize(std::min(limit, used + 65536 * 4) + 1);
    // Each read is capped at 1 GiB so that the count fits the DWORD that ReadFile takes.
    const std::size_t room = std::min<std::size_t>(buffer.size() - used, 1u << 30);
    DWORD got = 0;
    if (!::ReadFile(file, buffer.data() + used, static_cast<DWORD>(room), &got, nullptr)) {
      // A pipe whose writer has gone ends the stream, as a zero-byte read does.
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;
      return std::unexpected(last_os_error("read"));
    }
    if (got == 0) break;
    used += got;
    if (used > limit) break;
  }
  buffer.resize(used);
  return {};
}

std::expected<void, OsError> read_whole(const std::filesystem::path& path, std::string& buffer,
                                        std::size_t limit, bool regular_only) {
  UniqueHandle file = open_for_reading(path);
  if (!file.valid()) return std::unexpected(last_os_error("open"));
  const HANDLE handle = win32::as_handle(file.get());
  std::size_t expected = 0;
  // Only disk files have a size to preallocate from; pipes and devices start empty and are refused
  // when regular_only is set.
  if (::GetFileType(handle) == FILE_TYPE_DISK) {
    LARGE_INTEGER size;
    if (::GetFileSizeEx(handle, &size)) expected = static_cast<std::size_t>(size.QuadPart);
  } else if (regular_only) {
    return std::unexpected(OsError::of_kind(OsErrorKind::NotRegular, "read"));
  }
  // A file already over the limit fails before any byte is read; one that grows while being read
  // is caught by the check after read_rest.
  if (expected > limit) return std::unexpected(OsError::of_kind(OsErrorKind::TooLarge, "read"));
  buffer.resize(expected + 1);
  if (auto read = read_rest(handle, buffer, 0, limit); !read) return read;
  if (buffer.size() > limit)
    return std::unexpected(OsError::of_kind(OsErrorKind::TooLarge, "read"));
  return {};
}

std::expected<void, OsError> fail(std::string attempted) {
  return std::unexpected(last_os_error(std::move(attempted)));
}

std::expected<void, OsError> write_whole(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(file, bytes.data(), piece, &wrote, nullptr)) return fail("write");
    // WriteFile may take fewer bytes than asked, so the loop resumes after what it took.
    bytes.remove_prefix(wrote);
  }
  return {};
}

// The file that a save lands in: a link is written through to the file it names.
std::filesystem::path save_target(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  UniqueHandle handle = win32::open_for_metadata(path);
  // When the link cannot be opened or resolved, the link's own path is the one saved to.
  if (!handle.valid()) return path;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(win32::as_handle(handle.get()), buffer.data(),
                                                static_cast<DWORD>(buffer.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return path;
    // A too-small buffer makes the call return the size it needs, terminator included, so the loop
    // grows to that and asks again.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(std::move(buffer));
    }
    buffer.resize(n);
  }
}

// Overwrites the open file in place, its old content kept when the new one does not fit.
std::expected<void, OsError> overwrite(HANDLE file, std::string_view bytes) {
  LARGE_INTEGER old_size;
  if (!::GetFileSizeEx(file, &old_size)) return fail("size");
  LARGE_INTEGER new_size;
  new_size.QuadPart = static_cast<LONGLONG>(bytes.size());
  if (new_size.QuadPart > old_size.QuadPart) {
    // Reserves the space before the first byte changes.
    if (!::SetFilePointerEx(file, new_size, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
      // The error is taken before the rollback calls can overwrite the last error; those calls set
      // the length back to the old size.
      const OsError error = last_os_error("reserve");
      (void)::SetFilePointerEx(file, old_size, nullptr, FILE_BEGIN);
      (void)::SetEndOfFile(file);
      return std::unexpected(error);
    }
  }
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return fail("seek");
  if (auto wrote = write_whole(file, bytes); !wrote) return wrote;
  // Setting the end at the new size cuts off any old tail: an old file of 100 bytes and new
  // content of 40 leave 40 bytes.
  if (!::SetFilePointerEx(file, new_size, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
    return fail("truncate");
  }
  if (!::FlushFileBuffers(file)) return fail("flush");
  return {};
}

}  // namespace

std::expected<std::string, OsError> read_file(const std::filesystem::path& path) {
  std::string buffer;
  // A limit of SIZE_MAX - 1 keeps limit + 1 in read_rest from wrapping to zero.
  if (auto read = read_whole(path, buffer, static_cast<std::size_t>(-2), false); !read) {
    return std::unexpected(read.error());
  }
  return buffer;
}

std::expected<void, OsError> read_file_into(const std::filesystem::path& path,
                                            std::string& buffer) {
  return read_whole(path, buffer, static_cast<std::size_t>(-2), false);
}

std::expected<std::string, OsError> read_regular_file(const std::filesystem::path& path,
                                                      std::size_t max_bytes) {
  std::string buffer;
  if (auto read = read_whole(path, buffer, max_bytes, true); !read) {
    return std::unexpected(read.error());
  }
  return buffer;
}

std::expected<void, OsError> create_missing_directories(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return std::unexpected(OsError{ERROR_ALREADY_EXISTS, "create folder"});
  }
  const std::filesystem::path parent = folder.parent_path();
  // Recursion stops at the root and at a path that is its own parent. For C:\a\b with nothing
  // present, C:\a is made first, then C:\a\b.
  if (!parent.empty() && parent != folder && parent != folder.root_path()) {
    if (auto made = create_missing_directories(parent); !made) return made;
  }
  // ERROR_ALREADY_EXISTS is accepted because the folder may have appeared since the attribute
  // check.
  if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return fail("create folder");
  }
  return {};
}

std::expected<void, OsError> save_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path target = save_target(path);
  // A file that may not be written fails as a direct write would (read-only, no access).
  const bool existed = ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (existed) {
    UniqueHandle probe(win32::as_native(::CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll,
                                                      nullptr, OPEN_EXISTING, 0, nullptr)));
    if (!probe.valid()) return fail("open");
  }
  std::random_device random;
  const std::filesystem::path folder = target.parent_path();
  std::filesystem::path temporary;
  UniqueHandle file;
  // Up to 16 random names are tried; only a name clash retries, and any other failure ends the
  // loop at once.
  for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
    // The temporary sits in the target's folder, so the final rename stays on the same volume.
    temporary = folder / fmt::format(L".{}.{:08x}.tmp", target.filename().native(), random());
    file.reset(win32::as_native(::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                              CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr)));
    if (!file.valid() && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!file.valid()) {
    const OsError error = last_os_error("create");
    if (!existed) return std::unexpected(error);
    // The folder refuses new files: the file itself is overwritten in place.
    UniqueHandle in_place(
        win32::as_native(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                       nullptr, OPEN_EXISTING, 0, nullptr)));
    if (!in_place.valid()) return fail("open");
    return overwrite(win32::as_handle(in_place.get()), bytes);
  }
  auto written = write_whole(win32::as_handle(file.get()), bytes);
  if (written && !::FlushFileBuffers(win32::as_handle(file.get()))) written = fail("flush");
  // The temporary is closed before the swap because it was opened with no sharing.
  file.reset();
  if (written) {
    // ReplaceFileW keeps the replaced file's attributes and security; a new file is moved.
    const bool replaced =
        existed ? ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                : ::MoveFileExW(temporary.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (replaced) return {};
    // After a failed swap, write or flush, the temporary is deleted before the error is returned.
    written = fail(existed ? "ReplaceFileW" : "MoveFileExW");
  }
  ::DeleteFileW(temporary.c_str());
  return written;
}

}  // namespace halbor::platform
