// Commands whose bodies are not built yet answer a clear error naming the command.

#include <fmt/format.h>

#include "core/command_handlers.h"

namespace halbor::commands {
namespace {
core::CommandResult not_built(const char* name) {
  return core::command_error(fmt::format("The command {} is not available in this build.", name));
}
}  // namespace

CommandResult analyze_project_doctor(const std::string&, const std::string&) {
  return not_built("analyze_project_doctor");
}

CommandResult apply_safe_fix(const AppHandle&, const std::string&, const std::string&,
                             const std::optional<std::string>&, const std::optional<std::string>&) {
  return not_built("apply_safe_fix");
}

}  // namespace halbor::commands
