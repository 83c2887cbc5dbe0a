// Commands whose bodies are not built yet answer a clear error naming the command.

#include <fmt/format.h>

#include "core/command_handlers.h"

namespace halbor::commands {

CommandResult apply_safe_fix(const AppHandle&, const std::string&, const std::string&,
                             const std::optional<std::string>&, const std::optional<std::string>&) {
  return core::command_error("The command apply_safe_fix is not available in this build.");
}

}  // namespace halbor::commands
