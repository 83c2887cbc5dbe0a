/*
 * Starts child programs through the posix spawn support, wiring each standard stream to the
 * parent's own, to /dev/null or to a new pipe, and keeps the pid for waiting or killing its
 * process group. The first successful reap caches the decoded status for later wait and try_wait
 * calls. run_captured collects both output streams and ends a child that stays silent past an idle
 * limit, first with SIGTERM, then SIGKILL after a grace.
 */
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/spawn_support.h"

namespace halbor::platform {
namespace {

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

std::expected<Pipe, OsError> make_pipe() {
  int fds[2];
  // Close-on-exec keeps both ends from leaking into any program started later.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error("pipe2"));
  return Pipe{UniqueHandle(fds[0]), UniqueHandle(fds[1])};
}

ExitStatus decode_status(int raw) {
  ExitStatus status;
  // A status that is neither an exit nor a signal leaves both fields at their defaults.
  if (WIFEXITED(raw)) {
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

}  // namespace

std::expected<Child, OsError> Child::spawn(const SpawnOptions& options) {
  // An argument with a NUL byte cannot reach the child unchanged; cutting it short would run
  // something else than was asked.
  for (const auto& arg : options.args) {
    if (arg.find('\0') != std::string::npos) return std::unexpected(OsError{EINVAL, "spawn"});
  }
  posix::SpawnSetup setup;
  Child child;
  UniqueHandle child_ends[3];
  const StdioMode modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
  for (int stream = 0; stream < 3; ++stream) {
    switch (modes[stream]) {
      case StdioMode::Inherit:
        break;
      case StdioMode::Null: {
        const int fd = ::open("/dev/null", (stream == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (fd < 0) return std::unexpected(last_os_error("open /dev/null"));
        child_ends[stream].reset(fd);
        break;
      }
      case StdioMode::Pipe: {
        auto pipe = make_pipe();
        if (!pipe) return std::unexpected(pipe.error());
        if (stream == 0) {
          child_ends[0] = std::move(pipe->read);
          child.stdin_ = std::move(pipe->write);
        } else {
          child_ends[stream] = std::move(pipe->write);
          (stream == 1 ? child.stdout_ : child.stderr_) = std::move(pipe->read);
        }
        break;
      }
    }
    setup.stdio[stream] = child_ends[stream].get();
  }
  if (options.cwd) setup.cwd = options.cwd->string();
  if (options.ends_with_workbench) setup.death_signal = SIGKILL;

  auto pid = posix::spawn_program(setup, options.program.string(), options.args,
                                  posix::spawn_environment(options.env));
  if (!pid) return std::unexpected(pid.error());
  child.pid_ = *pid;
  return child;
}

std::expected<ExitStatus, OsError> Child::wait() {
  // A pid can be reaped only once, so a second waitpid would fail or could reach a reused pid; the
  // cached status answers instead.
  if (status_) return *status_;
  // After detach pid_ is -1, so waiting fails with ECHILD.
  if (pid_ <= 0) return std::unexpected(OsError{ECHILD, "waitpid"});
  int raw = 0;
  for (;;) {
    if (::waitpid(pid_, &raw, 0) >= 0) break;
    if (errno != EINTR) return std::unexpected(last_os_error("waitpid"));
  }
  status_ = decode_status(raw);
  return *status_;
}

std::expected<std::optional<ExitStatus>, OsError> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return std::unexpected(OsError{ECHILD, "waitpid"});
  int raw = 0;
  const pid_t rc = ::waitpid(pid_, &raw, WNOHANG);
  if (rc < 0) return std::unexpected(last_os_error("waitpid"));
  // Zero under WNOHANG means still running: an empty optional, not an error.
  if (rc == 0) return std::optional<ExitStatus>{};
  status_ = decode_status(raw);
  return status_;
}

std::expected<void, OsError> Child::kill_group() {
  if (pid_ <= 0) return std::unexpected(OsError{ESRCH, "kill"});
  // The child leads its own session, so its pid is its process group's id. After it was
  // reaped the group may still hold its descendants; it cannot be reused while they live.
  if (::kill(-pid_, SIGKILL) != 0) {
    // When no group answers but the child is not reaped yet, the child alone is killed by pid.
    if (errno == ESRCH && !status_) {
      if (::kill(pid_, SIGKILL) == 0) return {};
    }
    // ESRCH after the child was reaped means all is gone already and counts as success; any other
    // failure is reported.
    if (errno != ESRCH || !status_) return std::unexpected(last_os_error("kill"));
  }
  return {};
}

void Child::detach() {
  // Forgets the child without waiting or killing; wait and try_wait then fail with ECHILD,
  // kill_group with ESRCH.
  pid_ = -1;
  status_.reset();
}

std::filesystem::path resolve_launcher(const std::filesystem::path& path) { return path; }

std::expected<CapturedOutput, OsError> run_captured(
    SpawnOptions options, std::optional<std::chrono::milliseconds> idle_limit) {
  using Clock = std::chrono::steady_clock;
  // How long a child asked to end may take to clean up before it is killed.
  constexpr std::chrono::seconds kGrace{3};
  options.stdout_mode = StdioMode::Pipe;
  options.stderr_mode = StdioMode::Pipe;
  auto child = Child::spawn(options);
  if (!child) return std::unexpected(child.error());
  // If the caller chose a stdin pipe, dropping the parent's end gives the child end of file at
  // once.
  child->stdin_pipe().reset();
  UniqueHandle streams[2] = {child->take_stdout(), child->take_stderr()};
  CapturedOutput output;
  std::string* sinks[2] = {&output.stdout_bytes, &output.stderr_bytes};
  char buffer[65536];
  std::optional<Clock::time_point> deadline;
  if (idle_limit) deadline = Clock::now() + *idle_limit;
  bool terminated = false;
  while (streams[0].valid() || streams[1].valid()) {
    pollfd fds[2];
    nfds_t count = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (streams[i].valid()) {
        fds[count] = pollfd{static_cast<int>(streams[i].get()), POLLIN, 0};
        which[count++] = i;
      }
    }
    int timeout = -1;
    if (deadline) {
      // Rounding up keeps poll from waking just before the deadline: 0.4 ms left waits 1 ms, not
      // 0; a passed deadline gives 0, so poll returns at once.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const int ready = ::poll(fds, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error("poll"));
    }
    // The first timeout asks the process group to end; the second, kGrace later, kills it.
    if (ready == 0) {
      if (terminated) {
        // Still there after the grace: whatever holds the pipes open is killed and the rest
        // of its output is not waited for.
        (void)child->kill_group();
        streams[0].reset();
        streams[1].reset();
        break;
      }
      output.stopped_idle = true;
      terminated = true;
      if (::kill(-child->pid(), SIGTERM) != 0) (void)child->kill_group();
      deadline = Clock::now() + kGrace;
      continue;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (fds[k].revents == 0) continue;
      const int i = which[k];
      const ssize_t n = ::read(streams[i].get(), buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        // Each chunk of output restarts the idle limit, but not once the child was asked to end;
        // then the grace deadline stands.
        if (idle_limit && !terminated) deadline = Clock::now() + *idle_limit;
      } else if (n == 0 || errno != EINTR) {
        streams[i].reset();
      }
    }
  }
  if (terminated) {
    // The pipes closed, but the child may still be cleaning up; it gets the rest of the grace.
    while (true) {
      auto ended = child->try_wait();
      if (!ended) return std::unexpected(ended.error());
      // Checks every 20 ms until the child is reaped or the grace deadline passes, then kills
      // whatever of the group is left.
      if (*ended || Clock::now() >= *deadline) break;
      ::usleep(20000);
    }
    (void)child->kill_group();
  }
  // Returns the status try_wait already cached, or blocks until the child ends.
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  output.status = *status;
  return output;
}

}  // namespace halbor::platform
