// Commands whose bodies are not built yet answer a clear error naming the command.

#include <fmt/format.h>

#include "core/command_handlers.h"

namespace halbor::commands {
namespace {
// Each file keeps its own copy inside an anonymous namespace, so the identical helpers in the
// sibling files have internal linkage and do not clash when linked together.
core::CommandResult not_built(const char* name) {
  return core::command_error(fmt::format("The command {} is not available in this build.", name));
}
}  // namespace

// Every parameter is unnamed and unused, so the shared FlutterProcessState is neither read nor
// changed and no process is started.
CommandResult run_flutter_project(const std::string&, const std::string&, FlutterProcessState&,
                                  const AppHandle&) {
  return not_built("run_flutter_project");
}

CommandResult stop_flutter_project(FlutterProcessState&) {
  return not_built("stop_flutter_project");
}

CommandResult flutter_hot_reload(FlutterProcessState&) { return not_built("flutter_hot_reload"); }

CommandResult flutter_hot_restart(FlutterProcessState&) { return not_built("flutter_hot_restart"); }

CommandResult flutter_build(const std::string&, const std::string&, const std::string&) {
  return not_built("flutter_build");
}

}  // namespace halbor::commands
