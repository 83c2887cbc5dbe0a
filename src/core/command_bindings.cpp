/*
 * Binds each command to its body. A binding declares its argument variables and reads them in a
 * fixed order with str, opt_str, flag and u16. It stops at the first rejection, which those
 * helpers have already answered. Otherwise it calls the matching commands:: body and answers its
 * result through the responder. Terminal and Flutter bodies get state objects reached through
 * call.app.states, not through the payload. Task bindings move the responder and copies of their
 * arguments into work on the task runtime's blocking pool, which answers later from a worker
 * thread.
 */
#include "core/command_bindings.h"

#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "core/argument_readers.h"
#include "core/command_handlers.h"
#include "core/task_runtime.h"

namespace halbor::core::bindings {
namespace {

// Takes a read value, or answers its rejection text and reports false.
template <class T>
bool take(std::expected<T, std::string> read, T& out, CommandInvocation& call) {
  if (!read) {
    call.responder.fail(read.error());
    return false;
  }
  out = std::move(*read);
  return true;
}

// The value is copied out of the payload by read_string; nothing here moves it out as take_string
// does.
bool str(CommandInvocation& call, std::string_view key, std::string& out) {
  return take(read_string(call.name, key, call.payload), out, call);
}
bool opt_str(CommandInvocation& call, std::string_view key, std::optional<std::string>& out) {
  return take(read_optional_string(call.name, key, call.payload), out, call);
}
bool flag(CommandInvocation& call, std::string_view key, bool& out) {
  return take(read_bool(call.name, key, call.payload), out, call);
}
bool u16(CommandInvocation& call, std::string_view key, std::uint16_t& out) {
  return take(read_u16(call.name, key, call.payload), out, call);
}

void answer(Responder& responder, const CommandResult& result) {
  if (result) {
    responder.succeed_json(to_json_text(*result));
  } else {
    responder.fail(result.error().message);
  }
}
void answer(CommandInvocation& call, const CommandResult& result) {
  answer(call.responder, result);
}
void answer(CommandInvocation& call, CommandTextResult result) {
  if (result) {
    call.responder.succeed_json(std::move(result->text));
  } else {
    call.responder.fail(result.error().message);
  }
}

// A task's slow work on the blocking pool; `failure_text` (with one placeholder) answers
// when the work itself breaks down instead of giving a result.
template <class Body>
void run_blocking(Responder responder, std::string_view failure_text, Body body) {
  TaskRuntime::instance().spawn_blocking(
      [responder = std::move(responder), failure_text, body = std::move(body)]() mutable {
        std::optional<CommandResult> result;
        std::string failure;
        try {
          // A body that returns a CommandError still sets result and is answered with its own
          // message; only a throw leaves result empty.
          result = body();
        } catch (const std::exception& e) {
          failure = e.what();
        } catch (...) {
          failure = "unknown failure";
        }
        if (result) {
          answer(responder, *result);
        } else {
          std::fprintf(stderr, "halbor: task failed: %s\n", failure.c_str());
          // The caught text fills the one placeholder. With "Project detection task failed: {}"
          // and a throw whose text is "disk full", the answer is "Project detection task failed:
          // disk full". The bare text is first logged to stderr after "halbor: task failed: ".
          responder.fail(fmt::vformat(failure_text, fmt::make_format_args(failure)));
        }
      });
}

// These give the bodies the app's process state objects through the states pointer of call.app.
FlutterProcessState& flutter_state(CommandInvocation& call) { return call.app.states->flutter; }
TerminalProcessState& terminal_state(CommandInvocation& call) { return call.app.states->terminals; }

}  // namespace

void greet(CommandInvocation& call) {
  std::string name;
  if (!str(call, "name", name)) return;
  // With name "World" the answer is the JSON string "Hello, World! Welcome to Halbor Studio.".
  answer(call, Json(fmt::format("Hello, {}! Welcome to Halbor Studio.", name)));
}

void get_default_terminal_directory(CommandInvocation& call) {
  answer(call, commands::get_default_terminal_directory());
}

void list_project_files(CommandInvocation& call) {
  std::string path;
  if (!str(call, "path", path)) return;
  answer(call, commands::list_project_files(path));
}

void read_project_file(CommandInvocation& call) {
  std::string project_path, file_path;
  // || stops at the first failed read, so arguments are read in order and only the first bad one
  // is reported. With both keys missing, the answer names projectPath.
  if (!str(call, "projectPath", project_path) || !str(call, "filePath", file_path)) return;
  answer(call, commands::read_project_file(project_path, file_path));
}

void write_project_file(CommandInvocation& call) {
  std::string project_path, file_path, content;
  if (!str(call, "projectPath", project_path) || !str(call, "filePath", file_path) ||
      !str(call, "content", content)) {
    return;
  }
  answer(call, commands::write_project_file(project_path, file_path, content));
}

void open_file(CommandInvocation& call) {
  std::string path;
  if (!str(call, "path", path)) return;
  answer(call, commands::open_file(path));
}

void search_project(CommandInvocation& call) {
  std::string project_path, query, include, exclude;
  bool case_sensitive = false, whole_word = false, regex = false;
  // The reading order mixes strings and flags. With query present but caseSensitive given as
  // "yes", the answer is the caseSensitive type error, and the include and exclude keys are never
  // read. All seven keys are required; the false starting values are overwritten before the body
  // runs.
  if (!str(call, "projectPath", project_path) || !str(call, "query", query) ||
      !flag(call, "caseSensitive", case_sensitive) || !flag(call, "wholeWord", whole_word) ||
      !flag(call, "regex", regex) || !str(call, "filesToInclude", include) ||
      !str(call, "filesToExclude", exclude)) {
    return;
  }
  answer(call, commands::search_project(project_path, query, case_sensitive, whole_word, regex,
                                        include, exclude));
}

void replace_in_project(CommandInvocation& call) {
  std::string project_path, query, replacement, include, exclude;
  bool case_sensitive = false, whole_word = false, regex = false;
  // Same order as search_project, with replacement read right after query.
  if (!str(call, "projectPath", project_path) || !str(call, "query", query) ||
      !str(call, "replacement", replacement) || !flag(call, "caseSensitive", case_sensitive) ||
      !flag(call, "wholeWord", whole_word) || !flag(call, "regex", regex) ||
      !str(call, "filesToInclude", include) || !str(call, "filesToExclude", exclude)) {
    return;
  }
  answer(call, commands::replace_in_project(project_path, query, replacement, case_sensitive,
                                            whole_word, regex, include, exclude));
}

void git_status(CommandInvocation& call) {
  std::string project_path;
  if (!str(call, "projectPath", project_path)) return;
  answer(call, commands::git_status(project_path));
}

void git_stage(CommandInvocation& call) {
  std::string project_path, file_path;
  if (!str(call, "projectPath", project_path) || !str(call, "filePath", file_path)) return;
  answer(call, commands::git_stage(project_path, file_path));
}

void git_unstage(CommandInvocation& call) {
  std::string project_path, file_path;
  if (!str(call, "projectPath", project_path) || !str(call, "filePath", file_path)) return;
  answer(call, commands::git_unstage(project_path, file_path));
}

void git_discard(CommandInvocation& call) {
  std::string project_path, file_path;
  if (!str(call, "projectPath", project_path) || !str(call, "filePath", file_path)) return;
  answer(call, commands::git_discard(project_path, file_path));
}

void git_commit(CommandInvocation& call) {
  std::string project_path, message;
  if (!str(call, "projectPath", project_path) || !str(call, "message", message)) return;
  answer(call, commands::git_commit(project_path, message));
}

void git_pull(CommandInvocation& call) {
  std::string project_path;
  if (!str(call, "projectPath", project_path)) return;
  answer(call, commands::git_pull(project_path));
}

void git_push(CommandInvocation& call) {
  std::string project_path;
  if (!str(call, "projectPath", project_path)) return;
  answer(call, commands::git_push(project_path));
}

void git_init(CommandInvocation& call) {
  std::string project_path;
  if (!str(call, "projectPath", project_path)) return;
  answer(call, commands::git_init(project_path));
}

void git_clone(CommandInvocation& call) {
  std::string url, destination;
  if (!str(call, "repositoryUrl", url) || !str(call, "destination", destination)) return;
  answer(call, commands::git_clone(url, destination));
}

void run_flutter_project(CommandInvocation& call) {
  std::string project_path, device_id;
  if (!str(call, "projectPath", project_path) || !str(call, "deviceId", device_id)) return;
  answer(call,
         commands::run_flutter_project(project_path, device_id, flutter_state(call), call.app));
}

void stop_flutter_project(CommandInvocation& call) {
  // These take no arguments, so the body is called every time.
  answer(call, commands::stop_flutter_project(flutter_state(call)));
}

void flutter_hot_reload(CommandInvocation& call) {
  answer(call, commands::flutter_hot_reload(flutter_state(call)));
}

void flutter_hot_restart(CommandInvocation& call) {
  answer(call, commands::flutter_hot_restart(flutter_state(call)));
}

void flutter_build(CommandInvocation& call) {
  std::string project_path, target, mode;
  if (!str(call, "projectPath", project_path) || !str(call, "target", target) ||
      !str(call, "mode", mode)) {
    return;
  }
  answer(call, commands::flutter_build(project_path, target, mode));
}

void start_terminal(CommandInvocation& call) {
  std::string terminal_id;
  std::optional<std::string> cwd;
  std::uint16_t rows = 0, cols = 0;
  // cwd may be absent or null and then passes as an empty optional. rows and cols must be integers
  // from 0 to 65535, so -1 or 70000 is refused and the body is not called.
  if (!str(call, "terminalId", terminal_id) || !opt_str(call, "cwd", cwd) ||
      !u16(call, "rows", rows) || !u16(call, "cols", cols)) {
    return;
  }
  answer(call,
         commands::start_terminal(call.app, terminal_state(call), terminal_id, cwd, rows, cols));
}

void write_terminal(CommandInvocation& call) {
  std::string terminal_id, data;
  if (!str(call, "terminalId", terminal_id) || !str(call, "data", data)) return;
  answer(call, commands::write_terminal(terminal_state(call), terminal_id, data));
}

void resize_terminal(CommandInvocation& call) {
  std::string terminal_id;
  std::uint16_t rows = 0, cols = 0;
  // rows and cols follow the same u16 rule as in start_terminal.
  if (!str(call, "terminalId", terminal_id) || !u16(call, "rows", rows) ||
      !u16(call, "cols", cols)) {
    return;
  }
  answer(call, commands::resize_terminal(terminal_state(call), terminal_id, rows, cols));
}

void stop_terminal(CommandInvocation& call) {
  std::string terminal_id;
  if (!str(call, "terminalId", terminal_id)) return;
  answer(call, commands::stop_terminal(terminal_state(call), terminal_id));
}

void analyze_project_doctor(CommandInvocation& call) {
  std::string project_path, output;
  if (!str(call, "projectPath", project_path) || !str(call, "output", output)) return;
  answer(call, commands::analyze_project_doctor(project_path, output));
}

void apply_safe_fix(CommandInvocation& call) {
  std::string project_path, fix_type;
  std::optional<std::string> package_name, candidate_version;
  // packageName and candidateVersion may be absent or null; the body then gets empty optionals.
  if (!str(call, "projectPath", project_path) || !str(call, "fixType", fix_type) ||
      !opt_str(call, "packageName", package_name) ||
      !opt_str(call, "candidateVersion", candidate_version)) {
    return;
  }
  answer(call, commands::apply_safe_fix(call.app, project_path, fix_type, package_name,
                                        candidate_version));
}

// Task commands: these run on a worker thread of the task runtime.

void detect_project(CommandInvocation& call) {
  std::string path;
  if (!str(call, "path", path)) return;
  // The path is captured by value, so the lambda owns its copy on the worker thread. The responder
  // is moved in, so only the task answers this call.
  run_blocking(std::move(call.responder), "Project detection task failed: {}",
               [path] { return commands::detect_project(path); });
}

void check_environment(CommandInvocation& call) {
  std::optional<std::string> project_type;
  if (!opt_str(call, "projectType", project_type)) return;
  // project_type is copied into the task as it was read, an empty optional included.
  run_blocking(std::move(call.responder), "Environment check task failed: {}",
               [project_type] { return commands::check_environment(project_type); });
}

// Unlike run_blocking, only std::exception is caught here, and a returned CommandError is still
// answered as a failure by answer.
void detect_devices(CommandInvocation& call) {
  // A device listing that breaks down is reported on stderr and answered as no devices.
  TaskRuntime::instance().spawn_blocking([responder = std::move(call.responder)]() mutable {
    try {
      answer(responder, commands::detect_devices());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Device detection task failed: %s\n", e.what());
      responder.succeed_json("[]");
    }
  });
}

void detect_run_targets(CommandInvocation& call) {
  std::string project_path;
  if (!str(call, "projectPath", project_path)) return;
  // Same pattern as detect_project: the project path is copied into the task and any throw is
  // answered with the failure text.
  run_blocking(std::move(call.responder), "Run target detection task failed: {}",
               [project_path] { return commands::detect_run_targets(project_path); });
}

}  // namespace halbor::core::bindings
