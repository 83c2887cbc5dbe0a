#include "platform/posix/spawn_support.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/unique_handle.h"

extern char** environ;

namespace halbor::platform::posix {
namespace {

// Everything the new process needs, made before the fork: from the fork to the exec the child
// makes system calls only (the other threads' locks were copied in whatever state they had).
struct Prepared {
  const SpawnSetup* setup = nullptr;
  std::vector<std::string> candidates;  // what to execute, in order, until one starts
  std::vector<char*> argv;
  std::vector<char*> envp;
  pid_t parent = -1;
  int report = -1;  // the write end of the pipe that carries a failure's errno
};

// The file names execvp would try for `program`, in its order: PATH's folders (an empty one
// is the working folder), or the default path when PATH is unset.
std::vector<std::string> candidates_for(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  for (;;) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    candidates.push_back(folder.empty() ? program : std::string(folder) + "/" + program);
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return candidates;
}

// Whether execvp goes on to the next folder after this error.
bool try_next(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == ESTALE ||
         error == ENODEV || error == ETIMEDOUT;
}

[[noreturn]] void fail_in_child(const Prepared& p, int error) {
  while (::write(p.report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

[[noreturn]] void start_in_child(const Prepared& p) {
  const SpawnSetup& setup = *p.setup;
  // Every signal is still blocked here (the starting thread blocks them all).
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &default_action, nullptr);
  }
  if (::setsid() < 0) fail_in_child(p, errno);
  if (setup.death_signal != 0) {
    if (::prctl(PR_SET_PDEATHSIG, setup.death_signal) != 0) fail_in_child(p, errno);
    // The workbench ended before the signal was armed: nobody is left to want the program.
    if (::getppid() != p.parent) ::_exit(127);
  }
  if (!setup.terminal.empty()) {
    const int fd = ::open(setup.terminal.c_str(), O_RDWR);
    if (fd < 0) fail_in_child(p, errno);
    for (int target = 0; target < 3; ++target) {
      if (fd != target && ::dup2(fd, target) < 0) fail_in_child(p, errno);
    }
    if (fd > 2) ::close(fd);
  } else {
    for (int target = 0; target < 3; ++target) {
      const int fd = setup.stdio[target];
      if (fd < 0) continue;
      // dup2 onto itself would keep close-on-exec.
      const int moved = fd == target ? ::fcntl(fd, F_SETFD, 0) : ::dup2(fd, target);
      if (moved < 0) fail_in_child(p, errno);
    }
  }
  // Only 0, 1 and 2 reach the program, whatever a library opened without close-on-exec; the
  // report pipe closes itself at the exec.
  if (p.report > 3) ::close_range(3, static_cast<unsigned>(p.report) - 1, 0);
  ::close_range(static_cast<unsigned>(p.report) + 1, UINT_MAX, 0);
  if (setup.cwd && ::chdir(setup.cwd->c_str()) != 0) fail_in_child(p, errno);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int error = ENOENT;
  bool denied = false;
  for (const std::string& candidate : p.candidates) {
    ::execve(candidate.c_str(), p.argv.data(), p.envp.data());
    error = errno;
    if (!try_next(error)) break;
    denied |= error == EACCES;
  }
  fail_in_child(p, denied && try_next(error) ? EACCES : error);
}

// The thread every program is started from, for as long as the process lives. It blocks
// every signal, so the children start with none delivered before they reset them.
class Launcher final {
 public:
  // Runs `work` on the launcher thread and waits for it. Fails when the thread cannot start.
  static std::expected<void, OsError> run(const std::function<void()>& work) {
    static std::mutex one_at_a_time;
    static Launcher* launcher = nullptr;  // never freed: it must outlive every caller
    std::lock_guard serial(one_at_a_time);
    // A process forked from this one has none of its threads.
    if (launcher == nullptr || launcher->owner_ != ::getpid()) {
      auto* fresh = new Launcher;
      try {
        std::thread([fresh] { fresh->serve(); }).detach();
      } catch (const std::system_error& e) {
        delete fresh;
        return std::unexpected(OsError{e.code().value(), "spawn"});
      }
      launcher = fresh;
    }
    std::unique_lock lock(launcher->mutex_);
    launcher->work_ = &work;
    launcher->changed_.notify_all();
    launcher->changed_.wait(lock, [&] { return launcher->work_ == nullptr; });
    return {};
  }

 private:
  void serve() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return work_ != nullptr; });
      (*work_)();
      work_ = nullptr;
      changed_.notify_all();
    }
  }

  const pid_t owner_ = ::getpid();
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* work_ = nullptr;  // guarded by mutex_
};

}  // namespace

std::vector<std::string> spawn_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  const auto overridden = [&](std::string_view entry) {
    for (const auto& [name, value] : overrides) {
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!overridden(*e)) entries.emplace_back(*e);
  }
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    bool replaced_later = false;
    for (std::size_t j = i + 1; j < overrides.size(); ++j) {
      replaced_later |= overrides[j].first == overrides[i].first;
    }
    if (!replaced_later) entries.push_back(overrides[i].first + "=" + overrides[i].second);
  }
  return entries;
}

std::expected<pid_t, OsError> spawn_program(const SpawnSetup& setup, const std::string& program,
                                            const std::vector<std::string>& args,
                                            std::vector<std::string> environment) {
  if (program.empty()) return std::unexpected(OsError{ENOENT, "spawn"});
  std::vector<std::string> arg_storage;
  arg_storage.reserve(args.size() + 1);
  arg_storage.push_back(program);
  for (const auto& arg : args) arg_storage.push_back(arg);

  Prepared p;
  p.setup = &setup;
  p.candidates = candidates_for(program);
  for (auto& arg : arg_storage) p.argv.push_back(arg.data());
  p.argv.push_back(nullptr);
  for (auto& entry : environment) p.envp.push_back(entry.data());
  p.envp.push_back(nullptr);
  p.parent = ::getpid();

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error("pipe2"));
  UniqueHandle report_read(fds[0]);
  UniqueHandle report_write(fds[1]);
  // Kept clear of 0, 1 and 2, which the child fills.
  if (report_write.get() < 3) {
    const int moved = ::fcntl(report_write.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return std::unexpected(last_os_error("dup"));
    report_write.reset(moved);
  }
  p.report = report_write.get();

  pid_t pid = -1;
  int fork_error = 0;
  auto ran = Launcher::run([&] {
    pid = ::_Fork();
    if (pid == 0) start_in_child(p);
    if (pid < 0) fork_error = errno;
  });
  if (!ran) return std::unexpected(ran.error());
  if (pid < 0) return std::unexpected(OsError{fork_error, "fork"});
  report_write.reset();

  int error = 0;
  ssize_t n = 0;
  while ((n = ::read(report_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return pid;  // the exec closed the pipe: the program runs
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(OsError{error, "spawn " + program});
}

}  // namespace halbor::platform::posix
