/*
 * Answers the folder-listing interface with POSIX stat and opendir/readdir. DirectoryListing keeps
 * its DIR handle in a heap State, so a move only hands the pointer on and the destructor closes
 * the handle. next() skips "." and "..", answers from the entry's d_type where that names the
 * kind, and stats only links and unknown types.
 */
#include "platform/directory.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace halbor::platform {
namespace {

FileKind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISREG(mode)) return FileKind::Regular;
  return FileKind::Other;
}

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::expected<FileStatus, OsError> file_status(const std::filesystem::path& path) {
  struct stat st;
  if (path.empty()) return std::unexpected(OsError{ENOENT, "stat"});
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_os_error("stat"));
  return FileStatus{kind_of(st.st_mode), identity_of(st)};
}

struct DirectoryListing::State {
  DIR* dir = nullptr;
  ~State() {
    if (dir != nullptr) ::closedir(dir);
  }
};

DirectoryListing::DirectoryListing(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryListing::DirectoryListing(DirectoryListing&&) noexcept = default;
DirectoryListing& DirectoryListing::operator=(DirectoryListing&&) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

std::expected<DirectoryListing, OsError> DirectoryListing::open(
    const std::filesystem::path& folder) {
  auto state = std::make_unique<State>();
  state->dir = ::opendir(folder.c_str());
  if (state->dir == nullptr) return std::unexpected(last_os_error("opendir"));
  return DirectoryListing(std::move(state));
}

// Asks through the open handle's descriptor, so the answer is the folder actually listed even if
// its path now names something else.
std::optional<FileIdentity> DirectoryListing::identity() const {
  struct stat st;
  if (::fstat(::dirfd(state_->dir), &st) != 0) return std::nullopt;
  return identity_of(st);
}

std::expected<std::optional<DirectoryEntry>, OsError> DirectoryListing::next() {
  for (;;) {
    // readdir gives null both at the end and on failure; only errno, cleared beforehand, tells the
    // two apart.
    errno = 0;
    const dirent* entry = ::readdir(state_->dir);
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(last_os_error("readdir"));
      return std::nullopt;
    }
    DirectoryEntry result;
    // The name points into the dirent, which the next readdir may overwrite, hence the rule that
    // it lasts only until next() is called again.
    result.name = entry->d_name;
    if (result.name == "." || result.name == "..") continue;
    // The listing's own type saves a stat call for the common kinds.
    switch (entry->d_type) {
      case DT_DIR:
        result.kind = FileKind::Folder;
        return result;
      case DT_REG:
        result.kind = FileKind::Regular;
        return result;
      case DT_LNK:
      case DT_UNKNOWN:
        break;
      default:
        result.kind = FileKind::Other;
        return result;
    }
    struct stat st;
    // An unknown type is checked first without following links, so a plain entry costs one stat
    // and only a link goes on to a second one.
    if (entry->d_type == DT_UNKNOWN) {
      if (::fstatat(::dirfd(state_->dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return result;
      }
      if (!S_ISLNK(st.st_mode)) {
        result.kind = kind_of(st.st_mode);
        return result;
      }
    }
    result.is_link = true;
    // A link whose target is gone or unreadable stays is_link with no kind.
    if (::fstatat(::dirfd(state_->dir), entry->d_name, &st, 0) == 0) {
      result.kind = kind_of(st.st_mode);
    }
    return result;
  }
}

}  // namespace halbor::platform
