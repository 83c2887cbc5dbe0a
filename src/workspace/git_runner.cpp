#include "workspace/git_runner.h"

#include <utility>

#include "core/text.h"
#include "core/tool_execution.h"

namespace halbor::workspace {
namespace {

constexpr const char* kGitNotAvailable = "Git is not available";

// Every way git or ssh could ask a person for something is closed: git's terminal prompt,
// and the askpass helpers (GIT_ASKPASS, core.askPass, SSH_ASKPASS), which would open a window
// and hold the command loop until someone answers it. An empty GIT_ASKPASS also shadows
// core.askPass and SSH_ASKPASS inside git. Credential helpers stay: they answer without
// asking anyone.
std::vector<std::pair<std::string, std::string>> non_interactive_environment() {
  return {
      {"GIT_TERMINAL_PROMPT", "0"},
      {"GIT_ASKPASS", ""},
      {"SSH_ASKPASS", ""},
      {"SSH_ASKPASS_REQUIRE", "never"},
  };
}

}  // namespace

std::expected<GitOutput, core::CommandError> start_git(
    const std::optional<std::filesystem::path>& folder, std::vector<std::string> args) {
  // Looked up here rather than by the spawn, whose PATH search would honour relative entries
  // against the project folder and so could start a `git` that a cloned repository carries.
  auto git = core::find_on_path("git");
  if (!git) return core::command_error(kGitNotAvailable);
  platform::SpawnOptions options;
  options.program = *std::move(git);
  options.args = std::move(args);
  options.cwd = folder;
  options.stdin_mode = platform::StdioMode::Null;
  options.env = non_interactive_environment();
  // Killed part way, git can leave its lock behind: it finishes even when the workbench ends.
  options.ends_with_workbench = false;
  auto captured = platform::run_captured(std::move(options));
  if (!captured) return core::command_error(kGitNotAvailable);
  return GitOutput{captured->status, core::decode_utf8_lossy(captured->stdout_bytes),
                   core::decode_utf8_lossy(captured->stderr_bytes)};
}

std::string git_output_text(const GitOutput& output) {
  return core::is_blank(output.stdout_text) ? output.stderr_text : output.stdout_text;
}

std::expected<std::string, core::CommandError> run_git(const std::filesystem::path& folder,
                                                       std::vector<std::string> args) {
  auto output = start_git(folder, std::move(args));
  if (!output) return std::unexpected(output.error());
  std::string text = git_output_text(*output);
  if (!output->status.success()) return core::command_error(std::string(core::trim(text)));
  return text;
}

}  // namespace halbor::workspace
