// The Git commands that act on the opened project: one file, a commit, or the whole repository.

#include "core/command_handlers.h"
#include "core/project_path.h"
#include "core/text.h"
#include "workspace/git_project_file.h"
#include "workspace/git_runner.h"

namespace halbor::commands {
namespace {

// Runs git on one file of the project; `args` come before "--" and the file's path, so a
// name beginning with "-" can never be read as an option.
CommandResult run_on_file(const std::string& project_path, const std::string& file_path,
                          std::vector<std::string> args, const char* confirmation) {
  auto folder = core::resolve_project_path(project_path);
  if (!folder) return std::unexpected(folder.error());
  auto relative = workspace::resolve_project_file(*folder, file_path);
  if (!relative) return std::unexpected(relative.error());
  args.push_back("--");
  args.push_back(*std::move(relative));
  auto output = workspace::run_git(*folder, std::move(args));
  if (!output) return std::unexpected(output.error());
  return core::Json(confirmation);
}

CommandResult run_in_project(const std::string& project_path, std::vector<std::string> args) {
  auto folder = core::resolve_project_path(project_path);
  if (!folder) return std::unexpected(folder.error());
  auto output = workspace::run_git(*folder, std::move(args));
  if (!output) return std::unexpected(output.error());
  return core::Json(*std::move(output));
}

}  // namespace

CommandResult git_stage(const std::string& project_path, const std::string& file_path) {
  return run_on_file(project_path, file_path, {"add"}, "File staged");
}

CommandResult git_unstage(const std::string& project_path, const std::string& file_path) {
  return run_on_file(project_path, file_path, {"restore", "--staged"}, "File unstaged");
}

CommandResult git_discard(const std::string& project_path, const std::string& file_path) {
  return run_on_file(project_path, file_path, {"restore"}, "Changes discarded");
}

CommandResult git_commit(const std::string& project_path, const std::string& message) {
  const std::string_view trimmed = core::trim(message);
  if (trimmed.empty()) return core::command_error("Commit message cannot be empty.");
  return run_in_project(project_path, {"commit", "-m", std::string(trimmed)});
}

CommandResult git_pull(const std::string& project_path) {
  return run_in_project(project_path, {"pull"});
}

CommandResult git_push(const std::string& project_path) {
  return run_in_project(project_path, {"push"});
}

CommandResult git_init(const std::string& project_path) {
  return run_in_project(project_path, {"init"});
}

}  // namespace halbor::commands
