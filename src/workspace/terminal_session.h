#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/command_error.h"
#include "platform/pty.h"
#include "workspace/terminal_input.h"
#include "workspace/terminal_process_state.h"

namespace halbor::workspace {

// An integrated terminal: the user's shell on a pseudo-terminal of its own.
class ShellTerminal final : public TerminalSession {
 public:
  // Opens a pseudo-terminal of rows x cols (0 taken as 1), starts the user's shell on it in
  // `folder` (the workbench's own folder when none), and starts the terminal's output thread,
  // which emits the shell's output as `terminal-output` events for `terminal_id` through `app`
  // and ends with one `terminal-exit`. Errors carry the answer texts of start_terminal; on
  // failure nothing stays running.
  [[nodiscard]] static std::expected<std::unique_ptr<ShellTerminal>, core::CommandError> start(
      const core::AppHandle& app, const std::string& terminal_id,
      const std::optional<std::filesystem::path>& folder, std::uint16_t rows, std::uint16_t cols);

  ~ShellTerminal() override;

  // Queues the bytes for the shell (see TerminalInput) and answers at once.
  [[nodiscard]] std::expected<void, std::string> write(std::string_view data) override;
  [[nodiscard]] std::expected<void, std::string> resize(std::uint16_t rows,
                                                        std::uint16_t cols) override;

 private:
  ShellTerminal(platform::PtyProcess child, platform::Pty master,
                std::unique_ptr<TerminalInput> input);

  // Declared in reverse of their release order: input, then master, then child.
  platform::PtyProcess child_;
  platform::Pty master_;
  std::unique_ptr<TerminalInput> input_;
};

// The folder a new terminal starts in: `cwd` when it is not blank and names a folder (it is
// then used as given, untrimmed), else HOME, else none (the workbench's own folder).
std::optional<std::filesystem::path> terminal_working_folder(const std::optional<std::string>& cwd);

}  // namespace halbor::workspace
