#include "workspace/git_runner.h"

#include <utility>

#include <fmt/format.h>

#include "core/text.h"
#include "core/tool_execution.h"
#include "platform/environment.h"

namespace halbor::workspace {
namespace {

constexpr const char* kGitNotAvailable = "Git is not available";

std::chrono::milliseconds stall_limit = std::chrono::seconds(30);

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

// Settings given on the command line outrank the repository's own configuration, and git
// hands them on to the git processes it starts (for submodules too).
std::vector<std::string> use_settings(GitUse use) {
  std::vector<std::string> settings = {"-c", "core.fsmonitor=false"};
  if (use == GitUse::Look) {
    settings.insert(settings.end(), {"-c", "core.hooksPath=/dev/null"});
  }
  return settings;
}

// ssh in batch mode, so that it fails instead of asking for anything, unless the user has
// chosen an ssh command of their own (which then keeps its own options).
bool wants_batch_ssh(const std::optional<std::filesystem::path>& folder,
                     const std::filesystem::path& git) {
  if (platform::get_env("GIT_SSH_COMMAND") || platform::get_env("GIT_SSH")) return false;
  platform::SpawnOptions options;
  options.program = git;
  options.args = use_settings(GitUse::Look);
  options.args.insert(options.args.end(), {"config", "--get", "core.sshCommand"});
  options.cwd = folder;
  options.env = non_interactive_environment();
  options.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  auto configured = platform::run_captured(std::move(options));
  return configured && configured->status.code == 1;
}

// Each line as a terminal would leave it: what git redrew in place after a carriage return
// replaces what came before it on that line.
std::string without_redrawn_progress(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const bool ended = end != std::string_view::npos;
    const bool crlf = line.ends_with('\r');
    if (crlf) line.remove_suffix(1);
    if (const std::size_t redraw = line.rfind('\r'); redraw != std::string_view::npos) {
      line.remove_prefix(redraw + 1);
    }
    result += line;
    if (crlf && ended) result += '\r';
    if (ended) result += '\n';
  }
  return result;
}

}  // namespace

std::chrono::milliseconds git_stall_limit() { return stall_limit; }
void set_git_stall_limit(std::chrono::milliseconds limit) { stall_limit = limit; }

std::expected<GitOutput, core::CommandError> start_git(
    const std::optional<std::filesystem::path>& folder, std::vector<std::string> args, GitUse use,
    std::vector<std::pair<std::string, std::string>> env) {
  // Looked up here rather than by the spawn, whose PATH search would honour relative entries
  // against the project folder and so could start a `git` that a cloned repository carries.
  auto git = core::find_on_path("git");
  if (!git) return core::command_error(kGitNotAvailable);
  platform::SpawnOptions options;
  options.args = use_settings(use);
  options.args.insert(options.args.end(), std::make_move_iterator(args.begin()),
                      std::make_move_iterator(args.end()));
  options.cwd = folder;
  options.stdin_mode = platform::StdioMode::Null;
  options.env = non_interactive_environment();
  // Killed part way, git can leave its lock behind: it finishes even when the workbench ends.
  options.ends_with_workbench = false;
  if (use == GitUse::Look) options.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  options.env.insert(options.env.end(), std::make_move_iterator(env.begin()),
                     std::make_move_iterator(env.end()));
  std::optional<std::chrono::milliseconds> idle_limit;
  if (use == GitUse::Network) {
    idle_limit = stall_limit;
    if (wants_batch_ssh(folder, *git)) {
      options.env.emplace_back("GIT_SSH_COMMAND", "ssh -o BatchMode=yes");
    }
  }
  options.program = *std::move(git);
  auto captured = platform::run_captured(std::move(options), idle_limit);
  if (!captured) return core::command_error(kGitNotAvailable);
  return GitOutput{captured->status, core::decode_utf8_lossy(captured->stdout_bytes),
                   core::decode_utf8_lossy(captured->stderr_bytes), captured->stopped_idle};
}

std::string git_output_text(const GitOutput& output) {
  return core::is_blank(output.stdout_text) ? without_redrawn_progress(output.stderr_text)
                                            : output.stdout_text;
}

core::CommandError stalled_error(const GitOutput& output) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stall_limit).count();
  std::string text = fmt::format("Git made no progress for {} seconds and was stopped.", seconds);
  const std::string printed(core::trim(git_output_text(output)));
  if (!printed.empty()) text += "\n" + printed;
  return core::CommandError{std::move(text)};
}

std::expected<std::string, core::CommandError> run_git(const std::filesystem::path& folder,
                                                       std::vector<std::string> args, GitUse use) {
  auto output = start_git(folder, std::move(args), use);
  if (!output) return std::unexpected(output.error());
  if (output->stalled) return std::unexpected(stalled_error(*output));
  std::string text = git_output_text(*output);
  if (!output->status.success()) return core::command_error(std::string(core::trim(text)));
  return text;
}

}  // namespace halbor::workspace
