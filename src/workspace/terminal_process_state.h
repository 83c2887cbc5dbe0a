#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/guarded.h"

namespace halbor::workspace {

// One live integrated terminal: the shell, its pseudo-terminal and the input writer. Destruction
// ends the shell and everything it started in the terminal, then releases the input writer, the
// pseudo-terminal and the shell process, in that order; the terminal's output thread then sees the
// end of its stream.
class TerminalSession {
 public:
  virtual ~TerminalSession() = default;

  // Sends the bytes to the shell as typed, in order, without waiting for the shell to read
  // them. Error: the failure's own text.
  [[nodiscard]] virtual std::expected<void, std::string> write(std::string_view data) = 0;
  // Sets the terminal's window size (0 taken as 1). Error: the pseudo-terminal's text.
  [[nodiscard]] virtual std::expected<void, std::string> resize(std::uint16_t rows,
                                                                std::uint16_t cols) = 0;
};

// The live terminals by the id the page chose, shared by every window.
struct TerminalProcessState {
  core::Guarded<std::unordered_map<std::string, std::unique_ptr<TerminalSession>>> sessions;
};

inline constexpr const char* kTerminalStateLockFailure = "Failed to access terminal state";

}  // namespace halbor::workspace
