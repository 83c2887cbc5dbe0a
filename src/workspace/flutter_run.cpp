// The Flutter run session: one tool process for the whole workbench, driven by single key
// bytes on its standard input, its two output streams forwarded by threads of its own.

#include "workspace/flutter_run.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/project_path.h"
#include "core/tool_discovery.h"
#include "platform/io.h"
#include "platform/process.h"
#include "workspace/flutter_run_output.h"

namespace halbor::workspace {

std::filesystem::path resolve_flutter_launcher(const std::filesystem::path& flutter) {
  return flutter;
}

namespace {

using core::command_error;
using core::CommandResult;

constexpr const char* kAlreadyRunning = "Flutter project is already running";
constexpr const char* kNothingRunning = "No Flutter project is currently running";

// The tool gets this many polls, this far apart, to quit on "q" before it is killed.
constexpr int kStopPolls = 20;
constexpr auto kStopPollInterval = std::chrono::milliseconds(100);

// Starts one detached output thread per piped stream. Throws std::system_error when the
// system has no thread left.
void start_output_threads(platform::Child& child, const core::AppHandle& app) {
  auto last = std::make_shared<LastOutputLine>();
  platform::UniqueFd pipes[] = {child.take_stdout(), child.take_stderr()};
  for (platform::UniqueFd& pipe : pipes) {
    if (!pipe.valid()) continue;
    std::thread(forward_flutter_output, app, last, std::move(pipe)).detach();
  }
}

// Waits for a tool that was sent "q"; true when it ended by itself.
bool ended_within_stop_polls(platform::Child& child) {
  for (int poll = 0; poll < kStopPolls; ++poll) {
    auto status = child.try_wait();
    if (!status) return false;
    if (*status) return true;
    std::this_thread::sleep_for(kStopPollInterval);
  }
  return false;
}

CommandResult send_flutter_key(FlutterProcessState& state, char key, const char* success_text,
                               const char* failure_prefix) {
  auto child = state.child.lock();
  if (!child) return command_error(kFlutterStateLockFailure);
  if (!**child) return command_error(kNothingRunning);
  platform::UniqueFd& input = (**child)->process.stdin_pipe();
  if (!input.valid()) return command_error("Flutter input is not available");
  auto written = platform::write_all(input, std::string_view(&key, 1));
  if (!written) return command_error(failure_prefix + written.error().text());
  return core::Json(success_text);
}

}  // namespace
}  // namespace halbor::workspace

namespace halbor::workspace {

using core::AppHandle;
using core::CommandResult;

using workspace::kFlutterSdkNotFound;

CommandResult run_flutter_project(const std::string& project_path, const std::string& device_id,
                                  FlutterProcessState& state, const AppHandle& app) {
  {
    auto child = state.child.lock();
    if (!child) return core::command_error(kFlutterStateLockFailure);
    if (**child) return core::command_error(workspace::kAlreadyRunning);
  }

  auto folder = core::resolve_project_path(project_path);
  if (!folder) return std::unexpected(folder.error());
  const core::ToolPaths tools = core::discover_tools(*folder);
  if (!tools.flutter) return core::command_error(kFlutterSdkNotFound);

  platform::SpawnOptions options;
  options.program = workspace::resolve_flutter_launcher(*tools.flutter);
  options.args = {"run", "-d", device_id};
  options.cwd = *folder;
  options.stdin_mode = platform::StdioMode::Pipe;
  options.stdout_mode = platform::StdioMode::Pipe;
  options.stderr_mode = platform::StdioMode::Pipe;
  auto started = platform::Child::spawn(options);
  if (!started) return core::command_error("Failed to start Flutter: " + started.error().text());
  platform::Child process = std::move(*started);

  try {
    workspace::start_output_threads(process, app);
  } catch (const std::system_error& e) {
    // The tool is killed with its group as `process` goes; a thread already started ends
    // with its pipe.
    return core::command_error("Failed to start Flutter: " +
                               platform::os_error_text(e.code().value()));
  }

  // Whatever is not registered below is killed and reaped when `process` goes, after the
  // lock is released.
  auto child = state.child.lock();
  if (!child) return core::command_error(kFlutterStateLockFailure);
  if (**child) {
    child.reset();
    return core::command_error(workspace::kAlreadyRunning);
  }
  (*child)->emplace(FlutterChild{std::move(process)});
  return core::Json("Flutter project started");
}

CommandResult stop_flutter_project(FlutterProcessState& state) {
  auto child = state.child.lock();
  if (!child) return core::command_error(kFlutterStateLockFailure);
  if (!**child) return core::command_error(workspace::kNothingRunning);
  FlutterChild stopping = std::move(***child);
  (*child)->reset();

  platform::Child& process = stopping.process;
  if (process.stdin_pipe().valid()) (void)platform::write_all(process.stdin_pipe(), "q");
  if (workspace::ended_within_stop_polls(process)) {
    // The tool has quit; what it started in its group and left behind goes with it.
    (void)process.kill_group();
  } else {
    (void)process.kill_group();
    process.stdin_pipe().reset();
    (void)process.wait();
  }
  return core::Json("Flutter project stopped");
}

CommandResult flutter_hot_reload(FlutterProcessState& state) {
  return workspace::send_flutter_key(state, 'r', "Hot reload triggered",
                                     "Failed to send hot reload: ");
}

CommandResult flutter_hot_restart(FlutterProcessState& state) {
  return workspace::send_flutter_key(state, 'R', "Hot restart triggered",
                                     "Failed to send hot restart: ");
}

}  // namespace halbor::workspace
