#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/guarded.h"
#include "platform/unique_handle.h"

namespace halbor::workspace {

// The last line that either output thread of one run forwarded; shared by the run's two
// threads so that a line equal to the one just before it, from whichever stream, is dropped.
using LastOutputLine = core::Guarded<std::optional<std::string>>;

inline constexpr const char* kFlutterOutputEvent = "flutter-output";
// Emitted once when the run's tool ends by itself, after its last output line:
// {"code": exit code, or null when a signal ended it, "success": exit code 0}.
inline constexpr const char* kFlutterExitEvent = "flutter-exit";

// Thread body: reads one output stream of a Flutter run line by line and emits each line
// (without its line end) as a "flutter-output" event, skipping a line equal to the last one
// forwarded. Returns at end of stream, on a read failure, or at the first line that is not
// UTF-8; closes the pipe on return. Never takes a managed state's lock, never emits while
// holding `last`, never throws.
void forward_flutter_output(core::AppHandle app, std::shared_ptr<LastOutputLine> last,
                            platform::UniqueHandle pipe) noexcept;

}  // namespace halbor::workspace
