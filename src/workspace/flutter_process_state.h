#pragma once

#include <optional>

#include "core/guarded.h"
#include "platform/process.h"

namespace halbor::workspace {

// The child of the current Flutter run with the pipes the workbench still holds: the input
// pipe stays for the key strokes; the output pipes go to the run's output threads.
struct FlutterChild {
  platform::Child process;
};

// At most one Flutter run for the whole process, shared by every window.
struct FlutterProcessState {
  core::Guarded<std::optional<FlutterChild>> child;
};

inline constexpr const char* kFlutterStateLockFailure = "Failed to access Flutter process state";

}  // namespace halbor::workspace
