#include "platform/pty.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/posix/spawn_support.h"
#include "platform/pty_parts.h"
#include "platform/unique_handle.h"

namespace halbor::platform {
namespace {

constexpr const char* kTerminalType = "xterm-256color";

std::expected<UniqueHandle, OsError> duplicate(const UniqueHandle& fd) {
  const int copy = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(last_os_error("dup"));
  return UniqueHandle(copy);
}

winsize window_size(PtySize size) {
  winsize ws{};
  ws.ws_row = size.rows == 0 ? 1 : size.rows;
  ws.ws_col = size.cols == 0 ? 1 : size.cols;
  return ws;
}

// Ours, then TERM, then the caller's variables; a later entry replaces an earlier one.
std::vector<std::string> program_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::pair<std::string, std::string>> set{{"TERM", kTerminalType}};
  set.insert(set.end(), overrides.begin(), overrides.end());
  return posix::spawn_environment(set);
}

// The state letter and session id of a process from /proc/PID/stat; none when it is gone.
struct ProcessStat {
  char state = '?';
  long session = -1;
};

std::optional<ProcessStat> read_process_stat(const char* pid_text) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid_text);
  UniqueHandle fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  char text[512];
  const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
  if (n <= 0) return std::nullopt;
  text[n] = '\0';
  // "PID (COMMAND) STATE PPID PGRP SESSION ..."; the command may hold blanks and ')'.
  const char* close = std::strrchr(text, ')');
  if (close == nullptr) return std::nullopt;
  ProcessStat stat;
  long ppid = 0, pgrp = 0;
  if (std::sscanf(close + 1, " %c %ld %ld %ld", &stat.state, &ppid, &pgrp, &stat.session) != 4) {
    return std::nullopt;
  }
  return stat;
}

// SIGKILL to every live process of the session, repeated until none is left: a process may
// have forked between a scan and its kill, and killed ones take a moment to die. Zombies are
// dead already and wait for their parents.
void kill_session(pid_t session) {
  constexpr int kMaxRounds = 500;
  for (int round = 0; round < kMaxRounds; ++round) {
    bool found = false;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return;
    while (const dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      const auto stat = read_process_stat(entry->d_name);
      if (!stat || stat->session != session || stat->state == 'Z' || stat->state == 'X') continue;
      found = true;
      ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    ::closedir(proc);
    if (!found) return;
    if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

// ---- PtyReader ----

std::expected<std::size_t, OsError> PtyReader::read(std::span<char> buffer) {
  if (!impl_) return 0;
  for (;;) {
    // The flag keeps a stream that never pauses from outliving its Pty; the pipe wakes a
    // reader that waits.
    if (impl_->release->is_released()) return 0;
    const ssize_t n = ::read(impl_->stream.get(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    // What the master gives once the last holder of the other side has closed it.
    if (errno == EIO) return 0;
    if (errno != EAGAIN) return std::unexpected(last_os_error("read"));
    pollfd fds[2] = {{static_cast<int>(impl_->stream.get()), POLLIN, 0},
                     {static_cast<int>(impl_->release->signal.get()), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return std::unexpected(last_os_error("poll"));
    if (fds[1].revents != 0) return 0;
  }
}

// ---- PtyWriter ----

std::expected<std::size_t, OsError> PtyWriter::write_some(std::string_view data) {
  if (!impl_) return std::unexpected(OsError{EBADF, "write"});
  for (;;) {
    if (impl_->release->is_released()) return 0;
    const ssize_t n = ::write(impl_->stream.get(), data.data(), data.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return std::unexpected(last_os_error("write"));
    pollfd fds[2] = {{static_cast<int>(impl_->stream.get()), POLLOUT, 0},
                     {static_cast<int>(impl_->release->signal.get()), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error("poll"));
    }
    if (fds[1].revents != 0) return 0;
    // Full buffers and a hang-up: nobody is left to read them.
    if ((fds[0].revents & POLLOUT) == 0 && (fds[0].revents & (POLLHUP | POLLERR)) != 0) {
      return std::unexpected(OsError{EIO, "write"});
    }
  }
}

// ---- PtyProcess ----

void PtyProcess::terminate() {
  if (pid_ <= 0) return;
  // The program leads its session, so its pid is the session's id, and that id cannot be
  // reused while the program is unreaped: kill before reaping.
  ::kill(-pid_, SIGKILL);
  kill_session(pid_);
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

// ---- Pty ----

struct Pty::Impl {
  ~Impl() {
    if (!release) return;
    release->released.store(true, std::memory_order_release);
    release_write.reset();
  }
  std::shared_ptr<PtyRelease> release;
  UniqueHandle master;
  std::string other_side;      // the path of the terminal's other side, opened by programs only
  UniqueHandle release_write;  // closed with the Pty, which hangs up the release's signal
  bool writer_taken = false;
};

Pty::Pty() = default;
Pty::Pty(Pty&&) noexcept = default;
Pty& Pty::operator=(Pty&&) noexcept = default;
Pty::~Pty() = default;

std::expected<Pty, OsError> Pty::open(PtySize size) {
  auto impl = std::make_unique<Impl>();
  impl->master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!impl->master.valid()) return std::unexpected(last_os_error("posix_openpt"));
  if (::grantpt(impl->master.get()) != 0) return std::unexpected(last_os_error("grantpt"));
  if (::unlockpt(impl->master.get()) != 0) return std::unexpected(last_os_error("unlockpt"));
  char name[128];
  if (const int rc = ::ptsname_r(impl->master.get(), name, sizeof name); rc != 0) {
    return std::unexpected(OsError{rc, "ptsname"});
  }
  impl->other_side = name;

  termios modes{};
  if (::tcgetattr(impl->master.get(), &modes) != 0) {
    return std::unexpected(last_os_error("tcgetattr"));
  }
  // Input arrives as UTF-8, so line editing must erase whole characters.
  modes.c_iflag |= IUTF8;
  if (::tcsetattr(impl->master.get(), TCSANOW, &modes) != 0) {
    return std::unexpected(last_os_error("tcsetattr"));
  }
  const winsize ws = window_size(size);
  if (::ioctl(impl->master.get(), TIOCSWINSZ, &ws) != 0) {
    return std::unexpected(last_os_error("set window size"));
  }

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error("pipe2"));
  impl->release = std::make_shared<PtyRelease>();
  impl->release->signal.reset(fds[0]);
  impl->release_write.reset(fds[1]);

  Pty pty;
  pty.impl_ = std::move(impl);
  return pty;
}

std::expected<PtyProcess, OsError> Pty::spawn(const PtySpawnOptions& options) {
  if (!impl_) return std::unexpected(OsError{EBADF, "spawn"});
  const std::string program = options.program.string();

  posix::SpawnSetup setup;
  // The workbench itself never holds this side open, so the output stream ends as soon as the
  // last program on the terminal has closed it.
  setup.terminal = impl_->other_side;
  if (options.cwd) setup.cwd = options.cwd->string();
  // What a closing terminal window sends: the shell ends and hangs up its jobs, and what the
  // user detached on purpose (nohup, setsid) lives on.
  setup.death_signal = SIGHUP;

  auto pid = posix::spawn_program(setup, program, options.args, program_environment(options.env));
  if (!pid) return std::unexpected(pid.error());
  return PtyProcess(*pid);
}

std::expected<PtyReader, OsError> Pty::reader() {
  if (!impl_) return std::unexpected(OsError{EBADF, "dup"});
  auto master = duplicate(impl_->master);
  if (!master) return std::unexpected(master.error());
  PtyReader reader;
  reader.impl_ = std::make_unique<PtyReader::Impl>(
      PtyReader::Impl{{std::move(*master), UniqueHandle(), impl_->release}});
  return reader;
}

std::expected<PtyWriter, OsError> Pty::take_writer() {
  if (!impl_) return std::unexpected(OsError{EBADF, "dup"});
  if (impl_->writer_taken) return std::unexpected(OsError{EBUSY, "take writer"});
  auto master = duplicate(impl_->master);
  if (!master) return std::unexpected(master.error());
  impl_->writer_taken = true;
  PtyWriter writer;
  writer.impl_ = std::make_unique<PtyWriter::Impl>(
      PtyWriter::Impl{{std::move(*master), UniqueHandle(), impl_->release}});
  return writer;
}

std::expected<void, OsError> Pty::resize(PtySize size) {
  if (!impl_) return std::unexpected(OsError{EBADF, "set window size"});
  const winsize ws = window_size(size);
  if (::ioctl(impl_->master.get(), TIOCSWINSZ, &ws) != 0) {
    return std::unexpected(last_os_error("set window size"));
  }
  return {};
}

}  // namespace halbor::platform
