// The project insight commands. Core runs each on the task runtime's blocking pool.

#include "core/command_handlers.h"
#include "insight/environment_check.h"
#include "insight/project_detection.h"
#include "insight/run_targets.h"

namespace halbor::commands {

CommandResult detect_project(const std::string& path) {
  auto detection = insight::inspect_project(path);
  if (!detection) return std::unexpected(detection.error());
  return insight::to_json(*detection);
}

CommandResult check_environment(const std::optional<std::string>& project_type) {
  return insight::to_json(insight::collect_tool_statuses(project_type));
}

CommandResult detect_devices() { return insight::to_json(insight::list_flutter_devices()); }

CommandResult detect_run_targets(const std::string& project_path) {
  auto targets = insight::list_run_targets(project_path);
  if (!targets) return std::unexpected(targets.error());
  return insight::to_json(*targets);
}

}  // namespace halbor::commands
