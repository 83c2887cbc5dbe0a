#include "workspace/git_status.h"

#include "core/json.h"
#include "core/project_path.h"
#include "core/text.h"
#include "workspace/git_runner.h"

namespace halbor::workspace {

std::vector<PorcelainEntry> parse_porcelain_z(std::string_view text) {
  std::vector<PorcelainEntry> entries;
  const auto next = [&text]() -> std::optional<std::string_view> {
    if (text.empty()) return std::nullopt;
    const std::size_t end = text.find('\0');
    const std::string_view record = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return record;
  };
  while (auto record = next()) {
    if (record->size() < 4 || (*record)[2] != ' ') continue;
    PorcelainEntry entry{(*record)[0], (*record)[1], std::string(record->substr(3)), std::nullopt};
    // A rename or copy is followed by a record of its source alone.
    const auto moved = [](char letter) { return letter == 'R' || letter == 'C'; };
    if (moved(entry.index) || moved(entry.worktree)) {
      auto source = next();
      if (!source) break;
      entry.renamed_from = std::string(*source);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string relative_to_prefix(std::string_view path, std::string_view prefix) {
  std::size_t common = 0;
  // The longest run of whole folders that both begin with.
  for (std::size_t i = 0; i < prefix.size() && i < path.size() && prefix[i] == path[i]; ++i) {
    if (prefix[i] == '/') common = i + 1;
  }
  std::string relative;
  for (std::size_t i = common; i < prefix.size(); ++i) {
    if (prefix[i] == '/') relative += "../";
  }
  relative += path.substr(common);
  return relative.empty() ? "./" : relative;
}

namespace {

constexpr std::string_view kDubiousOwnership = "detected dubious ownership";

std::string status_text(const PorcelainEntry& entry) {
  return std::string(core::trim(std::string{entry.index, entry.worktree}));
}

std::string column(char letter) { return letter == ' ' ? std::string() : std::string(1, letter); }

}  // namespace

std::expected<WorkTreePlace, core::CommandError> locate_in_work_tree(
    const std::filesystem::path& folder) {
  // Git's own words, so that its refusal of a repository another user owns can be told from
  // a folder that is no repository.
  auto probe = workspace::start_git(folder, {"rev-parse", "--is-inside-work-tree", "--show-prefix"},
                                    GitUse::Look, {{"LC_ALL", "C"}});
  if (!probe) return std::unexpected(probe.error());
  if (!probe->status.success()) {
    if (probe->stderr_text.find(kDubiousOwnership) != std::string::npos) {
      return core::command_error(
          "Git refuses to work in this repository because it belongs to another user.\n" +
          std::string(core::trim(probe->stderr_text)));
    }
    return WorkTreePlace{};
  }
  // "true" or "false" on a line of its own, then the prefix on the next.
  std::string_view printed = probe->stdout_text;
  const std::size_t first = printed.find('\n');
  printed = first == std::string_view::npos ? std::string_view{} : printed.substr(first + 1);
  if (printed.ends_with('\n')) printed.remove_suffix(1);
  return WorkTreePlace{true, std::string(printed)};
}

}  // namespace halbor::workspace

namespace halbor::workspace {

using core::CommandResult;

CommandResult git_status(const std::string& project_path) {
  auto folder = core::resolve_project_path(project_path);
  if (!folder) return std::unexpected(folder.error());

  auto place = locate_in_work_tree(*folder);
  if (!place) return std::unexpected(place.error());
  if (!place->inside) {
    return core::Json{{"available", true},
                      {"is_repo", false},
                      {"branch", nullptr},
                      {"changes", core::Json::array()},
                      {"message", "Not a Git repository"}};
  }

  core::Json branch = nullptr;
  if (auto name = workspace::run_git(*folder, {"branch", "--show-current"}, GitUse::Look)) {
    branch = std::string(core::trim(*name));
  }

  // Only the changes inside the project folder, read in the porcelain format: unquoted names
  // and the same letters whatever the user's settings (a submodule with new content is " M").
  // Each path is shown relative to the project folder as it really is named, which is also
  // the name the file commands take.
  auto porcelain = workspace::start_git(
      *folder, {"--literal-pathspecs", "status", "--porcelain", "-z", "--", "."}, GitUse::Look);
  if (!porcelain) return std::unexpected(porcelain.error());
  if (!porcelain->status.success()) {
    return core::command_error(std::string(core::trim(git_output_text(*porcelain))));
  }
  core::Json changes = core::Json::array();
  for (const auto& entry : workspace::parse_porcelain_z(porcelain->stdout_text)) {
    std::string path = relative_to_prefix(entry.path, place->prefix);
    if (entry.renamed_from) {
      path = relative_to_prefix(*entry.renamed_from, place->prefix) + " -> " + path;
    }
    changes.push_back(core::Json{{"path", std::move(path)},
                                 {"status", status_text(entry)},
                                 {"index", column(entry.index)},
                                 {"worktree", column(entry.worktree)}});
  }
  return core::Json{{"available", true},
                    {"is_repo", true},
                    {"branch", std::move(branch)},
                    {"changes", std::move(changes)},
                    {"message", nullptr}};
}

}  // namespace halbor::workspace
