#pragma once

#include <string_view>

#include "core/json.h"

namespace halbor::core {

// Delivers named events to every window. Implementations are thread-safe: output threads
// and commands call emit from any thread, never while holding a managed state's lock.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace halbor::core
