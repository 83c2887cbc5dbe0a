#pragma once

// The bodies of the commands. Core reads each command's arguments and calls these; each is
// defined in the room of its feature. Synchronous bodies run on the command loop thread,
// the task bodies (last group) on the task runtime's blocking pool.

#include <cstdint>
#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/command_error.h"

namespace halbor::commands {

using core::AppHandle;
using core::CommandResult;
using core::CommandTextResult;
using core::FlutterProcessState;
using core::TerminalProcessState;

// Terminals (workspace).
CommandResult get_default_terminal_directory();
CommandResult start_terminal(const AppHandle& app, TerminalProcessState& state,
                             const std::string& terminal_id, const std::optional<std::string>& cwd,
                             std::uint16_t rows, std::uint16_t cols);
CommandResult write_terminal(TerminalProcessState& state, const std::string& terminal_id,
                             const std::string& data);
CommandResult resize_terminal(TerminalProcessState& state, const std::string& terminal_id,
                              std::uint16_t rows, std::uint16_t cols);
CommandResult stop_terminal(TerminalProcessState& state, const std::string& terminal_id);

// Project files, search and replace (workspace).
CommandResult list_project_files(const std::string& path);
CommandResult read_project_file(const std::string& project_path, const std::string& file_path);
CommandResult write_project_file(const std::string& project_path, const std::string& file_path,
                                 const std::string& content);
CommandResult open_file(const std::string& path);
// Answers its JSON text directly: a search may find hundreds of thousands of lines.
CommandTextResult search_project(const std::string& project_path, const std::string& query,
                                 bool case_sensitive, bool whole_word, bool regex,
                                 const std::string& files_to_include,
                                 const std::string& files_to_exclude);
CommandResult replace_in_project(const std::string& project_path, const std::string& query,
                                 const std::string& replacement, bool case_sensitive,
                                 bool whole_word, bool regex, const std::string& files_to_include,
                                 const std::string& files_to_exclude);

// Source control (workspace).
CommandResult git_status(const std::string& project_path);
CommandResult git_stage(const std::string& project_path, const std::string& file_path);
CommandResult git_unstage(const std::string& project_path, const std::string& file_path);
CommandResult git_discard(const std::string& project_path, const std::string& file_path);
CommandResult git_commit(const std::string& project_path, const std::string& message);
CommandResult git_pull(const std::string& project_path);
CommandResult git_push(const std::string& project_path);
CommandResult git_init(const std::string& project_path);
CommandResult git_clone(const std::string& repository_url, const std::string& destination);

// Flutter run and build (workspace).
CommandResult run_flutter_project(const std::string& project_path, const std::string& device_id,
                                  FlutterProcessState& state, const AppHandle& app);
CommandResult stop_flutter_project(FlutterProcessState& state);
CommandResult flutter_hot_reload(FlutterProcessState& state);
CommandResult flutter_hot_restart(FlutterProcessState& state);
CommandResult flutter_build(const std::string& project_path, const std::string& target,
                            const std::string& mode);

// Project doctor and safe fixes (doctor).
CommandResult analyze_project_doctor(const std::string& project_path, const std::string& output);
CommandResult apply_safe_fix(const AppHandle& app, const std::string& project_path,
                             const std::string& fix_type,
                             const std::optional<std::string>& package_name,
                             const std::optional<std::string>& candidate_version);

// Task bodies (insight): blocking work, run on the blocking pool.
CommandResult detect_project(const std::string& path);
CommandResult check_environment(const std::optional<std::string>& project_type);
CommandResult detect_devices();
CommandResult detect_run_targets(const std::string& project_path);

}  // namespace halbor::commands
