#include "workspace/git_status.h"

#include "core/json.h"
#include "core/project_path.h"
#include "core/text.h"
#include "workspace/git_runner.h"

namespace halbor::workspace {
namespace {

bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

std::optional<GitChange> parse_porcelain_line(std::string_view line) {
  if (line.size() < 4 || !starts_character(line[2]) || !starts_character(line[3])) {
    return std::nullopt;
  }
  return GitChange{
      std::string(core::trim(line.substr(3))), std::string(core::trim(line.substr(0, 2))),
      std::string(core::trim(line.substr(0, 1))), std::string(core::trim(line.substr(1, 1)))};
}

std::vector<GitChange> parse_porcelain(std::string_view text) {
  std::vector<GitChange> changes;
  for (std::string_view line : core::split_lines(text)) {
    if (auto change = parse_porcelain_line(line)) changes.push_back(*std::move(change));
  }
  return changes;
}

}  // namespace halbor::workspace

namespace halbor::workspace {

using core::CommandResult;

CommandResult git_status(const std::string& project_path) {
  auto folder = core::resolve_project_path(project_path);
  if (!folder) return std::unexpected(folder.error());

  // Only the exit code says whether this is a working tree; what it prints is not read.
  auto inside = workspace::start_git(*folder, {"rev-parse", "--is-inside-work-tree"});
  if (!inside) return std::unexpected(inside.error());
  if (!inside->status.success()) {
    return core::Json{{"available", true},
                      {"is_repo", false},
                      {"branch", nullptr},
                      {"changes", core::Json::array()},
                      {"message", "Not a Git repository"}};
  }

  core::Json branch = nullptr;
  if (auto name = workspace::run_git(*folder, {"branch", "--show-current"})) {
    branch = std::string(core::trim(*name));
  }

  // The porcelain lines, but with paths relative to the project folder and only the changes
  // inside it, so that each listed path is one the file commands take as it stands. The short
  // format is the porcelain one with the user's colour, relative-path and branch settings
  // applied; these are fixed here.
  auto porcelain = workspace::run_git(
      *folder, {"--literal-pathspecs", "-c", "color.status=false", "-c",
                "status.relativePaths=true", "status", "--short", "--no-branch", "--", "."});
  if (!porcelain) return std::unexpected(porcelain.error());
  core::Json changes = core::Json::array();
  for (auto& change : workspace::parse_porcelain(*porcelain)) {
    changes.push_back(core::Json{{"path", std::move(change.path)},
                                 {"status", std::move(change.status)},
                                 {"index", std::move(change.index)},
                                 {"worktree", std::move(change.worktree)}});
  }
  return core::Json{{"available", true},
                    {"is_repo", true},
                    {"branch", std::move(branch)},
                    {"changes", std::move(changes)},
                    {"message", nullptr}};
}

}  // namespace halbor::workspace
