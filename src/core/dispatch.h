#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/command_invocation.h"

namespace halbor::core {

// How a command runs: on the command loop thread, or as a task of the task runtime.
enum class CommandKind { EventLoop, Task };

// Handles one call. True when the name is one of the commands and the call was taken over
// (answered already, or handed to a task that answers it later); false when the name is
// unknown, in which case nothing was answered and the responder is untouched.
// Call it from the command loop thread. It never throws.
bool dispatch_command(CommandInvocation& invocation);

// The kind of a known command, none for an unknown name (used by transports to route calls).
std::optional<CommandKind> command_kind(std::string_view name);

// "Command {} not found", the transport's answer to a false dispatch.
std::string command_not_found_text(std::string_view name);

}  // namespace halbor::core
