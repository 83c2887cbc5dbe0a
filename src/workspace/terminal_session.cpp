/*
 * Builds and runs a shell terminal. start opens a pseudo-terminal, spawns the user's shell on it,
 * takes its reader and writer, starts the input thread, wraps child, pseudo-terminal and input in
 * a ShellTerminal, and only then starts the detached output thread. A failure at any step returns
 * a command error prefixed with that step, and whatever was already made is dropped on return.
 * write hands bytes to TerminalInput's queue, and resize raises each size to at least one before
 * passing it to the pseudo-terminal.
 */
#include "workspace/terminal_session.h"

#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "core/text.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "workspace/terminal_output.h"

namespace halbor::workspace {
namespace {

// A size of zero becomes one, so a 0x80 request opens or resizes to 1x80.
std::uint16_t at_least_one(std::uint16_t n) { return n == 0 ? 1 : n; }

}  // namespace

std::optional<std::filesystem::path> terminal_working_folder(
    const std::optional<std::string>& cwd) {
  // A blank cwd, or one naming no folder, falls through to the home variable instead of failing.
  if (cwd && !core::is_blank(*cwd)) {
    std::filesystem::path folder = platform::path_from_text(*cwd);
    if (platform::is_directory(folder)) return folder;
  }
  // An empty home variable names no folder; it is taken as unset.
  if (auto home = platform::home_variable(); home && !home->empty()) {
    return platform::path_from_text(*home);
  }
  return std::nullopt;
}

ShellTerminal::ShellTerminal(platform::PtyProcess child, platform::Pty master,
                             std::unique_ptr<TerminalInput> input)
    : child_(std::move(child)), master_(std::move(master)), input_(std::move(input)) {}

ShellTerminal::~ShellTerminal() {
  // The shell and everything it started go first; the members then release the input, the
  // pseudo-terminal (which ends the output thread's stream and the input thread's wait) and the
  // process, in that order.
  child_.terminate();
}

std::expected<std::unique_ptr<ShellTerminal>, core::CommandError> ShellTerminal::start(
    const core::AppHandle& app, const std::string& terminal_id,
    const std::optional<std::filesystem::path>& folder, std::uint16_t rows, std::uint16_t cols) {
  auto master = platform::Pty::open(platform::PtySize{at_least_one(rows), at_least_one(cols)});
  if (!master) {
    return core::command_error(fmt::format("Failed to open terminal: {}", master.error().text()));
  }

  platform::PtySpawnOptions options;
  options.program = platform::user_shell();
  options.cwd = folder;
  auto child = master->spawn(options);
  if (!child) {
    return core::command_error(fmt::format("Failed to start shell: {}", child.error().text()));
  }

  // From here a failure drops `child`, which ends the shell again.
  auto reader = master->reader();
  if (!reader) {
    return core::command_error(fmt::format("Failed to read terminal: {}", reader.error().text()));
  }
  auto writer = master->take_writer();
  if (!writer) {
    return core::command_error(fmt::format("Failed to write terminal: {}", writer.error().text()));
  }
  auto input = TerminalInput::start(std::move(*writer));
  if (!input) {
    return core::command_error(fmt::format("Failed to write terminal: {}", input.error()));
  }

  // The terminal exists before the output thread is started, so if starting the thread throws,
  // returning destroys it and its destructor ends the shell.
  std::unique_ptr<ShellTerminal> terminal(
      new ShellTerminal(std::move(*child), std::move(*master), std::move(*input)));
  try {
    // std::thread copies app and terminal_id into the thread, and the reader is moved in, so the
    // thread owns everything it uses.
    std::thread(forward_terminal_output, app, terminal_id, std::move(*reader)).detach();
  } catch (const std::system_error& e) {
    return core::command_error(
        fmt::format("Failed to read terminal: {}", platform::os_error_text(e.code().value())));
  }
  return terminal;
}

std::expected<void, std::string> ShellTerminal::write(std::string_view data) {
  return input_->queue(data);
}

std::expected<void, std::string> ShellTerminal::resize(std::uint16_t rows, std::uint16_t cols) {
  rows = at_least_one(rows);
  cols = at_least_one(cols);
  if (auto resized = master_.resize(platform::PtySize{rows, cols}); !resized) {
    return std::unexpected(
        fmt::format("failed to resize console to {}x{}: {}", cols, rows, resized.error().text()));
  }
  return {};
}

}  // namespace halbor::workspace
