// The Git commands that act on the opened project: one file, a commit, or the whole repository.

#include "workspace/git_commands.h"

#include "core/project_path.h"
#include "core/text.h"
#include "workspace/git_project_file.h"
#include "workspace/git_runner.h"

namespace halbor::workspace {

using core::CommandResult;
namespace {

namespace fs = std::filesystem;

using GitText = std::expected<std::string, core::CommandError>;

// Runs git on project paths. They come after "--", so a name beginning with "-" can never be
// read as an option, and they are literal, so a name such as "*.txt" means that file alone.
GitText run_on_paths(const fs::path& folder, std::vector<std::string> args,
                     const std::vector<std::string>& paths) {
  args.insert(args.begin(), "--literal-pathspecs");
  args.push_back("--");
  for (const auto& path : paths) args.push_back(path.empty() ? "." : path);
  return workspace::run_git(folder, std::move(args));
}

GitText stage(const fs::path& folder, const workspace::ListedPath& file) {
  return run_on_paths(folder, {"add"}, {file.path});
}

// Both names of a rename, so nothing of it stays staged. Reset rather than restore: it also
// works before the first commit, and leaves an untracked file as it is instead of failing.
GitText unstage(const fs::path& folder, const workspace::ListedPath& file) {
  std::vector<std::string> paths;
  if (file.renamed_from) paths.push_back(*file.renamed_from);
  paths.push_back(file.path);
  return run_on_paths(folder, {"reset", "-q"}, paths);
}

// A tracked file is restored from the index. An untracked one has nothing to restore from,
// so discarding it removes it; git clean keeps to the path and leaves ignored files and nested
// repositories alone, in which case restore tells why nothing was done.
GitText discard(const fs::path& folder, const workspace::ListedPath& file) {
  if (file.path.empty()) {
    return core::command_error("The project folder itself cannot be discarded.");
  }
  auto known = run_on_paths(folder, {"ls-files"}, {file.path});
  if (!known) return known;
  if (core::is_blank(*known)) {
    auto removed = run_on_paths(folder, {"clean", "-f", "-d"}, {file.path});
    if (!removed || !core::is_blank(*removed)) return removed;
  }
  return run_on_paths(folder, {"restore"}, {file.path});
}

CommandResult run_on_file(const std::string& project_path, const std::string& file_path,
                          GitText (*action)(const fs::path&, const workspace::ListedPath&),
                          const char* confirmation) {
  auto folder = core::resolve_project_path(project_path);
  if (!folder) return std::unexpected(folder.error());
  auto file = workspace::resolve_listed_path(*folder, file_path);
  if (!file) return std::unexpected(file.error());
  auto output = action(*folder, *file);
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
  return run_on_file(project_path, file_path, stage, "File staged");
}

CommandResult git_unstage(const std::string& project_path, const std::string& file_path) {
  return run_on_file(project_path, file_path, unstage, "File unstaged");
}

CommandResult git_discard(const std::string& project_path, const std::string& file_path) {
  return run_on_file(project_path, file_path, discard, "Changes discarded");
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

}  // namespace halbor::workspace
