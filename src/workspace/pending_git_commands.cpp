// Commands whose bodies are not built yet answer a clear error naming the command.

#include <fmt/format.h>

#include "core/command_handlers.h"

namespace halbor::commands {
namespace {
// The name goes into a fixed sentence: not_built("git_pull") answers "The command git_pull is not
// available in this build."; each caller passes its own function's name.
core::CommandResult not_built(const char* name) {
  return core::command_error(fmt::format("The command {} is not available in this build.", name));
}
}  // namespace

// The project path is ignored, so no repository is opened and no git process runs; each git
// command here fails the same way whatever its arguments.
CommandResult git_status(const std::string&) { return not_built("git_status"); }

CommandResult git_stage(const std::string&, const std::string&) { return not_built("git_stage"); }

CommandResult git_unstage(const std::string&, const std::string&) {
  return not_built("git_unstage");
}

CommandResult git_discard(const std::string&, const std::string&) {
  return not_built("git_discard");
}

CommandResult git_commit(const std::string&, const std::string&) { return not_built("git_commit"); }

CommandResult git_pull(const std::string&) { return not_built("git_pull"); }

CommandResult git_push(const std::string&) { return not_built("git_push"); }

CommandResult git_init(const std::string&) { return not_built("git_init"); }

CommandResult git_clone(const std::string&, const std::string&) { return not_built("git_clone"); }

}  // namespace halbor::commands
