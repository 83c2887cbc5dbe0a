#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/io.h"
#include "platform/memory.h"
#include "platform/unique_handle.h"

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

// Writes `bytes` over the content of the file open at `fd`. The space the new content needs
// is reserved before the first byte changes, so a full disk (or a size limit) fails with the
// old content whole.
std::expected<void, OsError> overwrite(const UniqueHandle& fd, std::string_view bytes) {
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail("fstat");
  const auto new_size = static_cast<off_t>(bytes.size());
  if (new_size > st.st_size) {
    if (const int rc = ::posix_fallocate(fd.get(), 0, new_size); rc != 0) {
      // What was reserved before the failure may have grown the file.
      (void)::ftruncate(fd.get(), st.st_size);
      return std::unexpected(OsError{rc, "fallocate"});
    }
  }
  if (auto written = write_all(fd, bytes); !written) return written;
  if (new_size < st.st_size && ::ftruncate(fd.get(), new_size) != 0) return fail("ftruncate");
  return {};
}

std::expected<void, OsError> write_in_place(const std::filesystem::path& target,
                                            std::string_view bytes) {
  UniqueHandle fd(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.valid()) return fail("open");
  return write_all(fd, bytes);
}

std::filesystem::path unused_name(const std::filesystem::path& folder) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  return folder / fmt::format(".halbor-save-{:012x}", random() >> 16);
}

// A new, empty file in `folder`, the mode reduced by the umask like any new file's. It has
// no name where the file system allows (a save cut short then leaves nothing anyone sees),
// else a name nobody else uses.
struct Temporary {
  UniqueHandle fd;
  std::filesystem::path name;  // empty while the file has none
};

std::expected<Temporary, OsError> create_temporary(const std::filesystem::path& folder) {
  UniqueHandle unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666));
  if (unnamed.valid()) return Temporary{std::move(unnamed), {}};
  // What file systems without unnamed files answer.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return std::unexpected(last_os_error("open"));
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path name = unused_name(folder);
    UniqueHandle fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.valid()) return Temporary{std::move(fd), std::move(name)};
    if (errno != EEXIST) return std::unexpected(last_os_error("open"));
  }
  return std::unexpected(OsError{EEXIST, "open"});
}

// Gives the unnamed file open at `fd` a name nobody else uses in `folder`. The name exists
// only until the rename that follows at once.
std::expected<std::filesystem::path, OsError> link_temporary(const UniqueHandle& fd,
                                                             const std::filesystem::path& folder) {
  const std::string self = fmt::format("/proc/self/fd/{}", fd.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path name = unused_name(folder);
    int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc the descriptor itself can be linked, by a process that may.
    if (linked != 0 && errno == ENOENT)
      linked = ::linkat(fd.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (linked == 0) return name;
    if (errno != EEXIST) return std::unexpected(last_os_error("linkat"));
  }
  return std::unexpected(OsError{EEXIST, "linkat"});
}

// Everything up to end of file, failing with EFBIG once more than `max_bytes` arrive.
std::expected<std::string, OsError> read_to_end(const UniqueHandle& fd, std::size_t expected_size,
                                                std::size_t max_bytes) {
  std::string bytes;
  std::size_t used = 0;
  // One byte more than the size on record, so that the usual case ends with one short read
  // followed by end of file, and a file that grew meanwhile is still read whole.
  std::size_t capacity = expected_size + 1;
  for (;;) {
    if (used == capacity) capacity = capacity < 32768 ? 65536 : capacity * 2;
    if (max_bytes != std::string::npos) capacity = std::min(capacity, max_bytes + 1);
    reserve_with_large_pages(bytes, capacity);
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
    if (used > max_bytes) return std::unexpected(OsError{EFBIG, "read"});
  }
  return bytes;
}

}  // namespace

std::expected<std::string, OsError> read_file(const std::filesystem::path& path) {
  UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return std::unexpected(last_os_error("open"));
  struct stat st;
  std::size_t expected_size = 0;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    expected_size = static_cast<std::size_t>(st.st_size);
  }
  return read_to_end(fd, expected_size, std::string::npos);
}

std::expected<void, OsError> read_file_into(const std::filesystem::path& path,
                                            std::string& buffer) {
  UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return std::unexpected(last_os_error("open"));
  buffer.clear();  // growing the storage then copies nothing of the last file
  struct stat st;
  std::size_t capacity = 65536;
  // Files of the proc kind record no size and may read short before their end.
  const bool regular = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  if (regular) {
    capacity = static_cast<std::size_t>(st.st_size) + 1;  // see read_to_end
  }
  std::size_t used = 0;
  for (;;) {
    if (used == capacity) capacity *= 2;
    ssize_t n = 0;
    int error = 0;
    buffer.resize_and_overwrite(std::max(capacity, used), [&](char* data, std::size_t size) {
      n = ::read(fd.get(), data + used, size - used);
      if (n < 0) error = errno;
      return n > 0 ? used + static_cast<std::size_t>(n) : used;
    });
    if (n < 0) {
      if (error == EINTR) continue;
      return std::unexpected(OsError{error, "read"});
    }
    if (n == 0) return {};
    used += static_cast<std::size_t>(n);
    // A regular file reads short only at its end, which saves asking once more.
    if (regular && used < capacity) return {};
  }
}

std::expected<std::string, OsError> read_regular_file(const std::filesystem::path& path,
                                                      std::size_t max_bytes) {
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return std::unexpected(last_os_error("open"));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_os_error("fstat"));
  if (S_ISDIR(st.st_mode)) return std::unexpected(OsError{EISDIR, "read"});
  if (!S_ISREG(st.st_mode)) return std::unexpected(OsError{EINVAL, "read"});
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    return std::unexpected(OsError{EFBIG, "read"});
  }
  return read_to_end(fd, static_cast<std::size_t>(st.st_size), max_bytes);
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

  UniqueHandle existing;
  if (existed) {
    // The rename below would succeed on a file that may not be written; refuse it the way
    // a direct write would.
    existing = UniqueHandle(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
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
  UniqueHandle& fd = temporary->fd;
  struct Cleanup {
    std::filesystem::path path;
    ~Cleanup() {
      if (!path.empty()) ::unlink(path.c_str());
    }
  } cleanup{temporary->name};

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
  if (cleanup.path.empty()) {
    auto name = link_temporary(fd, folder);
    if (!name) return std::unexpected(name.error());
    cleanup.path = *std::move(name);
  }
  if (::close(fd.release()) != 0) return fail("close");
  if (::rename(cleanup.path.c_str(), target.c_str()) != 0) return fail("rename");
  cleanup.path.clear();
  return {};
}

}  // namespace halbor::platform
