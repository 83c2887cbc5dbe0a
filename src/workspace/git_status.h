#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.h"

namespace halbor::workspace {

// One entry of `git status --porcelain -z`: paths as git gives them, relative to the top of
// the repository, unquoted.
struct PorcelainEntry {
  char index = ' ';     // the first status letter (what is staged)
  char worktree = ' ';  // the second (what is not)
  std::string path;
  std::optional<std::string> renamed_from;  // a rename's or copy's source
  bool operator==(const PorcelainEntry&) const = default;
};

// The entries of a whole `status --porcelain -z` text in git's order; a record that is not
// "XY path" is skipped.
std::vector<PorcelainEntry> parse_porcelain_z(std::string_view text);

// `path` (relative to the top of the repository) made relative to the folder `prefix` (as
// `git rev-parse --show-prefix` prints it: empty or ending in "/"), with "../" for each
// folder to climb; "./" for the folder itself.
std::string relative_to_prefix(std::string_view path, std::string_view prefix);

// Where a folder lies for git: inside a working tree or not, and its folder below the top of
// the repository ("app/", empty at the top) as `git rev-parse --show-prefix` prints it.
struct WorkTreePlace {
  bool inside = false;
  std::string prefix;
};

// Fails with "Git is not available", or, for a repository git refuses because another user
// owns it, with a text that says so and git's own advice.
[[nodiscard]] std::expected<WorkTreePlace, core::CommandError> locate_in_work_tree(
    const std::filesystem::path& folder);

// The repository state of the project folder as the git_status command answers it.
core::CommandResult git_status(const std::string& project_path);

}  // namespace halbor::workspace
