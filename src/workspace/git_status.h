#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.h"

namespace halbor::workspace {

// One line of `git status --porcelain`.
struct GitChange {
  std::string path;      // as git prints it, maybe quoted or "a -> b"
  std::string status;    // the two status letters, trimmed ("M", "??", "MM")
  std::string index;     // the first letter alone (what is staged), empty for a blank
  std::string worktree;  // the second letter alone (what is not), empty for a blank
  bool operator==(const GitChange&) const = default;
};

// A line of at least 4 bytes whose bytes 2 and 3 start characters: bytes 0-1 trimmed as the
// status and each as its column, byte 3 on trimmed as the path. None for any other line.
std::optional<GitChange> parse_porcelain_line(std::string_view line);

// The changes of a whole porcelain text, in git's order (lines split at "\n", "\r\n" too).
std::vector<GitChange> parse_porcelain(std::string_view text);

// The repository state of the project folder as the git_status command answers it.
core::CommandResult git_status(const std::string& project_path);

}  // namespace halbor::workspace
