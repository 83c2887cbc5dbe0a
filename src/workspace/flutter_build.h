#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.h"

namespace halbor::workspace {

// The tool argument for a build mode word ("debug" gives "--debug"); none for any other word.
// Words are compared exactly.
std::optional<std::string_view> build_mode_argument(std::string_view mode);

// Where a build of `target` in `mode` leaves its artifact, relative to the project folder;
// none for a target that is not built here. `mode` is one of the accepted mode words.
std::optional<std::filesystem::path> locate_build_artifact(std::string_view target,
                                                           std::string_view mode);

// Builds the project for `target` in `mode`; answers the tool's output and the artifact.
core::CommandResult flutter_build(const std::string& project_path, const std::string& target,
                                  const std::string& mode);

}  // namespace halbor::workspace
