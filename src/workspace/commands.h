#pragma once

// The workspace's part of the command table: files, search and replace, source control, the
// Flutter run and build, and the terminals, with the two states their commands share.

#include <array>

#include "core/command_table.h"
#include "core/managed_states.h"

namespace halbor::workspace {

namespace bindings {
void get_default_terminal_directory(core::CommandInvocation& call);
void list_project_files(core::CommandInvocation& call);
void read_project_file(core::CommandInvocation& call);
void write_project_file(core::CommandInvocation& call);
void open_file(core::CommandInvocation& call);
void search_project(core::CommandInvocation& call);
void replace_in_project(core::CommandInvocation& call);
void git_status(core::CommandInvocation& call);
void git_stage(core::CommandInvocation& call);
void git_unstage(core::CommandInvocation& call);
void git_discard(core::CommandInvocation& call);
void git_commit(core::CommandInvocation& call);
void git_pull(core::CommandInvocation& call);
void git_push(core::CommandInvocation& call);
void git_init(core::CommandInvocation& call);
void git_clone(core::CommandInvocation& call);
void run_flutter_project(core::CommandInvocation& call);
void stop_flutter_project(core::CommandInvocation& call);
void flutter_hot_reload(core::CommandInvocation& call);
void flutter_hot_restart(core::CommandInvocation& call);
void flutter_build(core::CommandInvocation& call);
void start_terminal(core::CommandInvocation& call);
void write_terminal(core::CommandInvocation& call);
void resize_terminal(core::CommandInvocation& call);
void stop_terminal(core::CommandInvocation& call);
}  // namespace bindings

// In the order they are documented. All run on the command loop.
inline constexpr std::array<core::CommandEntry, 25> kCommands{{
    {"get_default_terminal_directory", core::CommandKind::CommandLoop,
     bindings::get_default_terminal_directory},
    {"list_project_files", core::CommandKind::CommandLoop, bindings::list_project_files},
    {"read_project_file", core::CommandKind::CommandLoop, bindings::read_project_file},
    {"write_project_file", core::CommandKind::CommandLoop, bindings::write_project_file},
    {"open_file", core::CommandKind::CommandLoop, bindings::open_file},
    {"search_project", core::CommandKind::CommandLoop, bindings::search_project},
    {"replace_in_project", core::CommandKind::CommandLoop, bindings::replace_in_project},
    {"git_status", core::CommandKind::CommandLoop, bindings::git_status},
    {"git_stage", core::CommandKind::CommandLoop, bindings::git_stage},
    {"git_unstage", core::CommandKind::CommandLoop, bindings::git_unstage},
    {"git_discard", core::CommandKind::CommandLoop, bindings::git_discard},
    {"git_commit", core::CommandKind::CommandLoop, bindings::git_commit},
    {"git_pull", core::CommandKind::CommandLoop, bindings::git_pull},
    {"git_push", core::CommandKind::CommandLoop, bindings::git_push},
    {"git_init", core::CommandKind::CommandLoop, bindings::git_init},
    {"git_clone", core::CommandKind::CommandLoop, bindings::git_clone},
    {"run_flutter_project", core::CommandKind::CommandLoop, bindings::run_flutter_project},
    {"stop_flutter_project", core::CommandKind::CommandLoop, bindings::stop_flutter_project},
    {"flutter_hot_reload", core::CommandKind::CommandLoop, bindings::flutter_hot_reload},
    {"flutter_hot_restart", core::CommandKind::CommandLoop, bindings::flutter_hot_restart},
    {"flutter_build", core::CommandKind::CommandLoop, bindings::flutter_build},
    {"start_terminal", core::CommandKind::CommandLoop, bindings::start_terminal},
    {"write_terminal", core::CommandKind::CommandLoop, bindings::write_terminal},
    {"resize_terminal", core::CommandKind::CommandLoop, bindings::resize_terminal},
    {"stop_terminal", core::CommandKind::CommandLoop, bindings::stop_terminal},
}};

// Registers the states these commands share, in their order: the Flutter process state (no
// run), then the terminal process state (no terminal).
void manage_states(core::ManagedStates& states);

// Ends the Flutter run and every terminal kept in `states`, if they are registered. Waits
// for a state whose lock a command still holds.
void end_processes(core::ManagedStates& states);

}  // namespace halbor::workspace
