// Stand-in bodies for the fuzz target, in place of the rooms' own: the real bindings read
// the arguments and call these, which answer null (or fail) and touch nothing.

#include "doctor/analyze_project.h"
#include "doctor/doctor_report.h"
#include "doctor/safe_fix.h"
#include "insight/environment_check.h"
#include "insight/project_detection.h"
#include "insight/run_targets.h"
#include "workspace/flutter_build.h"
#include "workspace/flutter_run.h"
#include "workspace/git_clone.h"
#include "workspace/git_commands.h"
#include "workspace/git_status.h"
#include "workspace/project_files.h"
#include "workspace/project_replace.h"
#include "workspace/project_search.h"
#include "workspace/terminal_commands.h"

namespace halbor {
namespace {

// A Json null turned into a CommandResult; it is the answer that most workspace bodies below
// return.
core::CommandResult null() { return core::Json(nullptr); }
std::unexpected<core::CommandError> stand_in_failure() { return core::command_error("stand-in"); }

}  // namespace

namespace workspace {

// The terminal bodies drop their arguments and open no pseudo-terminal, so the
// TerminalProcessState stays as it was passed.
core::CommandResult get_default_terminal_directory() { return null(); }
core::CommandResult start_terminal(const core::AppHandle&, TerminalProcessState&,
                                   const std::string&, const std::optional<std::string>&,
                                   std::uint16_t, std::uint16_t) {
  return null();
}
core::CommandResult write_terminal(TerminalProcessState&, const std::string&, const std::string&) {
  return null();
}
core::CommandResult resize_terminal(TerminalProcessState&, const std::string&, std::uint16_t,
                                    std::uint16_t) {
  return null();
}
core::CommandResult stop_terminal(TerminalProcessState&, const std::string&) { return null(); }
// The file bodies read and write no files; every path string, empty ones included, answers null.
core::CommandResult list_project_files(const std::string&) { return null(); }
core::CommandResult read_project_file(const std::string&, const std::string&) { return null(); }
core::CommandResult write_project_file(const std::string&, const std::string&, const std::string&) {
  return null();
}
core::CommandResult open_file(const std::string&) { return null(); }
// Fails for every query, so this body never produces a PreparedSearch.
std::expected<PreparedSearch, core::CommandError> prepare_project_search(const SearchQuery&) {
  return stand_in_failure();
}
// Adds the single item null and then ends the stream, giving one answer like the other bodies; the
// PreparedSearch is never read.
void run_prepared_search(const PreparedSearch&, core::AnswerStream& out) {
  out.add("null");
  out.end();
}
// Unlike prepare_project_search, this succeeds, with an empty list of replacements, so the two
// functions below receive nothing: to_replace_results returns an empty vector and
// serialize_replace_results answers Json null.
std::expected<std::vector<FileReplacement>, core::CommandError> run_project_replace(
    const SearchQuery&, std::string_view) {
  return std::vector<FileReplacement>{};
}
std::vector<ReplaceResult> to_replace_results(const std::vector<FileReplacement>&) { return {}; }
core::Json serialize_replace_results(const std::vector<ReplaceResult>&) { return nullptr; }
// No git process runs, so a path that is not a repository answers null like any other.
core::CommandResult git_status(const std::string&) { return null(); }
core::CommandResult git_stage(const std::string&, const std::string&) { return null(); }
core::CommandResult git_unstage(const std::string&, const std::string&) { return null(); }
core::CommandResult git_discard(const std::string&, const std::string&) { return null(); }
core::CommandResult git_commit(const std::string&, const std::string&) { return null(); }
core::CommandResult git_pull(const std::string&) { return null(); }
core::CommandResult git_push(const std::string&) { return null(); }
core::CommandResult git_init(const std::string&) { return null(); }
core::CommandResult git_clone(const std::string&, const std::string&) { return null(); }
// The flutter bodies start, stop and signal nothing; the FlutterProcessState is neither read nor
// changed.
core::CommandResult run_flutter_project(const std::string&, const std::string&,
                                        FlutterProcessState&, const core::AppHandle&) {
  return null();
}
core::CommandResult stop_flutter_project(FlutterProcessState&) { return null(); }
core::CommandResult flutter_hot_reload(FlutterProcessState&) { return null(); }
core::CommandResult flutter_hot_restart(FlutterProcessState&) { return null(); }
core::CommandResult flutter_build(const std::string&, const std::string&, const std::string&) {
  return null();
}

}  // namespace workspace

namespace doctor {

// Fails for every pair of paths, so no DoctorReport is built here and report_to_json answers null
// for any report it is given.
std::expected<DoctorReport, core::CommandError> analyze_project(std::string_view,
                                                                std::string_view) {
  return stand_in_failure();
}
core::Json report_to_json(const DoctorReport&) { return nullptr; }
std::expected<std::string, std::string> run_safe_fix(const core::AppHandle&, std::string_view,
                                                     std::string_view,
                                                     const std::optional<std::string>&,
                                                     const std::optional<std::string>&) {
  return "stand-in";
}

}  // namespace doctor

namespace insight {

// Fails for every path, so a ProjectDetection never comes out of this body, and the to_json below
// answers null for any detection it gets.
std::expected<ProjectDetection, core::CommandError> inspect_project(std::string_view) {
  return stand_in_failure();
}
core::Json to_json(const ProjectDetection&) { return nullptr; }
// No tool is checked and the list comes back empty; whatever list it is handed, the matching
// to_json below answers an empty JSON array.
std::vector<ToolStatus> collect_tool_statuses(const std::optional<std::string>&,
                                              const ProjectFolder&) {
  return {};
}
core::Json to_json(const std::vector<ToolStatus>&) { return core::Json::array(); }
// No devices are queried; an empty list comes back at once.
std::vector<RunTarget> list_flutter_devices() { return {}; }
// Succeeds with no targets for any path, so its to_json gives an empty array, unlike the null of
// the ProjectDetection overload.
std::expected<std::vector<RunTarget>, core::CommandError> list_run_targets(std::string_view) {
  return std::vector<RunTarget>{};
}
core::Json to_json(const std::vector<RunTarget>&) { return core::Json::array(); }

}  // namespace insight
}  // namespace halbor
