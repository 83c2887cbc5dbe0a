#pragma once

// Argument reading for each command, in the documented reading order, followed by the call
// of its body. Used by the command table only.

#include "core/command_invocation.h"

namespace halbor::core::bindings {

#define HALBOR_BINDING(name) void name(CommandInvocation& call);
HALBOR_BINDING(greet)
HALBOR_BINDING(get_default_terminal_directory)
HALBOR_BINDING(list_project_files)
HALBOR_BINDING(read_project_file)
HALBOR_BINDING(write_project_file)
HALBOR_BINDING(open_file)
HALBOR_BINDING(search_project)
HALBOR_BINDING(replace_in_project)
HALBOR_BINDING(git_status)
HALBOR_BINDING(git_stage)
HALBOR_BINDING(git_unstage)
HALBOR_BINDING(git_discard)
HALBOR_BINDING(git_commit)
HALBOR_BINDING(git_pull)
HALBOR_BINDING(git_push)
HALBOR_BINDING(git_init)
HALBOR_BINDING(git_clone)
HALBOR_BINDING(run_flutter_project)
HALBOR_BINDING(stop_flutter_project)
HALBOR_BINDING(flutter_hot_reload)
HALBOR_BINDING(flutter_hot_restart)
HALBOR_BINDING(flutter_build)
HALBOR_BINDING(start_terminal)
HALBOR_BINDING(write_terminal)
HALBOR_BINDING(resize_terminal)
HALBOR_BINDING(stop_terminal)
HALBOR_BINDING(analyze_project_doctor)
HALBOR_BINDING(apply_safe_fix)
HALBOR_BINDING(detect_project)
HALBOR_BINDING(check_environment)
HALBOR_BINDING(detect_devices)
HALBOR_BINDING(detect_run_targets)
#undef HALBOR_BINDING

}  // namespace halbor::core::bindings
