#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/command_invocation.h"
#include "core/command_table.h"

namespace halbor::core {

// Handles one call with the commands of `table`. True when the name is one of them and the
// call was taken over (answered already, or handed to a task that answers it later); false
// when the name is unknown, in which case nothing was answered and the responder is untouched.
// Call it from the command loop thread. It never throws.
bool dispatch_command(const CommandTable& table, CommandInvocation& invocation);

// The kind of a command of `table`, none for an unknown name (used by transports to route
// calls).
std::optional<CommandKind> command_kind(const CommandTable& table, std::string_view name);

// "Command {} not found", the transport's answer to a false dispatch.
std::string command_not_found_text(std::string_view name);

// "Internal error in command {}: {}", the answer of a call whose body threw `cause`.
std::string internal_error_text(std::string_view name, std::string_view cause);

// "invalid JSON arguments: {}" with the parser's message, the transport's answer to a call
// whose arguments are not JSON.
std::string invalid_json_arguments_text(std::string_view parser_error);

}  // namespace halbor::core
