#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/guarded.h"
#include "platform/process.h"

namespace halbor::workspace {

// The child of the current Flutter run with the pipes the workbench still holds: the input
// pipe stays for the key strokes; the output pipes go to the run's output threads.
struct FlutterChild {
  platform::Child process;
  std::uint64_t run = 0;  // tells this run from a later one
};

using FlutterChildSlot = core::Guarded<std::optional<FlutterChild>>;

// At most one Flutter run for the whole process, shared by every window. The slot is shared
// with the run's exit watcher, which may outlive the state by one poll.
struct FlutterProcessState {
  std::shared_ptr<FlutterChildSlot> child = std::make_shared<FlutterChildSlot>();
};

inline constexpr const char* kFlutterStateLockFailure = "Failed to access Flutter process state";

}  // namespace halbor::workspace
