#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/io.h"
#include "platform/unique_fd.h"

namespace halbor::platform {
namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit for one path

std::expected<void, OsError> fail(std::string attempted) {
  return std::unexpected(last_os_error(std::move(attempted)));
}

// The file a save lands in: links followed one by one, so that a link whose target does not
// exist yet still names where the new file goes.
std::expected<std::filesystem::path, OsError> link_target(std::filesystem::path path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
      if (n < 0) return std::unexpected(last_os_error("readlink"));
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);
    }
    std::filesystem::path next(target);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::unexpected(OsError{ELOOP, "readlink"});
}

std::expected<void, OsError> overwrite(const UniqueFd& fd, std::string_view bytes) {
  if (::ftruncate(fd.get(), 0) != 0) return fail("ftruncate");
  return write_all(fd, bytes);
}

std::expected<void, OsError> write_in_place(const std::filesystem::path& target,
                                            std::string_view bytes) {
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.valid()) return fail("open");
  return write_all(fd, bytes);
}

// A new, empty file in `folder` with a name nobody else uses; the mode is reduced by the
// umask like any new file's.
std::expected<std::pair<UniqueFd, std::filesystem::path>, OsError> create_temporary(
    const std::filesystem::path& folder) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path name = folder / fmt::format(".halbor-save-{:012x}", random() >> 16);
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.valid()) return std::pair{std::move(fd), std::move(name)};
    if (errno != EEXIST) return std::unexpected(last_os_error("open"));
  }
  return std::unexpected(OsError{EEXIST, "open"});
}

}  // namespace

std::expected<std::string, OsError> read_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return std::unexpected(last_os_error("open"));
  struct stat st;
  std::size_t expected_size = 0;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    expected_size = static_cast<std::size_t>(st.st_size);
  }
  std::string bytes;
  std::size_t used = 0;
  // One byte more than the size on record, so that the usual case ends with one short read
  // followed by end of file, and a file that grew meanwhile is still read whole.
  std::size_t capacity = expected_size + 1;
  for (;;) {
    if (used == capacity) capacity = capacity < 32768 ? 65536 : capacity * 2;
    ssize_t n = 0;
    int error = 0;
    bytes.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
      n = ::read(fd.get(), data + used, size - used);
      if (n < 0) error = errno;
      return n > 0 ? used + static_cast<std::size_t>(n) : used;
    });
    if (n < 0) {
      if (error == EINTR) continue;
      return std::unexpected(OsError{error, "read"});
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::expected<void, OsError> create_missing_directories(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(OsError{EEXIST, "mkdir"});
  }
  if (errno != ENOENT) return fail("stat");
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (auto made = create_missing_directories(parent); !made) return made;
  }
  if (::mkdir(folder.c_str(), 0777) != 0) {
    // Made meanwhile by someone else, or the path ends in "." or ".." of a folder that exists.
    if (errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail("mkdir");
  }
  return {};
}

std::expected<void, OsError> save_file(const std::filesystem::path& path, std::string_view bytes) {
  auto resolved = link_target(path);
  if (!resolved) return std::unexpected(resolved.error());
  const std::filesystem::path& target = *resolved;

  struct stat st;
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return std::unexpected(OsError{EISDIR, "open"});
  // Devices and pipes are written to, never replaced by a regular file.
  if (existed && !S_ISREG(st.st_mode)) return write_in_place(target, bytes);

  UniqueFd existing;
  if (existed) {
    // The rename below would succeed on a file that may not be written; refuse it the way
    // a direct write would.
    existing = UniqueFd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!existing.valid()) return fail("open");
  }

  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  auto temporary = create_temporary(folder);
  if (!temporary) {
    const int code = temporary.error().code;
    if (existed && (code == EACCES || code == EPERM)) return overwrite(existing, bytes);
    return std::unexpected(temporary.error());
  }
  auto& [fd, temporary_path] = *temporary;
  struct Cleanup {
    const std::filesystem::path* path;
    ~Cleanup() {
      if (path != nullptr) ::unlink(path->c_str());
    }
  } cleanup{&temporary_path};

  if (existed) {
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return fail("fchmod");
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
      // Replacing the file would hand it to us; keep its owner by writing where it is.
      return overwrite(existing, bytes);
    }
  }
  if (auto written = write_all(fd, bytes); !written) return written;
  if (::fsync(fd.get()) != 0) return fail("fsync");
  if (::close(fd.release()) != 0) return fail("close");
  if (::rename(temporary_path.c_str(), target.c_str()) != 0) return fail("rename");
  cleanup.path = nullptr;
  return {};
}

}  // namespace halbor::platform
