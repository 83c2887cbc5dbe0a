#include "workspace/git_project_file.h"

#include <vector>

#include "platform/file_system.h"
#include "platform/path_text.h"

namespace halbor::workspace {
namespace {

namespace fs = std::filesystem;

// One C-quoted name at the start of `rest` (git's quoting: \a \b \f \n \r \t \v \\ \" and
// three octal digits per byte), consumed from `rest`; none when it is not well formed.
std::optional<std::string> take_quoted(std::string_view& rest) {
  if (rest.empty() || rest.front() != '"') return std::nullopt;
  std::string name;
  std::size_t i = 1;
  while (i < rest.size()) {
    const char c = rest[i++];
    if (c == '"') {
      rest.remove_prefix(i);
      return name;
    }
    if (c != '\\') {
      name += c;
      continue;
    }
    if (i >= rest.size()) return std::nullopt;
    const char e = rest[i++];
    constexpr std::string_view kLetters = "abfnrtv\\\"";
    constexpr std::string_view kBytes = "\a\b\f\n\r\t\v\\\"";
    if (const std::size_t at = kLetters.find(e); at != std::string_view::npos) {
      name += kBytes[at];
      continue;
    }
    if (e < '0' || e > '3' || i + 2 > rest.size()) return std::nullopt;
    const char d1 = rest[i];
    const char d2 = rest[i + 1];
    if (d1 < '0' || d1 > '7' || d2 < '0' || d2 > '7') return std::nullopt;
    name += static_cast<char>(((e - '0') << 6) | ((d1 - '0') << 3) | (d2 - '0'));
    i += 2;
  }
  return std::nullopt;
}

fs::path joined(const fs::path& project, std::string_view name) {
  // Told by the text: the path type does not count a verbatim Windows path as absolute.
  if (platform::is_absolute_path_text(name)) return platform::path_from_text(name);
  // A verbatim project folder reads "/", "." and ".." literally; the join puts them right.
  return platform::path_from_text(platform::join_path_text(platform::path_string(project), name));
}

// Whether `path` names something, a dangling link included.
bool names_an_entry(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool is_link(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error)) && !error;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const auto& component : folder) {
    if (p == path.end() || *p != component) return false;
    ++p;
  }
  return true;
}

// For a path that does not exist: the nearest existing folder above it made canonical, with
// the missing names appended. A ".." among them could climb anywhere, so it fails. The folders
// above are cut from the path's own text, never rebuilt from its parts, which would lose the
// form of a verbatim Windows path.
std::expected<fs::path, platform::OsError> through_existing_folder(
    const fs::path& path, const platform::OsError& missing) {
  std::vector<fs::path> names;  // the missing ones, the last first
  for (fs::path above = path; above.has_relative_path();) {
    names.push_back(above.filename());
    above = above.parent_path();
    if (above.empty()) break;
    auto folder = platform::canonical_path(above);
    if (!folder) continue;
    if (!platform::is_directory(*folder)) break;
    fs::path result = *std::move(folder);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      if (*name == "..") return std::unexpected(missing);
      if (name->empty() || *name == ".") continue;
      result /= *name;
    }
    return result;
  }
  return std::unexpected(missing);
}

}  // namespace

std::optional<PorcelainPath> parse_porcelain_path(std::string_view path) {
  constexpr std::string_view kArrow = " -> ";
  std::string_view rest = path;
  std::optional<std::string> first = take_quoted(rest);
  if (!first) {
    const std::size_t arrow = path.find(kArrow);
    if (arrow == std::string_view::npos) return std::nullopt;
    first = std::string(path.substr(0, arrow));
    rest = path.substr(arrow);
  }
  if (rest.empty()) return PorcelainPath{std::nullopt, *std::move(first)};
  if (!rest.starts_with(kArrow)) return std::nullopt;
  rest.remove_prefix(kArrow.size());
  if (rest.starts_with('"')) {
    auto target = take_quoted(rest);
    if (!target || !rest.empty()) return std::nullopt;
    return PorcelainPath{std::move(first), *std::move(target)};
  }
  if (rest.empty()) return std::nullopt;
  return PorcelainPath{std::move(first), std::string(rest)};
}

std::optional<std::string> porcelain_path_target(std::string_view path) {
  auto parsed = parse_porcelain_path(path);
  if (!parsed) return std::nullopt;
  return std::move(parsed->to);
}

std::expected<std::string, core::CommandError> resolve_project_file(const fs::path& project,
                                                                    std::string_view file_path) {
  auto resolved = platform::canonical_path(joined(project, file_path));
  if (!resolved && resolved.error().kind() == platform::OsErrorKind::NotFound) {
    const fs::path path =
        joined(project, porcelain_path_target(file_path).value_or(std::string(file_path)));
    resolved = platform::canonical_path(path);
    if (!resolved && resolved.error().kind() == platform::OsErrorKind::NotFound) {
      resolved = through_existing_folder(path, resolved.error());
    }
  }
  if (!resolved) {
    return core::command_error("Failed to resolve project file: " + resolved.error().text());
  }
  if (!is_inside(*resolved, project)) {
    return core::command_error("The requested path is outside the opened project.");
  }
  // Written with "/" on every system, as git names paths.
  std::string relative;
  auto part = resolved->begin();
  for (auto p = project.begin(); p != project.end(); ++p) ++part;
  for (; part != resolved->end(); ++part) {
    if (!relative.empty()) relative.push_back('/');
    relative += platform::path_string(*part);
  }
  return relative;
}

namespace {

// `named` as git tracks it; `text` is what the caller gave for it, checked by
// resolve_project_file.
std::expected<std::string, core::CommandError> resolve_entry(const fs::path& project,
                                                             const fs::path& named,
                                                             std::string_view text) {
  auto target = resolve_project_file(project, text);
  if (!target || !is_link(named)) return target;
  auto folder = resolve_project_file(project, platform::path_string(named.parent_path()));
  if (!folder) return folder;
  return (folder->empty() ? "" : *folder + "/") + platform::path_string(named.filename());
}

}  // namespace

std::expected<ListedPath, core::CommandError> resolve_listed_path(const fs::path& project,
                                                                  std::string_view file_path) {
  const fs::path literal = joined(project, file_path);
  std::optional<PorcelainPath> listed;
  if (!names_an_entry(literal)) listed = parse_porcelain_path(file_path);
  if (!listed) {
    auto path = resolve_entry(project, literal, file_path);
    if (!path) return std::unexpected(path.error());
    return ListedPath{*std::move(path), std::nullopt};
  }
  auto path = resolve_entry(project, joined(project, listed->to), file_path);
  if (!path) return std::unexpected(path.error());
  ListedPath result{*std::move(path), std::nullopt};
  if (listed->from) {
    auto from = resolve_entry(project, joined(project, *listed->from), *listed->from);
    if (!from) return std::unexpected(from.error());
    result.renamed_from = *std::move(from);
  }
  return result;
}

}  // namespace halbor::workspace
