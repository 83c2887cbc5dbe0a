#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.h"
#include "core/json.h"
#include "insight/android_probes.h"
#include "insight/platform_folders.h"

namespace halbor::insight {

struct GitDetection {
  bool detected = false;   // git reported a top-level folder
  bool available = false;  // the git program could be started
  std::optional<std::string> root;
};

// What pubspec.yaml declares and which Flutter SDK serves the project.
struct FlutterDetection {
  bool detected = false;  // dependencies has the key flutter
  std::optional<std::uint8_t> confidence;
  std::optional<std::string> pubspec_path;
  std::optional<std::string> package_name;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::optional<std::string> dart_sdk_requirement;
  std::optional<std::string> flutter_sdk_requirement;
  std::optional<std::string> sdk_path;
  std::optional<std::string> sdk_version;
  std::optional<std::string> sdk_channel;
};

// Presence of the manifest, the source and test folders and the platform folders.
struct DetectedFiles {
  bool pubspec = false;
  bool lib = false;
  bool test = false;
  PlatformFolders platforms;
};

enum class ProjectKind { Flutter, Android, React, Python, Java, Unknown };

std::string_view kind_id(ProjectKind kind);            // "flutter", "android", ...
std::string_view kind_display_name(ProjectKind kind);  // "Flutter", "Native Android", ...

struct ProjectDetection {
  std::string project_path;
  ProjectKind kind = ProjectKind::Unknown;
  std::string project_name;
  bool has_flutter_manifest = false;
  bool has_android_module = false;
  bool has_dart_files = false;
  GitDetection git;
  FlutterDetection flutter;
  AndroidDetection android;
  DetectedFiles files;
  std::vector<std::string> messages;  // in the order in which they arose
};

// Inspects a project folder: manifests and markers, platform folders, Git, the Flutter
// manifest and SDK, the Android configuration. Fails only with the texts of
// resolve_project_path; every other problem becomes a message or an absent value. Blocks
// on file reads and child processes (git, tool discovery, flutter --version): run it on a
// blocking worker, never on the command loop.
[[nodiscard]] std::expected<ProjectDetection, core::CommandError> inspect_project(
    std::string_view path);

core::Json to_json(const ProjectDetection& detection);

}  // namespace halbor::insight
