#pragma once

// Reads of the project's own files (manifests, locks, build scripts). A cloned repository can
// hold a pipe or a link to a device under such a name, so only regular files are read, and
// only up to a size no real manifest comes near.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace halbor::project {

// Larger files are refused unread.
inline constexpr std::uintmax_t kMaxProjectFileBytes = std::uintmax_t{32} << 20;

enum class ReadFailure { Missing, NotRegular, TooLarge, Unreadable, NotUtf8 };

struct ReadError {
  ReadFailure kind;
  // The system's text ("No such file or directory (os error 2)"; a folder gives the text of
  // EISDIR), "not a regular file", "file is larger than 32 MiB", or "stream did not contain
  // valid UTF-8".
  std::string text;
};

// The whole content of the file (links followed) when it is a regular file of at most
// kMaxProjectFileBytes holding valid UTF-8. Never blocks on special files. Any thread.
[[nodiscard]] std::expected<std::string, ReadError> read_text_file(
    const std::filesystem::path& path);

// Whether the path names a regular file, links followed; false on any failure.
bool names_regular_file(const std::filesystem::path& path);

}  // namespace halbor::project
