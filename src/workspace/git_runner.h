#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/command_error.h"
#include "platform/process.h"

namespace halbor::workspace {

// What a git run may do besides its work. No run ever starts the repository's fsmonitor
// command: it is only a speed-up, and a repository's own configuration must not make merely
// looking at it run a program.
enum class GitUse {
  // Reads, and what the page runs on its own: no hooks, and no optional locks (status does
  // not write the refreshed index back).
  Look,
  // What the user asked for: git's own behaviour, hooks included.
  Act,
  // An explicit run that talks to a remote: as Act, with git reporting its progress, and
  // stopped with an error when it reports none for the stall limit.
  Network,
};

// What a finished `git` printed, decoded as UTF-8 (invalid sequences become U+FFFD).
struct GitOutput {
  platform::ExitStatus status;
  std::string stdout_text;
  std::string stderr_text;
  bool stalled = false;  // stopped for making no progress (GitUse::Network)
};

// Runs `git` hidden and waits for it: its own session with no controlling terminal, an empty
// stdin, both output streams read whole, and credential prompts turned off, so a remote that
// asks for a password fails at once instead of waiting for a person. `folder` is its current
// folder (the workbench's own when none). Each argument reaches git as one argv element.
// Fails with "Git is not available" when git is not on PATH or cannot be started.
// `env` sets further variables for this run. Blocks the calling thread until git has ended.
[[nodiscard]] std::expected<GitOutput, core::CommandError> start_git(
    const std::optional<std::filesystem::path>& folder, std::vector<std::string> args, GitUse use,
    std::vector<std::pair<std::string, std::string>> env = {});

// The text a git run reports: stdout, or stderr when stdout is blank. Untrimmed. Progress
// that git redrew in place (up to a carriage return) is left out, as a terminal would show it.
std::string git_output_text(const GitOutput& output);

// Runs git in `folder`. Exit 0 gives git_output_text unchanged; any other end gives it trimmed
// as the error, and a stalled run "Git made no progress for {} seconds and was stopped."
// followed by what git printed. Fails with "Git is not available" as start_git does.
[[nodiscard]] std::expected<std::string, core::CommandError> run_git(
    const std::filesystem::path& folder, std::vector<std::string> args, GitUse use);

// The error for a run that start_git stopped as stalled, with what it printed until then.
core::CommandError stalled_error(const GitOutput& output);

// How long a network run may go without progress: 30 seconds. Settable so that tests of a
// silent remote need not wait that long.
std::chrono::milliseconds git_stall_limit();
void set_git_stall_limit(std::chrono::milliseconds limit);

}  // namespace halbor::workspace
