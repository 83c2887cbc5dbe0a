#pragma once

// pubspec.yaml and pubspec.lock, each read and parsed once. A package of a pub workspace
// (`resolution: workspace`) has no lock of its own: pub writes the one lock of the workspace
// in the root folder, whose pubspec.yaml lists the package under `workspace:`.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/yaml.h"
#include "project/pub_lock.h"

namespace halbor::project {

enum class YamlFileState { Missing, Unreadable, Invalid, Parsed };

// One YAML file of the project as it was when read.
struct YamlFile {
  std::filesystem::path path;
  // Missing: no entry of any kind at the path (links followed). Unreadable: see
  // read_text_file. Invalid: read, but not one YAML document.
  YamlFileState state = YamlFileState::Missing;
  std::string text;                         // Invalid and Parsed
  std::optional<core::YamlValue> document;  // Parsed
  std::string error;                        // Unreadable: the read error's text
};

[[nodiscard]] YamlFile read_yaml_file(const std::filesystem::path& path);

// A pubspec.lock as it was when read: the same states, and what the workbench reads of it
// (read quickly when it has the shape pub writes).
struct LockFile {
  std::filesystem::path path;
  YamlFileState state = YamlFileState::Missing;
  PubLockContent content;  // Parsed
  std::string error;       // Unreadable: the read error's text
};

[[nodiscard]] LockFile read_lock_file(const std::filesystem::path& path);

// The value of `key` in a mapping, the mapping and the found value both looked at through
// tags; none when absent or when `value` is no mapping.
const core::YamlValue* lookup_through_tags(const core::YamlValue& value, std::string_view key);

// A package's manifest and the lock it resolves with.
struct PubProject {
  YamlFile pubspec;  // <folder>/pubspec.yaml
  LockFile lock;     // <folder>/pubspec.lock, or the workspace root's for a workspace package
  // The workspace root folder when the package resolves through one; none otherwise.
  std::optional<std::filesystem::path> workspace_root;
  // The names of the workspace's own packages (the root's and every member's). pub writes no
  // lock entry for them: a dependency on one is resolved inside the workspace.
  std::unordered_set<std::string> workspace_packages;
};

// How the lock is named to the user: "pubspec.lock" for the package's own, the full path of
// a workspace root's.
std::string lock_file_name(const PubProject& pub);

// Reads the manifest of `folder` and the lock that belongs to it. Reads the manifests of
// parent folders only for a workspace package. Never fails: each file's state says what was
// found. Blocks on file reads; any thread.
[[nodiscard]] PubProject read_pub_project(const std::filesystem::path& folder);

// The `name` of the root's manifest and of each member's that its `workspace:` entries name
// (folders, or globs expanded over the folders below the root, hidden and build folders
// left out, the walk bounded in depth and size).
std::unordered_set<std::string> workspace_package_names(const std::filesystem::path& root_folder);

// The folder whose pubspec.lock the package in `folder` resolves with: the nearest parent
// folder whose manifest lists `folder` under `workspace:` (followed further up while that
// root is itself a workspace package), when `pubspec` says `resolution: workspace`; none
// otherwise, or when no parent lists it.
std::optional<std::filesystem::path> find_workspace_root(const std::filesystem::path& folder,
                                                         const YamlFile& pubspec);

}  // namespace halbor::project
