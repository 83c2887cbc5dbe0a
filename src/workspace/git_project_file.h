#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.h"

namespace halbor::workspace {

// The path to hand to git for `file_path` (absolute, or relative to `project`, which must be
// canonical): the file's canonical path below the project folder, "/"-separated, empty for
// the folder itself. A file that is gone (a deletion to stage or bring back) resolves through
// the nearest existing folder above it, with no ".." among the missing names. A path as
// `git status --porcelain` prints it also names its file: a C-quoted path is unquoted, and a
// rename's "old -> new" stands for the new path.
// Fails with "Failed to resolve project file: {}" and the system's text, or with "The
// requested path is outside the opened project." when the file is not inside the folder,
// compared component by component.
[[nodiscard]] std::expected<std::string, core::CommandError> resolve_project_file(
    const std::filesystem::path& project, std::string_view file_path);

// The file a path of `git status --porcelain` names when it is quoted or is a rename; none
// for any other text.
std::optional<std::string> porcelain_path_target(std::string_view path);

}  // namespace halbor::workspace
