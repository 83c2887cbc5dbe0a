// The Flutter run session: one tool process for the whole workbench, driven by single key
// bytes on its standard input, its two output streams forwarded by threads of its own, and
// a watcher that reports the tool's end when it ends by itself.

#include "workspace/flutter_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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
  return platform::resolve_launcher(flutter);
}

namespace {

using core::command_error;
using core::CommandResult;

constexpr const char* kAlreadyRunning = "Flutter project is already running";
constexpr const char* kNothingRunning = "No Flutter project is currently running";

// The tool gets this many polls, this far apart, to quit on "q" before it is killed.
constexpr int kStopPolls = 20;
constexpr auto kStopPollInterval = std::chrono::milliseconds(100);

// The tool is looked at this often for an end of its own.
constexpr auto kExitPollInterval = std::chrono::milliseconds(100);
// After the tool has ended, its output threads get this long to forward what is left in the
// pipes (something outside its group may still hold them open).
constexpr auto kLastOutputWait = std::chrono::seconds(2);

std::atomic<std::uint64_t> next_run{1};

// How many output threads of one run still read.
class OpenStreams {
 public:
  void opened() {
    std::lock_guard lock(mutex_);
    ++open_;
  }
  void closed() {
    {
      std::lock_guard lock(mutex_);
      --open_;
    }
    all_closed_.notify_all();
  }
  void wait_until_closed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    all_closed_.wait_for(lock, timeout, [this] { return open_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_closed_;
  int open_ = 0;  // guarded by mutex_
};

// Starts one detached output thread per piped stream. Throws std::system_error when the
// system has no thread left.
void start_output_threads(platform::Child& child, const core::AppHandle& app,
                          const std::shared_ptr<OpenStreams>& streams) {
  auto last = std::make_shared<LastOutputLine>();
  platform::UniqueHandle pipes[] = {child.take_stdout(), child.take_stderr()};
  for (platform::UniqueHandle& pipe : pipes) {
    if (!pipe.valid()) continue;
    streams->opened();
    try {
      std::thread([app, last, streams, pipe = std::move(pipe)]() mutable {
        forward_flutter_output(app, last, std::move(pipe));
        streams->closed();
      }).detach();
    } catch (...) {
      streams->closed();
      throw;
    }
  }
}

core::Json exit_event(const platform::ExitStatus& status) {
  return core::Json{{"code", status.signal == 0 ? core::Json(status.code) : core::Json(nullptr)},
                    {"success", status.success()}};
}

// Thread body: polls the registered child of `run` until it ends by itself, then ends what
// it left in its group (as a stop does), waits for its last output lines and emits
// "flutter-exit". The ended child stays registered until a stop or the next run removes it.
// Returns quietly when the run was stopped or replaced first, when the state is gone or
// unusable. Holds the state's lock only for each look.
void watch_for_exit(std::weak_ptr<FlutterChildSlot> slot, std::uint64_t run,
                    std::shared_ptr<OpenStreams> streams, core::AppHandle app) noexcept {
  try {
    for (;;) {
      std::this_thread::sleep_for(kExitPollInterval);
      const std::shared_ptr<FlutterChildSlot> held = slot.lock();
      if (!held) return;
      platform::ExitStatus status;
      {
        auto child = held->lock();
        if (!child || !**child || (**child)->run != run) return;
        auto waited = (**child)->process.try_wait();
        if (!waited) return;
        if (!*waited) continue;
        status = **waited;
        (void)(**child)->process.kill_group();
      }
      streams->wait_until_closed(kLastOutputWait);
      app.emit(kFlutterExitEvent, exit_event(status));
      return;
    }
  } catch (const std::exception&) {
    // No thread or memory left for the report: the run stays as it is.
  }
}

// True when a child is registered and has not ended: an ended run no longer blocks a new one.
bool still_running(std::optional<FlutterChild>& registered) {
  if (!registered) return false;
  auto waited = registered->process.try_wait();
  return !waited || !*waited;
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
  auto child = state.child->lock();
  if (!child) return command_error(kFlutterStateLockFailure);
  if (!**child) return command_error(kNothingRunning);
  platform::UniqueHandle& input = (**child)->process.stdin_pipe();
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
    auto child = state.child->lock();
    if (!child) return core::command_error(kFlutterStateLockFailure);
    if (workspace::still_running(**child)) return core::command_error(workspace::kAlreadyRunning);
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

  const std::uint64_t run = next_run.fetch_add(1);
  try {
    auto streams = std::make_shared<OpenStreams>();
    workspace::start_output_threads(process, app, streams);
    // The watcher's first look comes after the child is registered below; a run that is not
    // registered is not its to report.
    std::thread(watch_for_exit, std::weak_ptr<FlutterChildSlot>(state.child), run, streams, app)
        .detach();
  } catch (const std::system_error& e) {
    // The tool is killed with its group as `process` goes; a thread already started ends
    // with its pipe.
    return core::command_error("Failed to start Flutter: " +
                               platform::os_error_text(e.code().value()));
  }

  // Whatever is not registered below is killed and reaped when `process` goes, after the
  // lock is released.
  auto child = state.child->lock();
  if (!child) return core::command_error(kFlutterStateLockFailure);
  if (workspace::still_running(**child)) {
    child.reset();
    return core::command_error(workspace::kAlreadyRunning);
  }
  // An ended run's child is reaped already; what it left in its group goes now.
  if (**child) (void)(***child).process.kill_group();
  (*child)->emplace(FlutterChild{std::move(process), run});
  return core::Json("Flutter project started");
}

CommandResult stop_flutter_project(FlutterProcessState& state) {
  auto child = state.child->lock();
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
