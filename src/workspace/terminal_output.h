#pragma once

#include <cstddef>
#include <string>

#include "core/app_handle.h"
#include "platform/pty.h"

namespace halbor::workspace {

// The most a terminal-output event carries: one read of the terminal.
inline constexpr std::size_t kTerminalReadSize = 8192;

// The body of a terminal's output thread: each read of up to kTerminalReadSize bytes becomes
// one `terminal-output` event; the end of the stream or a failed read gives one
// `terminal-exit`, and the thread ends. It touches no managed state and holds no lock while
// it emits; a failure to emit is ignored.
void forward_terminal_output(core::AppHandle app, std::string terminal_id,
                             platform::PtyReader reader);

}  // namespace halbor::workspace
