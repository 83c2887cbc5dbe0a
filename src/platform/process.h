#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/unique_handle.h"

namespace halbor::platform {

// How one standard stream of a child is connected.
enum class StdioMode { Null, Pipe, Inherit };

struct SpawnOptions {
  // A path with a folder in it is started as it is; a bare name is looked up through PATH (on
  // Windows first in the workbench's own folder and the system folders, never the current one,
  // ".exe" added when it has no extension). A batch file runs through the command interpreter.
  std::filesystem::path program;
  // argv[1..]; each element reaches the child unchanged (no shell is involved).
  std::vector<std::string> args;
  // Working folder of the child; the workbench's own when absent.
  std::optional<std::filesystem::path> cwd;
  StdioMode stdin_mode = StdioMode::Null;
  StdioMode stdout_mode = StdioMode::Pipe;
  StdioMode stderr_mode = StdioMode::Pipe;
  // Variables set (or replaced) in the child's copy of the workbench's environment.
  std::vector<std::pair<std::string, std::string>> env;
  // The child is killed when the workbench's process ends, however it ends (killed, crashed),
  // unless it is to outlive it (what the desktop opens for the user). What the child started
  // itself is not.
  bool ends_with_workbench = true;
};

struct ExitStatus {
  int code = -1;   // exit code when the child exited
  int signal = 0;  // terminating signal, 0 when it exited (always 0 where there are none)
  bool success() const { return signal == 0 && code == 0; }
};

// A started child. It runs hidden, with no terminal or window of its own and only the standard
// streams its SpawnOptions list, in a group of its own that holds what it starts (on POSIX its
// own session and process group, on Windows a job). Destroying a Child that has not been
// waited for kills its group and reaps it, unless it was detached.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // Starts the program. Fails when it cannot be found or executed, when an argument holds a
  // NUL byte, or, for a batch file, when an argument cannot be handed to the interpreter
  // safely (an invalid-argument error); no child then runs.
  [[nodiscard]] static std::expected<Child, OsError> spawn(const SpawnOptions& options);

  int pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !status_; }

  // The parent's ends of piped streams; invalid when not piped or already taken.
  UniqueHandle& stdin_pipe() { return stdin_; }
  UniqueHandle take_stdout() { return std::move(stdout_); }
  UniqueHandle take_stderr() { return std::move(stderr_); }

  // Blocks until the child has ended; later calls give the same status.
  [[nodiscard]] std::expected<ExitStatus, OsError> wait();
  // The status when the child has ended, none while it runs. Never blocks.
  [[nodiscard]] std::expected<std::optional<ExitStatus>, OsError> try_wait();
  // Kills the child's whole group at once, the child and what it started there (SIGKILL to
  // its process group; on Windows its job is ended).
  [[nodiscard]] std::expected<void, OsError> kill_group();
  // Gives up ownership: the child is neither killed nor reaped by this object.
  void detach();

 private:
  int pid_ = -1;
  std::optional<ExitStatus> status_;
  // Where the system names a process by a handle: the process, and the job that holds it and
  // what it starts. Unused where processes are named by their id alone.
  UniqueHandle process_;
  UniqueHandle group_;
  UniqueHandle stdin_;
  UniqueHandle stdout_;
  UniqueHandle stderr_;
};

// The file that a launcher path names. On Windows a path whose file name has no extension (no
// "." after its first character) is tried with ".bat", ".cmd" and ".exe", the first that is an
// existing file winning, else the path unchanged; elsewhere the path as it is.
std::filesystem::path resolve_launcher(const std::filesystem::path& path);

struct CapturedOutput {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
  // The child printed nothing for the idle limit and was stopped.
  bool stopped_idle = false;
};

// Starts the program with stdout and stderr piped (stdin as given), reads both streams
// whole, concurrently, and waits for the child. Fails only when the child cannot start.
// With an idle limit, a child that prints nothing on either stream for that long is stopped;
// what it printed until then is kept. On POSIX it is first asked to end (SIGTERM to its
// process group, so it can clean up) and killed when still there a few seconds later; on
// Windows, with no console to ask it on, its job is ended.
[[nodiscard]] std::expected<CapturedOutput, OsError> run_captured(
    SpawnOptions options, std::optional<std::chrono::milliseconds> idle_limit = std::nullopt);

}  // namespace halbor::platform
