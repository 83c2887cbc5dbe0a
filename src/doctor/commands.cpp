// Each binding reads its command's arguments in the documented order and calls the body.

#include "doctor/commands.h"

#include "core/command_binding.h"
#include "doctor/analyze_project.h"
#include "doctor/doctor_report.h"
#include "doctor/safe_fix.h"

namespace halbor::doctor::bindings {

using core::answer;
using core::CommandInvocation;
using core::take_optional_string;
using core::take_path;
using core::take_string;

void analyze_project_doctor(CommandInvocation& call) {
  std::string project_path, output;
  if (!take_path(call, "projectPath", project_path) || !take_string(call, "output", output)) {
    return;
  }
  auto report = analyze_project(project_path, output);
  if (!report) return answer(call, core::CommandResult(std::unexpected(report.error())));
  answer(call, report_to_json(*report));
}

void apply_safe_fix(CommandInvocation& call) {
  std::string project_path, fix_type;
  std::optional<std::string> package_name, candidate_version;
  if (!take_path(call, "projectPath", project_path) || !take_string(call, "fixType", fix_type) ||
      !take_optional_string(call, "packageName", package_name) ||
      !take_optional_string(call, "candidateVersion", candidate_version)) {
    return;
  }
  auto report = run_safe_fix(call.app, project_path, fix_type, package_name, candidate_version);
  if (!report)
    return answer(call, core::CommandResult(core::command_error(std::move(report.error()))));
  answer(call, core::Json(std::move(*report)));
}

}  // namespace halbor::doctor::bindings
