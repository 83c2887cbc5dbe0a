#pragma once

#include <expected>
#include <filesystem>

#include "platform/os_error.h"

namespace halbor::platform {

// Tests follow links. A failed test (missing, no access) is false, never an error.
bool exists(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);  // exists and is not a folder
bool is_directory(const std::filesystem::path& path);

// The absolute path with every link resolved (realpath).
[[nodiscard]] std::expected<std::filesystem::path, OsError> canonical_path(
    const std::filesystem::path& path);

}  // namespace halbor::platform
