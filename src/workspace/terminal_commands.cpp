// The integrated terminals' commands. They run one at a time on the command loop; each holds
// the terminal state's lock only for its own step and emits nothing while holding it.

#include "workspace/terminal_commands.h"

#include <memory>
#include <utility>

#include "core/text.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "workspace/terminal_session.h"

namespace halbor::workspace {

using core::AppHandle;
using core::CommandResult;

// The path is decoded lossily, so a home folder whose bytes are not valid UTF-8 still gives a
// string instead of failing.
CommandResult get_default_terminal_directory() {
  if (auto home = platform::home_directory()) {
    return core::Json(core::decode_utf8_lossy(platform::path_string(*home)));
  }
  return core::command_error("Unable to determine user home directory.");
}

CommandResult start_terminal(const AppHandle& app, TerminalProcessState& state,
                             const std::string& terminal_id, const std::optional<std::string>& cwd,
                             std::uint16_t rows, std::uint16_t cols) {
  auto sessions = state.sessions.lock();
  if (!sessions) return core::command_error(kTerminalStateLockFailure);
  // An id that is already running is not an error: true reports the existing session, kept as it
  // is, and false reports a new one.
  if ((*sessions)->contains(terminal_id)) return core::Json(true);
  auto terminal = workspace::ShellTerminal::start(
      app, terminal_id, workspace::terminal_working_folder(cwd), rows, cols);
  if (!terminal) return std::unexpected(std::move(terminal.error()));
  (*sessions)->emplace(terminal_id, std::move(*terminal));
  return core::Json(false);
}

CommandResult write_terminal(TerminalProcessState& state, const std::string& terminal_id,
                             const std::string& data) {
  auto sessions = state.sessions.lock();
  if (!sessions) return core::command_error(kTerminalStateLockFailure);
  const auto found = (*sessions)->find(terminal_id);
  // Writing to an unknown terminal fails, while resizing one succeeds with no effect and stopping
  // one does nothing.
  if (found == (*sessions)->end()) return core::command_error("Terminal is not running");
  if (auto written = found->second->write(data); !written) {
    return core::command_error(std::move(written.error()));
  }
  return core::Json(nullptr);
}

CommandResult resize_terminal(TerminalProcessState& state, const std::string& terminal_id,
                              std::uint16_t rows, std::uint16_t cols) {
  auto sessions = state.sessions.lock();
  if (!sessions) return core::command_error(kTerminalStateLockFailure);
  const auto found = (*sessions)->find(terminal_id);
  if (found == (*sessions)->end()) return core::Json(nullptr);
  if (auto resized = found->second->resize(rows, cols); !resized) {
    return core::command_error(std::move(resized.error()));
  }
  return core::Json(nullptr);
}

CommandResult stop_terminal(TerminalProcessState& state, const std::string& terminal_id) {
  // The session is declared outside the lock's scope so that it is destroyed only after the lock
  // is released, keeping its teardown out of the locked step.
  std::unique_ptr<TerminalSession> removed;
  {
    auto sessions = state.sessions.lock();
    if (!sessions) return core::command_error(kTerminalStateLockFailure);
    // An id with no session extracts nothing, leaving `removed` empty, so reset below does nothing
    // and the command still answers null.
    if (auto entry = (*sessions)->extract(terminal_id)) removed = std::move(entry.mapped());
  }
  // Ends the shell and everything it started, then releases the terminal.
  removed.reset();
  return core::Json(nullptr);
}

}  // namespace halbor::workspace
