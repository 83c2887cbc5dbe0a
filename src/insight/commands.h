#pragma once

// Project insight's part of the command table: detection, the environment check, devices
// and run targets. All four are task commands: they wait for child processes, so they never
// run on the command loop.

#include <array>

#include "core/command_table.h"

namespace halbor::insight {

namespace bindings {
void detect_project(core::CommandInvocation& call);
void check_environment(core::CommandInvocation& call);
void detect_devices(core::CommandInvocation& call);
void detect_run_targets(core::CommandInvocation& call);
}  // namespace bindings

// In the order they are documented.
inline constexpr std::array<core::CommandEntry, 4> kCommands{{
    {"detect_project", core::CommandKind::Task, bindings::detect_project},
    {"check_environment", core::CommandKind::Task, bindings::check_environment},
    {"detect_devices", core::CommandKind::Task, bindings::detect_devices},
    {"detect_run_targets", core::CommandKind::Task, bindings::detect_run_targets},
}};

}  // namespace halbor::insight
