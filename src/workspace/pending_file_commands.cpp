// Commands whose bodies are not built yet answer a clear error naming the command.

#include <fmt/format.h>

#include "core/command_handlers.h"

namespace halbor::commands {
namespace {
core::CommandResult not_built(const char* name) {
  return core::command_error(fmt::format("The command {} is not available in this build.", name));
}
}  // namespace

CommandResult search_project(const std::string&, const std::string&, bool, bool, bool,
                             const std::string&, const std::string&) {
  return not_built("search_project");
}

CommandResult replace_in_project(const std::string&, const std::string&, const std::string&, bool,
                                 bool, bool, const std::string&, const std::string&) {
  return not_built("replace_in_project");
}

}  // namespace halbor::commands
