#pragma once

#include <expected>
#include <string>

#include "platform/os_error.h"

namespace halbor::platform {

// Hands `target` (a file path or a URL) to the desktop's default application through
// xdg-open, as one argument, started hidden and not waited for. Fails only when the opener
// cannot be started.
[[nodiscard]] std::expected<void, OsError> open_with_default_application(const std::string& target);

}  // namespace halbor::platform
