#pragma once

#include <memory>

#include "core/event_sink.h"
#include "core/managed_states.h"

namespace halbor::core {

// What a call reaches through its web view: events to every window and the managed states.
// Copies are cheap; a command keeps one for the events it emits later from its threads.
struct AppHandle {
  std::shared_ptr<EventSink> events;
  ManagedStates* states = nullptr;

  void emit(std::string_view event, const Json& payload) const {
    if (events) events->emit(event, payload);
  }
  void emit_terminal_output(const TerminalOutput& output) const {
    if (events) events->emit_terminal_output(output);
  }
};

}  // namespace halbor::core
