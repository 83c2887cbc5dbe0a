#pragma once

#include <expected>
#include <string>

#include "core/json.h"

namespace halbor::core {

// A command's failure: one human-readable text that reaches the page as the error value.
struct CommandError {
  std::string message;
};

// What a command body gives: its JSON answer or its failure.
using CommandResult = std::expected<Json, CommandError>;
// The same with an answer that the body wrote as JSON text itself.
using CommandTextResult = std::expected<JsonText, CommandError>;

inline std::unexpected<CommandError> command_error(std::string message) {
  return std::unexpected(CommandError{std::move(message)});
}

}  // namespace halbor::core
