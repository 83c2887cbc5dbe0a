#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/os_error.h"

namespace halbor::platform {

enum class FileKind { Folder, Regular, Other };

// Names one file or folder on its device, whatever path reached it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::Other;
  FileIdentity identity;
};

// The kind and identity of what `path` names, links followed. Fails when its metadata cannot
// be read (missing, a link whose target is gone, no access).
[[nodiscard]] std::expected<FileStatus, OsError> file_status(const std::filesystem::path& path);

// One entry of a listing. `name` stays valid until the next call of next().
struct DirectoryEntry {
  std::string_view name;
  // Links followed; none when the entry's metadata cannot be read.
  std::optional<FileKind> kind;
  bool is_link = false;
};

// The entries of one folder in the order the system lists them, "." and ".." left out. Owns
// the open listing and closes it on destruction. One thread at a time.
class DirectoryListing {
 public:
  // Fails with the system's error when the folder cannot be opened for listing.
  [[nodiscard]] static std::expected<DirectoryListing, OsError> open(
      const std::filesystem::path& folder);

  DirectoryListing(DirectoryListing&&) noexcept;
  DirectoryListing& operator=(DirectoryListing&&) noexcept;
  ~DirectoryListing();

  // The listed folder's identity; none when the system cannot tell it.
  std::optional<FileIdentity> identity() const;

  // The next entry, none at the end, or the system's error when reading the next entry fails.
  [[nodiscard]] std::expected<std::optional<DirectoryEntry>, OsError> next();

 private:
  struct State;
  explicit DirectoryListing(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace halbor::platform
