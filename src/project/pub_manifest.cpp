#include "project/pub_manifest.h"

#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/project_path.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "project/project_file.h"
#include "project/pub_lock.h"

namespace halbor::project {
namespace {

using std::filesystem::path;

bool resolves_through_workspace(const YamlFile& pubspec) {
  if (!pubspec.document) return false;
  const core::YamlValue* resolution = lookup_through_tags(*pubspec.document, "resolution");
  return resolution != nullptr && resolution->is_string() &&
         *resolution->as_string() == "workspace";
}

// The same folder, compared with links resolved where they can be.
path comparable(const path& folder) {
  if (auto real = platform::canonical_path(folder)) return *real;
  return folder.lexically_normal();
}

// One path segment against a glob segment: `*` any run of characters, `?` one character.
bool matches_segment(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool has_glob(std::string_view entry) { return entry.find_first_of("*?") != std::string::npos; }

// The path's segments without the empty one a trailing slash leaves.
std::vector<std::string> segments_of(const path& relative) {
  std::vector<std::string> segments;
  for (const path& segment : relative) {
    if (!segment.empty() && segment != ".") segments.push_back(platform::path_string(segment));
  }
  return segments;
}

// The names of `member` below `root_folder`, compared name by name; none when it is not
// below. Not lexically_relative, which finds no common root in two verbatim Windows paths.
std::optional<std::vector<std::string>> names_below(const path& root_folder, const path& member) {
  auto m = member.begin();
  for (auto r = root_folder.begin(); r != root_folder.end() && !r->empty(); ++r, ++m) {
    if (m == member.end() || *m != *r) return std::nullopt;
  }
  std::vector<std::string> names;
  for (; m != member.end(); ++m) {
    if (!m->empty() && *m != ".") names.push_back(platform::path_string(*m));
  }
  return names;
}

// Segment by segment, `**` standing for any number of folders (pub expands the glob across
// folders, so "packages/**" names packages/x and packages/x/example alike).
bool matches_segments(std::span<const std::string> pattern, std::span<const std::string> name) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() == "**") {
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (matches_segments(pattern.subspan(1), name.subspan(skip))) return true;
    }
    return false;
  }
  return !name.empty() && matches_segment(pattern.front(), name.front()) &&
         matches_segments(pattern.subspan(1), name.subspan(1));
}

// The folder a `workspace:` entry names below the root. The entry is written with slashes;
// joined as the system joins text, so a verbatim root (read literally) gets it in its form.
path member_folder(const path& root_folder, const std::string& entry) {
  return platform::path_from_text(
      platform::join_path_text(platform::path_string(root_folder), entry));
}

// Whether a `workspace:` entry names the member: a folder path, or a glob such as
// "packages/*" that matches the member's path below the root.
bool entry_names(const std::string& entry, const path& root_folder, const path& member) {
  if (!has_glob(entry)) return comparable(member_folder(root_folder, entry)) == member;
  const auto names = names_below(root_folder, member);
  return names &&
         matches_segments(segments_of(platform::path_from_text(entry).lexically_normal()), *names);
}

bool lists_member(const YamlFile& root, const path& root_folder, const path& member) {
  if (!root.document) return false;
  const core::YamlValue* workspace = lookup_through_tags(*root.document, "workspace");
  if (workspace == nullptr || !workspace->is_sequence()) return false;
  for (const core::YamlValue& entry : *workspace->as_sequence()) {
    const std::string* relative = entry.untagged().as_string();
    if (relative != nullptr && !relative->empty() && entry_names(*relative, root_folder, member)) {
      return true;
    }
  }
  return false;
}

// Missing and Unreadable are set; the text is read otherwise.
std::optional<std::string> read_file_text(const path& file, YamlFileState& state,
                                          std::string& error) {
  if (!platform::exists(file)) return std::nullopt;
  auto text = read_text_file(file);
  if (!text) {
    state = YamlFileState::Unreadable;
    error = std::move(text.error().text);
    return std::nullopt;
  }
  return std::move(*text);
}

}  // namespace

YamlFile read_yaml_file(const path& file) {
  YamlFile yaml;
  yaml.path = file;
  auto text = read_file_text(file, yaml.state, yaml.error);
  if (!text) return yaml;
  yaml.text = std::move(*text);
  auto document = core::parse_yaml(yaml.text);
  if (!document) {
    yaml.state = YamlFileState::Invalid;
    return yaml;
  }
  yaml.state = YamlFileState::Parsed;
  yaml.document = std::move(*document);
  return yaml;
}

LockFile read_lock_file(const path& file) {
  LockFile lock;
  lock.path = file;
  const auto text = read_file_text(file, lock.state, lock.error);
  if (!text) return lock;
  if (auto content = read_pub_lock_text(*text)) {
    lock.state = YamlFileState::Parsed;
    lock.content = std::move(*content);
    return lock;
  }
  const auto document = core::parse_yaml(*text);
  if (!document) {
    lock.state = YamlFileState::Invalid;
    return lock;
  }
  lock.state = YamlFileState::Parsed;
  lock.content = pub_lock_content(*document);
  return lock;
}

const core::YamlValue* lookup_through_tags(const core::YamlValue& value, std::string_view key) {
  const core::YamlValue* found = value.untagged().get(key);
  return found != nullptr ? &found->untagged() : nullptr;
}

std::optional<path> find_workspace_root(const path& folder, const YamlFile& pubspec) {
  if (!resolves_through_workspace(pubspec)) return std::nullopt;
  std::optional<path> root;
  path member = comparable(folder);
  // A root that is itself a workspace package hands the lock on to its own root.
  for (path parent = member.parent_path(); !parent.empty(); parent = parent.parent_path()) {
    const path manifest = parent / "pubspec.yaml";
    if (platform::is_file(manifest)) {
      const YamlFile candidate = read_yaml_file(manifest);
      if (lists_member(candidate, parent, member)) {
        root = parent;
        if (!resolves_through_workspace(candidate)) break;
        member = parent;
      }
    }
    if (parent == parent.root_path()) break;
  }
  return root;
}

std::string lock_file_name(const PubProject& pub) {
  return pub.workspace_root ? core::path_text(pub.lock.path) : std::string("pubspec.lock");
}

namespace {

// Folders a glob is never expanded into: tool output and hidden folders.
bool skipped_folder(const std::string& name) { return name.starts_with('.') || name == "build"; }

// Keeps walking bounded: a glob such as "**" over a large tree must not stall the analysis.
constexpr int kMaxGlobDepth = 8;
constexpr std::size_t kMaxGlobFolders = 20000;

void add_workspace(const path& folder, const YamlFile& manifest, int nesting,
                   std::unordered_set<std::string>& names);

// A listed folder counts when it opted in; a member that is a workspace itself adds its own.
void add_member(const path& folder, int nesting, std::unordered_set<std::string>& names) {
  const YamlFile manifest = read_yaml_file(folder / "pubspec.yaml");
  if (resolves_through_workspace(manifest)) add_workspace(folder, manifest, nesting + 1, names);
}

void add_glob_members(const path& root_folder, const std::vector<std::string>& pattern, int nesting,
                      std::unordered_set<std::string>& names) {
  std::error_code error;
  auto it = std::filesystem::recursive_directory_iterator(
      root_folder, std::filesystem::directory_options::skip_permission_denied, error);
  std::size_t seen = 0;
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (++seen > kMaxGlobFolders) break;
    std::error_code type_error;
    if (!it->is_directory(type_error)) continue;
    if (skipped_folder(platform::path_string(it->path().filename()))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it.depth() + 1 >= kMaxGlobDepth) it.disable_recursion_pending();
    const auto below = names_below(root_folder, it->path());
    if (below && matches_segments(pattern, *below) &&
        platform::is_file(it->path() / "pubspec.yaml")) {
      add_member(it->path(), nesting, names);
    }
  }
}

// Workspaces nest no deeper than repositories write them.
constexpr int kMaxWorkspaceNesting = 4;

void add_workspace(const path& folder, const YamlFile& manifest, int nesting,
                   std::unordered_set<std::string>& names) {
  if (!manifest.document) return;
  const core::YamlValue* name = lookup_through_tags(*manifest.document, "name");
  if (name != nullptr && name->is_string()) names.insert(*name->as_string());
  const core::YamlValue* workspace = lookup_through_tags(*manifest.document, "workspace");
  if (workspace == nullptr || !workspace->is_sequence() || nesting >= kMaxWorkspaceNesting) {
    return;
  }
  for (const core::YamlValue& entry : *workspace->as_sequence()) {
    const std::string* relative = entry.untagged().as_string();
    if (relative == nullptr || relative->empty()) continue;
    if (has_glob(*relative)) {
      add_glob_members(folder, segments_of(platform::path_from_text(*relative).lexically_normal()),
                       nesting, names);
    } else {
      add_member(member_folder(folder, *relative), nesting, names);
    }
  }
}

}  // namespace

std::unordered_set<std::string> workspace_package_names(const path& root_folder) {
  std::unordered_set<std::string> names;
  add_workspace(root_folder, read_yaml_file(root_folder / "pubspec.yaml"), 0, names);
  return names;
}

PubProject read_pub_project(const path& folder) {
  PubProject project;
  project.pubspec = read_yaml_file(folder / "pubspec.yaml");
  project.workspace_root = find_workspace_root(folder, project.pubspec);
  project.lock = read_lock_file(project.workspace_root.value_or(folder) / "pubspec.lock");
  if (project.workspace_root) {
    project.workspace_packages = workspace_package_names(*project.workspace_root);
  }
  return project;
}

}  // namespace halbor::project
