#pragma once

#include <cstddef>
#include <expected>
#include <span>

#include "platform/os_error.h"

namespace halbor::platform {

// Fills `out` from the system's random source (the kernel's CSPRNG). Fails only when the
// source cannot be read; never returns predictable bytes instead.
[[nodiscard]] std::expected<void, OsError> fill_random(std::span<std::byte> out);

}  // namespace halbor::platform
