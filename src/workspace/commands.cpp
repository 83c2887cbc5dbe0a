// Each binding reads its command's arguments in the documented order and calls the body.

#include "workspace/commands.h"

#include <exception>
#include <memory>

#include "core/answer_stream.h"
#include "core/command_binding.h"
#include "core/dispatch.h"
#include "workspace/flutter_build.h"
#include "workspace/flutter_process_state.h"
#include "workspace/flutter_run.h"
#include "workspace/git_clone.h"
#include "workspace/git_commands.h"
#include "workspace/git_status.h"
#include "workspace/project_files.h"
#include "workspace/project_replace.h"
#include "workspace/project_search.h"
#include "workspace/terminal_commands.h"
#include "workspace/terminal_process_state.h"

namespace halbor::workspace {

// The header's promised order is the order of these two calls.
void manage_states(core::ManagedStates& states) {
  states.manage<FlutterProcessState>();
  states.manage<TerminalProcessState>();
}

void end_processes(core::ManagedStates& states) {
  // Each state is looked up with find, unlike the get the bindings use, so a state that was never
  // registered skips its step here.
  if (auto* flutter = states.find<FlutterProcessState>()) {
    // The child handle is reached through its lock, and only when the lock yields a guard;
    // resetting the guarded handle ends the Flutter run.
    if (auto child = flutter->child->lock()) (**child).reset();
  }
  if (auto* terminals = states.find<TerminalProcessState>()) {
    // Clearing the session collection under its lock ends every terminal in one step.
    if (auto sessions = terminals->sessions.lock()) (*sessions)->clear();
  }
}

namespace bindings {
namespace {

using core::answer;
using core::CommandInvocation;
using core::take_bool;
using core::take_optional_path;
using core::take_optional_string;
using core::take_path;
using core::take_string;
using core::take_u16;

// Both helpers return a reference into the app's managed states, so manage_states must have
// registered that state before any command runs.
FlutterProcessState& flutter_state(CommandInvocation& call) {
  return call.app.states->get<FlutterProcessState>();
}
TerminalProcessState& terminal_state(CommandInvocation& call) {
  return call.app.states->get<TerminalProcessState>();
}

// Reads the search arguments in their documented order, `replacement` (when given) after
// the query's text.
bool take_search_query(CommandInvocation& call, SearchQuery& query,
                       std::string* replacement = nullptr) {
  // The && chain stops at the first argument that cannot be read, and a false result makes the
  // caller return without answering. `replacement` is read only when a pointer is given, right
  // after the query text, which keeps the argument order that search and replace share.
  return take_path(call, "projectPath", query.project_path) &&
         take_string(call, "query", query.text) &&
         (replacement == nullptr || take_string(call, "replacement", *replacement)) &&
         take_bool(call, "caseSensitive", query.pattern.case_sensitive) &&
         take_bool(call, "wholeWord", query.pattern.whole_word) &&
         take_bool(call, "regex", query.pattern.regex) &&
         take_string(call, "filesToInclude", query.files_to_include) &&
         take_string(call, "filesToExclude", query.files_to_exclude);
}

}  // namespace

// This command reads no arguments, so nothing can stop it before the answer.
void get_default_terminal_directory(CommandInvocation& call) {
  answer(call, workspace::get_default_terminal_directory());
}

void list_project_files(CommandInvocation& call) {
  std::string path;
  // Every binding follows this shape: read each argument, return on the first failure, then pass
  // the workspace call's result to answer.
  if (!take_path(call, "path", path)) return;
  answer(call, workspace::list_project_files(path));
}

void read_project_file(CommandInvocation& call) {
  std::string project_path, file_path;
  if (!take_path(call, "projectPath", project_path) || !take_path(call, "filePath", file_path)) {
    return;
  }
  answer(call, workspace::read_project_file(project_path, file_path));
}

void write_project_file(CommandInvocation& call) {
  std::string project_path, file_path, content;
  if (!take_path(call, "projectPath", project_path) || !take_path(call, "filePath", file_path) ||
      !take_string(call, "content", content)) {
    return;
  }
  answer(call, workspace::write_project_file(project_path, file_path, content));
}

void open_file(CommandInvocation& call) {
  std::string path;
  if (!take_path(call, "path", path)) return;
  answer(call, workspace::open_file(path));
}

void search_project(CommandInvocation& call) {
  SearchQuery query;
  if (!take_search_query(call, query)) return;
  // Preparing is separate from running, so a query that cannot be prepared gets an ordinary
  // failure before any stream exists.
  auto search = prepare_project_search(query);
  if (!search) return call.responder.fail(search.error().message);
  // Answered with the JSON text the search writes, as it writes it: it may hold hundreds of
  // thousands of lines, and the first of them show while the rest are searched.
  auto stream = std::make_shared<core::AnswerStream>();
  // Once the stream is handed to the responder, the call has succeeded. From then on a failure can
  // only be written into the stream, which is why both catch blocks below do that.
  call.responder.succeed_json_stream(stream);
  try {
    run_prepared_search(*search, *stream);
  } catch (const std::exception& e) {
    stream->fail(core::internal_error_text(call.name, e.what()));
    // The exception is rethrown after the stream records the failure, so it still leaves this
    // binding.
    throw;
  } catch (...) {
    stream->fail(core::internal_error_text(call.name, "unknown failure"));
    throw;
  }
}

void replace_in_project(CommandInvocation& call) {
  SearchQuery query;
  std::string replacement;
  if (!take_search_query(call, query, &replacement)) return;
  auto applied = run_project_replace(query, replacement);
  // A failed replace keeps its error and is answered through CommandResult. This is the same
  // answer path the other bindings use for their results.
  if (!applied) return answer(call, core::CommandResult(std::unexpected(applied.error())));
  // The applied edits are first turned into result records, then serialized into the answer.
  answer(call, serialize_replace_results(to_replace_results(*applied)));
}

void git_status(CommandInvocation& call) {
  std::string project_path;
  if (!take_path(call, "projectPath", project_path)) return;
  answer(call, workspace::git_status(project_path));
}

void git_stage(CommandInvocation& call) {
  std::string project_path, file_path;
  // git_stage, git_unstage and git_discard read the same two paths in the same order; only the
  // workspace call differs.
  if (!take_path(call, "projectPath", project_path) || !take_path(call, "filePath", file_path)) {
    return;
  }
  answer(call, workspace::git_stage(project_path, file_path));
}

void git_unstage(CommandInvocation& call) {
  std::string project_path, file_path;
  if (!take_path(call, "projectPath", project_path) || !take_path(call, "filePath", file_path)) {
    return;
  }
  answer(call, workspace::git_unstage(project_path, file_path));
}

void git_discard(CommandInvocation& call) {
  std::string project_path, file_path;
  if (!take_path(call, "projectPath", project_path) || !take_path(call, "filePath", file_path)) {
    return;
  }
  answer(call, workspace::git_discard(project_path, file_path));
}

void git_commit(CommandInvocation& call) {
  std::string project_path, message;
  // The commit message is read with take_string, not take_path, so it reaches git_commit as a
  // plain string.
  if (!take_path(call, "projectPath", project_path) || !take_string(call, "message", message)) {
    return;
  }
  answer(call, workspace::git_commit(project_path, message));
}

void git_pull(CommandInvocation& call) {
  std::string project_path;
  if (!take_path(call, "projectPath", project_path)) return;
  answer(call, workspace::git_pull(project_path));
}

void git_push(CommandInvocation& call) {
  std::string project_path;
  if (!take_path(call, "projectPath", project_path)) return;
  answer(call, workspace::git_push(project_path));
}

void git_init(CommandInvocation& call) {
  std::string project_path;
  if (!take_path(call, "projectPath", project_path)) return;
  answer(call, workspace::git_init(project_path));
}

void git_clone(CommandInvocation& call) {
  std::string url, destination;
  // The repository URL is read as a plain string, while the destination goes through take_path
  // like the project paths.
  if (!take_string(call, "repositoryUrl", url) || !take_path(call, "destination", destination)) {
    return;
  }
  answer(call, workspace::git_clone(url, destination));
}

void run_flutter_project(CommandInvocation& call) {
  std::string project_path, device_id;
  if (!take_path(call, "projectPath", project_path) || !take_string(call, "deviceId", device_id)) {
    return;
  }
  // Unlike the other Flutter commands, starting a run also passes call.app along with the shared
  // run state.
  answer(call,
         workspace::run_flutter_project(project_path, device_id, flutter_state(call), call.app));
}

void stop_flutter_project(CommandInvocation& call) {
  // Stop, hot reload and hot restart read no arguments. They act on whatever run the shared
  // Flutter state holds.
  answer(call, workspace::stop_flutter_project(flutter_state(call)));
}

void flutter_hot_reload(CommandInvocation& call) {
  answer(call, workspace::flutter_hot_reload(flutter_state(call)));
}

void flutter_hot_restart(CommandInvocation& call) {
  answer(call, workspace::flutter_hot_restart(flutter_state(call)));
}

void flutter_build(CommandInvocation& call) {
  std::string project_path, target, mode;
  if (!take_path(call, "projectPath", project_path) || !take_string(call, "target", target) ||
      !take_string(call, "mode", mode)) {
    return;
  }
  // `target` and `mode` are passed through as read; their values are not checked here.
  answer(call, workspace::flutter_build(project_path, target, mode));
}

void start_terminal(CommandInvocation& call) {
  std::string terminal_id;
  // `cwd` stays std::nullopt when the optional path is absent, and it is handed to start_terminal
  // as it is.
  std::optional<std::string> cwd;
  // The zero starting values are never used, because a failed take_u16 returns before the call.
  std::uint16_t rows = 0, cols = 0;
  if (!take_string(call, "terminalId", terminal_id) || !take_optional_path(call, "cwd", cwd) ||
      !take_u16(call, "rows", rows) || !take_u16(call, "cols", cols)) {
    return;
  }
  // The terminal state is shared by start, write, resize and stop, so the later commands reach
  // this terminal through the same `terminal_id`.
  answer(call,
         workspace::start_terminal(call.app, terminal_state(call), terminal_id, cwd, rows, cols));
}

void write_terminal(CommandInvocation& call) {
  std::string terminal_id, data;
  if (!take_string(call, "terminalId", terminal_id) || !take_string(call, "data", data)) return;
  // Both strings must be read before writing, so a missing `data` sends nothing to the terminal.
  answer(call, workspace::write_terminal(terminal_state(call), terminal_id, data));
}

void resize_terminal(CommandInvocation& call) {
  std::string terminal_id;
  std::uint16_t rows = 0, cols = 0;
  if (!take_string(call, "terminalId", terminal_id) || !take_u16(call, "rows", rows) ||
      !take_u16(call, "cols", cols)) {
    return;
  }
  // Rows and columns are read as 16-bit values, so the size passed on always fits that range.
  answer(call, workspace::resize_terminal(terminal_state(call), terminal_id, rows, cols));
}

void stop_terminal(CommandInvocation& call) {
  std::string terminal_id;
  if (!take_string(call, "terminalId", terminal_id)) return;
  // Stopping takes only the id; the shared terminal state decides what that id refers to.
  answer(call, workspace::stop_terminal(terminal_state(call), terminal_id));
}

}  // namespace bindings
}  // namespace halbor::workspace
