// Commands whose bodies are not built yet answer a clear error naming the command.

#include <fmt/format.h>

#include "core/command_handlers.h"

namespace halbor::commands {
namespace {
core::CommandResult not_built(const char* name) {
  return core::command_error(fmt::format("The command {} is not available in this build.", name));
}
}  // namespace

CommandResult detect_project(const std::string&) { return not_built("detect_project"); }

CommandResult check_environment(const std::optional<std::string>&) {
  return not_built("check_environment");
}

CommandResult detect_devices() { return not_built("detect_devices"); }

CommandResult detect_run_targets(const std::string&) { return not_built("detect_run_targets"); }

}  // namespace halbor::commands
