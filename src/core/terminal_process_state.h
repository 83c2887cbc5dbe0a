#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/guarded.h"

namespace halbor::core {

// One live integrated terminal. The terminals' room implements it; the state only needs to
// hold and release it. Destruction releases the input writer, the pseudo-terminal master and
// the shell process, in that order.
class TerminalSession {
 public:
  virtual ~TerminalSession() = default;
};

// The live terminals by the id the page chose, shared by every window.
struct TerminalProcessState {
  Guarded<std::unordered_map<std::string, std::unique_ptr<TerminalSession>>> sessions;
};

inline constexpr const char* kTerminalStateLockFailure = "Failed to access terminal state";

}  // namespace halbor::core
