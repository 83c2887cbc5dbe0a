#pragma once

#include <memory>

#include "core/event_sink.h"
#include "core/flutter_process_state.h"
#include "core/terminal_process_state.h"

namespace halbor::core {

// The two process-wide managed states, created before the first call and alive until the
// process ends.
struct ManagedStates {
  FlutterProcessState flutter;
  TerminalProcessState terminals;
};

// What a call reaches through its web view: events to every window and the managed states.
// Copies are cheap; a command keeps one for the events it emits later from its threads.
struct AppHandle {
  std::shared_ptr<EventSink> events;
  ManagedStates* states = nullptr;

  void emit(std::string_view event, const Json& payload) const {
    if (events) events->emit(event, payload);
  }
};

}  // namespace halbor::core
