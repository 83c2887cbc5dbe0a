#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace halbor::platform {

// The whole content of a file, links followed. Fails with the system's error (a folder
// gives EISDIR). Callable from any thread.
[[nodiscard]] std::expected<std::string, OsError> read_file(const std::filesystem::path& path);

// As read_file, into `buffer`, whose storage is kept and reused: reading many files one after
// the other then allocates only for the largest. On failure the buffer's content is
// unspecified. Callable from any thread.
[[nodiscard]] std::expected<void, OsError> read_file_into(const std::filesystem::path& path,
                                                          std::string& buffer);

// As read_file, for content that must be a regular file of at most `max_bytes`. The call never
// waits on a pipe and never reads on past the limit: a folder fails with EISDIR, any other
// file that is not regular with EINVAL, and a longer file with EFBIG.
[[nodiscard]] std::expected<std::string, OsError> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes);

// Creates `folder` and every missing folder above it; folders that exist are no error.
[[nodiscard]] std::expected<void, OsError> create_missing_directories(
    const std::filesystem::path& folder);

// Makes `bytes` the whole content of the file at `path` so that a failure never leaves it
// half written: the bytes go to a new file in the same folder, which is flushed to disk and
// then renamed over the target. The new file has no name until it is complete (where the file
// system allows), so a process killed part way leaves nothing behind. A link is written through to
// the file it names. An existing file keeps its permission bits (and its owner where the process
// may set it); a file that the process may not open for writing fails as a direct write would
// (EACCES). The parent folder must exist: call create_missing_directories first where missing
// folders are to be made. Where the folder refuses new files, or the owner cannot be kept, an
// existing file is overwritten in place instead, once the space for the new content is
// reserved: a disk too full for it fails with the old content intact. Callable from any
// thread.
[[nodiscard]] std::expected<void, OsError> save_file(const std::filesystem::path& path,
                                                     std::string_view bytes);

}  // namespace halbor::platform
