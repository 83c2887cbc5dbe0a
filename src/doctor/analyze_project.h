#pragma once

#include <expected>
#include <string_view>

#include "core/command_error.h"
#include "doctor/doctor_report.h"

namespace halbor::doctor {

// Runs every step of the analysis in order on the project and the failed run's output.
// Fails only when the project path is not a usable folder. Blocks while tools run.
[[nodiscard]] std::expected<DoctorReport, core::CommandError> analyze_project(
    std::string_view project_path, std::string_view output);

}  // namespace halbor::doctor
