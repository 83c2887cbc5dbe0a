// Stand-in bodies for the fuzz target: each answers null and touches nothing.

#include "core/command_handlers.h"

namespace halbor::commands {

// Answers Json null at once and reads no state, so every call gives the same answer whatever the
// process or environment holds.
CommandResult get_default_terminal_directory() { return core::Json(nullptr); }
// All six arguments are dropped unread: no process starts and the TerminalProcessState passed in
// stays as it came.
CommandResult start_terminal(const AppHandle&, TerminalProcessState&, const std::string&,
                             const std::optional<std::string>&, std::uint16_t, std::uint16_t) {
  return core::Json(nullptr);
}
// Both strings are ignored, so any length or content, including an empty one, gets the same null.
CommandResult write_terminal(TerminalProcessState&, const std::string&, const std::string&) {
  return core::Json(nullptr);
}
// The two uint16_t values are never checked, so zero or 65535 answer just as any other value does.
CommandResult resize_terminal(TerminalProcessState&, const std::string&, std::uint16_t,
                              std::uint16_t) {
  return core::Json(nullptr);
}
// The state is not consulted, so an id that was never started still answers null.
CommandResult stop_terminal(TerminalProcessState&, const std::string&) {
  return core::Json(nullptr);
}
// The file bodies touch no disk; a relative, absolute or empty path string all answer null.
CommandResult list_project_files(const std::string&) { return core::Json(nullptr); }
CommandResult read_project_file(const std::string&, const std::string&) {
  return core::Json(nullptr);
}
CommandResult write_project_file(const std::string&, const std::string&, const std::string&) {
  return core::Json(nullptr);
}
CommandResult open_file(const std::string&) { return core::Json(nullptr); }
// Returns the JSON text null inside a JsonText, the text form of the answer that the other bodies
// give as a Json value.
CommandTextResult search_project(const std::string&, const std::string&, bool, bool, bool,
                                 const std::string&, const std::string&) {
  return core::JsonText{"null"};
}
// The three booleans and the trailing strings are ignored like the rest, and no file changes.
CommandResult replace_in_project(const std::string&, const std::string&, const std::string&, bool,
                                 bool, bool, const std::string&, const std::string&) {
  return core::Json(nullptr);
}
// No git process runs in any of these, so a folder that is not a repository gets the same null.
CommandResult git_status(const std::string&) { return core::Json(nullptr); }
CommandResult git_stage(const std::string&, const std::string&) { return core::Json(nullptr); }
CommandResult git_unstage(const std::string&, const std::string&) { return core::Json(nullptr); }
CommandResult git_discard(const std::string&, const std::string&) { return core::Json(nullptr); }
CommandResult git_commit(const std::string&, const std::string&) { return core::Json(nullptr); }
CommandResult git_pull(const std::string&) { return core::Json(nullptr); }
CommandResult git_push(const std::string&) { return core::Json(nullptr); }
CommandResult git_init(const std::string&) { return core::Json(nullptr); }
CommandResult git_clone(const std::string&, const std::string&) { return core::Json(nullptr); }
// Neither the FlutterProcessState nor the AppHandle is used, so nothing is started and nothing is
// emitted.
CommandResult run_flutter_project(const std::string&, const std::string&, FlutterProcessState&,
                                  const AppHandle&) {
  return core::Json(nullptr);
}
// Stop, reload and restart answer null whether or not anything runs, since the state is never
// read.
CommandResult stop_flutter_project(FlutterProcessState&) { return core::Json(nullptr); }
CommandResult flutter_hot_reload(FlutterProcessState&) { return core::Json(nullptr); }
CommandResult flutter_hot_restart(FlutterProcessState&) { return core::Json(nullptr); }
CommandResult flutter_build(const std::string&, const std::string&, const std::string&) {
  return core::Json(nullptr);
}
// No analysis runs; any pair of strings answers null.
CommandResult analyze_project_doctor(const std::string&, const std::string&) {
  return core::Json(nullptr);
}
// Nothing is changed on disk, and each optional string may be set or empty.
CommandResult apply_safe_fix(const AppHandle&, const std::string&, const std::string&,
                             const std::optional<std::string>&, const std::optional<std::string>&) {
  return core::Json(nullptr);
}
// These bodies probe nothing on the machine, so each answers null at once, without waiting on a
// tool or a device.
CommandResult detect_project(const std::string&) { return core::Json(nullptr); }
CommandResult check_environment(const std::optional<std::string>&) { return core::Json(nullptr); }
CommandResult detect_devices() { return core::Json(nullptr); }
CommandResult detect_run_targets(const std::string&) { return core::Json(nullptr); }

}  // namespace halbor::commands
