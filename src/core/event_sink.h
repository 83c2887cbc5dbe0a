#pragma once

#include <string_view>

#include "core/json.h"
#include "core/terminal_output.h"

namespace halbor::core {

// Delivers named events to every window. Implementations are thread-safe: output threads
// and commands call emit from any thread, never while holding a managed state's lock.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // A terminal's output. By default it is emitted as the kTerminalOutputEvent event in its
  // JSON form; a sink that carries bytes as they are (the host's) takes them here instead.
  virtual void emit_terminal_output(const TerminalOutput& output);
};

}  // namespace halbor::core
