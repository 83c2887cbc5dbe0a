#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "core/command_error.h"

namespace halbor::core {

// The canonical folder (absolute, links resolved) for a project path from the page.
// Fails with "Project path is not a directory." when nothing is there or it is no folder,
// and "Failed to resolve project path: {}" when it cannot be made canonical.
[[nodiscard]] std::expected<std::filesystem::path, CommandError> resolve_project_path(
    std::string_view path);

// A path as text for answers; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace halbor::core
