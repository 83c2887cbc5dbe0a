// Each binding reads its command's arguments (on a worker thread of the task runtime) and
// hands the body to the runtime's blocking pool, which answers.

#include "insight/commands.h"

#include <cstdio>
#include <exception>

#include "core/command_binding.h"
#include "core/project_path.h"
#include "core/task_runtime.h"
#include "insight/environment_check.h"
#include "insight/project_detection.h"
#include "insight/run_targets.h"

namespace halbor::insight::bindings {

using core::CommandInvocation;
using core::CommandResult;

void detect_project(CommandInvocation& call) {
  std::string path;
  if (!core::take_path(call, "path", path)) return;
  core::run_blocking(std::move(call.responder), "Project detection task failed: {}",
                     [path]() -> CommandResult {
                       auto detection = inspect_project(path);
                       if (!detection) return std::unexpected(detection.error());
                       return to_json(*detection);
                     });
}

void check_environment(CommandInvocation& call) {
  std::optional<std::string> project_type, project_path;
  if (!core::take_optional_string(call, "projectType", project_type) ||
      !core::take_optional_string(call, "projectPath", project_path)) {
    return;
  }
  core::run_blocking(std::move(call.responder), "Environment check task failed: {}",
                     [project_type, project_path]() -> CommandResult {
                       // A folder that is gone is checked as no project: the check never fails.
                       ProjectFolder folder;
                       if (project_path) {
                         if (auto resolved = core::resolve_project_path(*project_path)) {
                           folder = std::move(*resolved);
                         }
                       }
                       return to_json(collect_tool_statuses(project_type, folder));
                     });
}

void detect_devices(CommandInvocation& call) {
  // A device listing that breaks down is reported on stderr and answered as no devices.
  core::TaskRuntime::instance().spawn_blocking([responder = std::move(call.responder)]() mutable {
    try {
      core::answer(responder, CommandResult(to_json(list_flutter_devices())));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Device detection task failed: %s\n", e.what());
      responder.succeed_json("[]");
    }
  });
}

void detect_run_targets(CommandInvocation& call) {
  std::string project_path;
  if (!core::take_path(call, "projectPath", project_path)) return;
  core::run_blocking(std::move(call.responder), "Run target detection task failed: {}",
                     [project_path]() -> CommandResult {
                       auto targets = list_run_targets(project_path);
                       if (!targets) return std::unexpected(targets.error());
                       return to_json(*targets);
                     });
}

}  // namespace halbor::insight::bindings
