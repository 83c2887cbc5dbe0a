#pragma once

// The project doctor's part of the command table: the analysis and the safe fixes.

#include <array>

#include "core/command_table.h"

namespace halbor::doctor {

namespace bindings {
void analyze_project_doctor(core::CommandInvocation& call);
void apply_safe_fix(core::CommandInvocation& call);
}  // namespace bindings

// In the order they are documented. Both run on the command loop.
inline constexpr std::array<core::CommandEntry, 2> kCommands{{
    {"analyze_project_doctor", core::CommandKind::CommandLoop, bindings::analyze_project_doctor},
    {"apply_safe_fix", core::CommandKind::CommandLoop, bindings::apply_safe_fix},
}};

}  // namespace halbor::doctor
