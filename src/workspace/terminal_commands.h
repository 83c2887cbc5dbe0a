#pragma once

// The integrated terminals' command bodies. They run one at a time on the command loop; each
// holds the terminal state's lock only for its own step and emits nothing while holding it.
// Errors are the answer texts of the terminal commands.

#include <cstdint>
#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/command_error.h"
#include "workspace/terminal_process_state.h"

namespace halbor::workspace {

// The user's home folder as text.
core::CommandResult get_default_terminal_directory();
// Starts the terminal `terminal_id` unless it runs already: false when started, true when
// it was running.
core::CommandResult start_terminal(const core::AppHandle& app, TerminalProcessState& state,
                                   const std::string& terminal_id,
                                   const std::optional<std::string>& cwd, std::uint16_t rows,
                                   std::uint16_t cols);
core::CommandResult write_terminal(TerminalProcessState& state, const std::string& terminal_id,
                                   const std::string& data);
core::CommandResult resize_terminal(TerminalProcessState& state, const std::string& terminal_id,
                                    std::uint16_t rows, std::uint16_t cols);
// Ends the terminal and everything its shell started; null also when there was none.
core::CommandResult stop_terminal(TerminalProcessState& state, const std::string& terminal_id);

}  // namespace halbor::workspace
