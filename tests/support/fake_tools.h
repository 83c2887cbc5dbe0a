#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/json.h"
#include "core/responder.h"
#include "platform/process.h"
#include "support/temp_project.h"

namespace halbor::testing {

// tests/fixtures, and the stand-ins for developer tools in tests/fixtures/tools.
std::filesystem::path fixtures_dir();
std::filesystem::path fake_tools_dir();
// The halbor-invoke program of this build.
std::filesystem::path invoke_path();

// A stand-in for a developer tool, in the system's own script language: `sh` runs in a POSIX
// shell (after "#!/bin/sh"), `cmd` in cmd.exe as a batch file (after "@echo off"). Either
// may be empty for a tool that is only looked up, never run.
struct ToolScript {
  std::string_view sh;
  std::string_view cmd;
};

// The form a tool takes on Windows; elsewhere a tool is an executable file without extension.
enum class WindowsForm { Bat, Cmd, Exe };

// The file name of the tool `name` on this system: "flutter" here, "flutter.bat" on Windows.
std::string tool_name(std::string_view name, WindowsForm form = WindowsForm::Bat);

// Writes the tool at `relative` below `dir` (its last name without extension), runnable by
// the system, and gives its path.
std::filesystem::path write_tool(const TempDir& dir, std::string_view relative,
                                 const ToolScript& script = {},
                                 WindowsForm form = WindowsForm::Bat);

// Writes a tool at `relative` that prints the bytes of `text` exactly on `stream` (1 or 2) and
// exits with `exit_code`, using only what the system's shell has built in. On Windows, where a
// program cannot be a script, a copy of a small program prints a file beside it; a batch file
// (the other forms) runs that copy.
std::filesystem::path write_printing_tool(const TempDir& dir, std::string_view relative,
                                          std::string_view text, int stream, int exit_code = 0,
                                          WindowsForm form = WindowsForm::Bat);

// What a program-shaped stand-in does on Windows: prints the bytes of `text` exactly on
// `stream` (1 or 2), after reading its standard input to the end when `reads_input`, and exits
// with `exit_code`.
struct ProgramOutput {
  std::string_view text = {};
  int stream = 1;
  int exit_code = 0;
  bool reads_input = false;
};

// Writes a tool at `relative` that is started as a program, never through cmd.exe: here the
// script `sh` as write_tool writes it; on Windows `relative` with ".exe", a copy of the fake
// program doing what `windows` says. Gives its path.
std::filesystem::path write_program(const TempDir& dir, std::string_view relative,
                                    std::string_view sh, const ProgramOutput& windows);

// Writes a file named like the tool at `relative` that the system does not run: without the
// execute permission here, with an extension outside PATHEXT on Windows. Gives its path.
std::filesystem::path write_unrunnable_tool(const TempDir& dir, std::string_view relative,
                                            std::string_view content);

// Writes a tool at `relative` that the system finds but cannot start: a file that is no
// program here, a folder by the batch file's name on Windows.
std::filesystem::path write_unstartable_tool(const TempDir& dir, std::string_view relative);

// Writes a tool at `relative` that a PATH lookup finds and the system cannot start: a script
// for an interpreter that does not exist here, a program file that holds no program on
// Windows.
std::filesystem::path write_broken_program(const TempDir& dir, std::string_view relative);

// Writes a tool at `relative` that the system finds by its name but cannot start: a file
// without the execute permission here (refused for want of permission), a folder by the batch
// file's name on Windows (no file to start).
std::filesystem::path write_unexecutable_tool(const TempDir& dir, std::string_view relative);

// Writes a tool at `relative` that a PATH lookup finds but that fails to start: a script whose
// interpreter is missing here, a file by the bare name that is no program on Windows. Gives
// its path.
std::filesystem::path write_found_unstartable_tool(const TempDir& dir, std::string_view relative);

// Runs `options` as platform::run_captured does, its standard input read from the file
// `input`: redirected from the file by sh here; on Windows, whose process facility only pipes,
// fed through a pipe. The program's arguments must need no quoting for sh.
std::expected<platform::CapturedOutput, platform::OsError> run_captured_from_file(
    platform::SpawnOptions options, const std::filesystem::path& input);

// The text of a PATH made of `entries` in order, with the system's list separator.
std::string path_list(const std::vector<std::string>& entries);

// The text of a PATH made of `folders`, then the system folders ScopedPath adds.
std::string path_with_system_folders(const std::vector<std::filesystem::path>& folders);

// PATH for the object's lifetime: the given folders first, then the system folders that
// hold sh, git and coreutils (so no real developer tool of this machine is found).
class ScopedPath {
 public:
  explicit ScopedPath(std::vector<std::filesystem::path> folders);

 private:
  ScopedEnv path_;
};

// Events recorded in order; thread-safe.
class RecordingEvents final : public core::EventSink {
 public:
  struct Event {
    std::string name;
    core::Json payload;
  };
  void emit(std::string_view event, const core::Json& payload) override;
  std::vector<Event> events() const;
  // Waits until an event satisfies `pred` or the timeout passes; true when one did.
  template <class Pred>
  bool wait_for(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  bool wait_any(const std::function<bool(const Event&)>& pred,
                std::chrono::milliseconds timeout) const;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

template <class Pred>
bool RecordingEvents::wait_for(Pred pred, std::chrono::milliseconds timeout) const {
  return wait_any(std::function<bool(const Event&)>(pred), timeout);
}

// Calls a command through the real dispatch, as the page would, and waits for its answer
// (task commands answer from another thread). Unknown names answer "Command {} not found".
class Dispatcher {
 public:
  Dispatcher();
  ~Dispatcher();
  core::Answer call(std::string_view name, const core::Json& payload);
  core::Answer call(std::string_view name, std::string_view payload_json);
  // The parsed JSON of a successful answer; a failed answer fails the test and gives null.
  core::Json ok(std::string_view name, const core::Json& payload);
  // The error text of a failed answer; a successful answer fails the test and gives "".
  std::string err(std::string_view name, const core::Json& payload);

  RecordingEvents& events() { return *events_; }
  core::ManagedStates& states() { return *states_; }
  const core::AppHandle& app() const { return app_; }

 private:
  std::shared_ptr<RecordingEvents> events_;
  std::unique_ptr<core::ManagedStates> states_;
  core::AppHandle app_;
};

}  // namespace halbor::testing
