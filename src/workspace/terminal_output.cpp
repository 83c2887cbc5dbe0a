/*
 * Body of a terminal's output thread. Each successful read of the pseudo-terminal into a stack
 * buffer is emitted as one terminal-output event, and a zero-byte or failed read ends the loop
 * with one terminal-exit event.
 */
#include "workspace/terminal_output.h"

#include <array>
#include <cstdio>
#include <exception>
#include <string_view>

#include "core/terminal_output.h"

namespace halbor::workspace {
namespace {

// Runs emit and writes any exception to stderr under the event's name, so a failed emit never
// stops the reading.
template <class Emit>
void emit_ignoring_failure(std::string_view event, Emit emit) {
  try {
    emit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halbor: %.*s not delivered: %s\n", static_cast<int>(event.size()),
                 event.data(), e.what());
  } catch (...) {
    std::fprintf(stderr, "halbor: %.*s not delivered\n", static_cast<int>(event.size()),
                 event.data());
  }
}

}  // namespace

void forward_terminal_output(core::AppHandle app, std::string terminal_id,
                             platform::PtyReader reader) {
  std::array<char, kTerminalReadSize> buffer;
  for (;;) {
    auto count = reader.read(buffer);
    if (!count || *count == 0) break;
    emit_ignoring_failure(core::kTerminalOutputEvent, [&] {
      app.emit_terminal_output({terminal_id, std::string_view(buffer.data(), *count)});
    });
  }
  emit_ignoring_failure(core::kTerminalExitEvent, [&] {
    app.emit(core::kTerminalExitEvent, core::terminal_exit_json(terminal_id));
  });
}

}  // namespace halbor::workspace
