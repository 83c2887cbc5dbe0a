#include "project/pub_manifest.h"

#include <iterator>

#include "core/project_path.h"
#include "platform/file_system.h"
#include "project/project_file.h"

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

// Whether a `workspace:` entry names the member: a folder path, or a glob such as
// "packages/*" that matches the member's path below the root segment by segment.
bool entry_names(const std::string& entry, const path& root_folder, const path& member) {
  if (entry.find_first_of("*?") == std::string::npos) {
    return comparable(root_folder / entry) == member;
  }
  const path pattern = path(entry).lexically_normal();
  const path relative = member.lexically_relative(root_folder);
  auto p = pattern.begin();
  auto r = relative.begin();
  for (; p != pattern.end() && r != relative.end(); ++p, ++r) {
    if (p->empty() && std::next(p) == pattern.end()) break;  // a trailing slash
    if (!matches_segment(p->native(), r->native())) return false;
  }
  if (p != pattern.end() && p->empty()) ++p;
  return p == pattern.end() && r == relative.end();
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

}  // namespace

YamlFile read_yaml_file(const path& file) {
  YamlFile yaml;
  yaml.path = file;
  if (!platform::exists(file)) return yaml;
  auto text = read_text_file(file);
  if (!text) {
    yaml.state = YamlFileState::Unreadable;
    yaml.error = std::move(text.error().text);
    return yaml;
  }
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

PubProject read_pub_project(const path& folder) {
  PubProject project;
  project.pubspec = read_yaml_file(folder / "pubspec.yaml");
  project.workspace_root = find_workspace_root(folder, project.pubspec);
  project.lock = read_yaml_file(project.workspace_root.value_or(folder) / "pubspec.lock");
  return project;
}

}  // namespace halbor::project
