#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "platform/os_error.h"

namespace halbor::platform {

// Runs `work` on a new thread whose stack reservation is `stack_bytes` and whose name is
// `name` (cut to what the system keeps), and waits for it to finish. Fails, without running
// `work`, when the thread cannot be created.
[[nodiscard]] std::expected<void, OsError> run_on_thread_with_stack(const std::string& name,
                                                                    std::size_t stack_bytes,
                                                                    std::function<void()> work);

// Names the calling thread `name` (cut to what the system keeps), as debuggers and the
// process listing show it. A name the system refuses leaves the thread as it was.
void name_this_thread(const std::string& name);

}  // namespace halbor::platform
