// The Git commands that act on the opened project: one file, a commit, or the whole repository.

#include "workspace/git_commands.h"

#include <fmt/format.h>

#include "core/project_path.h"
#include "core/text.h"
#include "workspace/git_project_file.h"
#include "workspace/git_runner.h"
#include "workspace/git_status.h"

namespace halbor::workspace {

using core::CommandResult;
namespace {

namespace fs = std::filesystem;

using GitText = std::expected<std::string, core::CommandError>;

// Runs git on project paths. They come after "--", so a name beginning with "-" can never be
// read as an option, and they are literal, so a name such as "*.txt" means that file alone.
GitText run_on_paths(const fs::path& folder, std::vector<std::string> args,
                     const std::vector<std::string>& paths, GitUse use = GitUse::Act) {
  args.insert(args.begin(), "--literal-pathspecs");
  args.push_back("--");
  for (const auto& path : paths) args.push_back(path.empty() ? "." : path);
  return workspace::run_git(folder, std::move(args), use);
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
  auto known = run_on_paths(folder, {"ls-files"}, {file.path}, GitUse::Look);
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

CommandResult run_in_project(const std::string& project_path, std::vector<std::string> args,
                             GitUse use) {
  auto folder = core::resolve_project_path(project_path);
  if (!folder) return std::unexpected(folder.error());
  auto output = workspace::run_git(*folder, std::move(args), use);
  if (!output) return std::unexpected(output.error());
  return core::Json(*std::move(output));
}

// A commit holds the whole index, but the status lists only the project folder's changes.
// So that a commit never holds a change that was not shown, one made from a subfolder of the
// repository is refused while anything outside the folder is staged; the refusal names those
// paths (as the status would, relative to the folder). Nothing is unstaged on the user's
// behalf, and the commit itself stays git's own, hooks and all.
std::expected<void, core::CommandError> nothing_staged_outside(const fs::path& folder) {
  auto place = workspace::locate_in_work_tree(folder);
  if (!place) return std::unexpected(place.error());
  if (!place->inside || place->prefix.empty()) return {};
  auto staged = workspace::run_git(
      folder, {"diff", "--cached", "--name-only", "-z", "--no-renames", "--no-ext-diff"},
      GitUse::Look);
  if (!staged) return std::unexpected(staged.error());
  std::vector<std::string> outside;
  std::string_view rest = *staged;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view path = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!path.empty() && !path.starts_with(place->prefix)) {
      outside.push_back(workspace::relative_to_prefix(path, place->prefix));
    }
  }
  if (outside.empty()) return {};
  constexpr std::size_t kNamed = 10;
  std::string names;
  for (std::size_t i = 0; i < outside.size() && i < kNamed; ++i) {
    names += (i == 0 ? "" : ", ") + outside[i];
  }
  if (outside.size() > kNamed) names += fmt::format(" and {} more", outside.size() - kNamed);
  return core::command_error(fmt::format(
      "Changes are staged outside the project folder and would go into this commit: {}. "
      "Unstage them first, or commit from the repository's top folder.",
      names));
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
  auto folder = core::resolve_project_path(project_path);
  if (!folder) return std::unexpected(folder.error());
  if (auto checked = nothing_staged_outside(*folder); !checked) {
    return std::unexpected(checked.error());
  }
  auto output = workspace::run_git(*folder, {"commit", "-m", std::string(trimmed)}, GitUse::Act);
  if (!output) return std::unexpected(output.error());
  return core::Json(*std::move(output));
}

// Progress is asked for so that a transfer that moves is told from one that stalls.
CommandResult git_pull(const std::string& project_path) {
  return run_in_project(project_path, {"pull", "--progress"}, GitUse::Network);
}

CommandResult git_push(const std::string& project_path) {
  return run_in_project(project_path, {"push", "--progress"}, GitUse::Network);
}

// A repository that git refuses for its owner is not made anew over the one that is there.
CommandResult git_init(const std::string& project_path) {
  auto folder = core::resolve_project_path(project_path);
  if (!folder) return std::unexpected(folder.error());
  if (auto place = workspace::locate_in_work_tree(*folder); !place) {
    return std::unexpected(place.error());
  }
  auto output = workspace::run_git(*folder, {"init"}, GitUse::Act);
  if (!output) return std::unexpected(output.error());
  return core::Json(*std::move(output));
}

}  // namespace halbor::workspace
