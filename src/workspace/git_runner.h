#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/command_error.h"
#include "platform/process.h"

namespace halbor::workspace {

// What a finished `git` printed, decoded as UTF-8 (invalid sequences become U+FFFD).
struct GitOutput {
  platform::ExitStatus status;
  std::string stdout_text;
  std::string stderr_text;
};

// Runs `git` hidden and waits for it: its own session with no controlling terminal, an empty
// stdin, both output streams read whole, and credential prompts turned off, so a remote that
// asks for a password fails at once instead of waiting for a person. `folder` is its current
// folder (the workbench's own when none). Each argument reaches git as one argv element.
// Fails with "Git is not available" when git is not on PATH or cannot be started.
// Blocks the calling thread until git has ended.
[[nodiscard]] std::expected<GitOutput, core::CommandError> start_git(
    const std::optional<std::filesystem::path>& folder, std::vector<std::string> args);

// The text a git run reports: stdout, or stderr when stdout is blank. Untrimmed.
std::string git_output_text(const GitOutput& output);

// Runs git in `folder`. Exit 0 gives git_output_text unchanged; any other end gives it trimmed
// as the error. Fails with "Git is not available" as start_git does.
[[nodiscard]] std::expected<std::string, core::CommandError> run_git(
    const std::filesystem::path& folder, std::vector<std::string> args);

}  // namespace halbor::workspace
