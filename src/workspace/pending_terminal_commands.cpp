// Commands whose bodies are not built yet answer a clear error naming the command.

#include <fmt/format.h>

#include "core/command_handlers.h"

namespace halbor::commands {
namespace {
// The text it builds is the whole answer and carries only the command name, never any argument.
core::CommandResult not_built(const char* name) {
  return core::command_error(fmt::format("The command {} is not available in this build.", name));
}
}  // namespace

// Looks at no directory; each call gives the same fixed error.
CommandResult get_default_terminal_directory() {
  return not_built("get_default_terminal_directory");
}

// The sizes and optional text are ignored and TerminalProcessState is left untouched, so no
// session exists for later write, resize or stop calls to find.
CommandResult start_terminal(const AppHandle&, TerminalProcessState&, const std::string&,
                             const std::optional<std::string>&, std::uint16_t, std::uint16_t) {
  return not_built("start_terminal");
}

CommandResult write_terminal(TerminalProcessState&, const std::string&, const std::string&) {
  return not_built("write_terminal");
}

CommandResult resize_terminal(TerminalProcessState&, const std::string&, std::uint16_t,
                              std::uint16_t) {
  return not_built("resize_terminal");
}

CommandResult stop_terminal(TerminalProcessState&, const std::string&) {
  return not_built("stop_terminal");
}

}  // namespace halbor::commands
