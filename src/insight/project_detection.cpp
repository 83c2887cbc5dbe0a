/*
 * Inspects a project folder and describes it. inspect_project resolves the path, checks the
 * manifest, source and platform folders, reads package.json and looks for Python and Java markers.
 * It then discovers tools once for the folder, runs git, and parses pubspec.yaml when it exists.
 * probe_git and inspect_pubspec append to the shared messages vector passed by reference. Every
 * probe runs whatever the others find; the kind is then picked by a fixed priority and the name by
 * a fallback chain. The to_json overloads nest the parts into one answer object.
 */
#include "insight/project_detection.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "core/project_path.h"
#include "core/text.h"
#include "core/tool_discovery.h"
#include "core/tool_execution.h"
#include "core/yaml.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "project/flutter_version.h"
#include "project/project_file.h"
#include "project/pub_manifest.h"

namespace halbor::insight {
namespace {

using std::filesystem::path;

// These texts go into the answer's messages verbatim. Each detection gets at most one Git text and
// one pubspec text, plus kUnknownKind.
constexpr const char* kGitUnavailable = "Git is not available.";
constexpr const char* kNotInRepository = "This project is not inside a Git repository.";
constexpr const char* kPubspecUnreadable = "Unable to read pubspec.yaml.";
constexpr const char* kPubspecInvalid = "Unable to parse pubspec.yaml safely.";
constexpr const char* kNoFlutterDependency =
    "pubspec.yaml was found, but dependencies.flutter was not detected.";
constexpr const char* kNoFlutterSdk =
    "Flutter project detected, but no Flutter SDK was found on the current environment.";
constexpr const char* kUnknownKind =
    "No supported project manifest was detected. Supported types include Flutter, Android, "
    "React, Python, and Java.";

// High confidence needs both a declared flutter dependency and a lib folder. A parsed pubspec
// missing either one gets the low value.
constexpr std::uint8_t kHighConfidence = 95;
constexpr std::uint8_t kLowConfidence = 70;

// package.json parsed, when it is readable UTF-8 JSON.
std::optional<core::Json> read_package_json(const path& folder) {
  // Any failure (a missing file, an unreadable one, or invalid JSON) gives none, which has_react
  // and project_name both treat as no package.json.
  auto text = project::read_text_file(folder / "package.json");
  if (!text) return std::nullopt;
  auto value = core::parse_json(*text);
  if (!value) return std::nullopt;
  return *std::move(value);
}

bool has_react(const std::optional<core::Json>& package) {
  if (!package || !package->is_object()) return false;
  // A react key in any one of the three sections counts, whatever its value; a section that is not
  // an object is skipped. Example: {"devDependencies":{"react":"^18"}} gives true.
  for (const char* section : {"dependencies", "devDependencies", "peerDependencies"}) {
    auto it = package->find(section);
    if (it != package->end() && it->is_object() && it->contains("react")) return true;
  }
  return false;
}

// A name with the extension "py": text after its last dot, with something before the dot.
bool has_py_extension(std::string_view name) {
  // Examples: "main.PY" gives true; ".py" gives false because the dot comes first; "py" gives
  // false because it has no dot.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return core::equals_ignoring_ascii_case(name.substr(dot + 1), "py");
}

bool has_python_marker(const path& folder) {
  // The named marker files are checked first, so a hit avoids listing the folder.
  for (const char* marker : {"pyproject.toml", "requirements.txt", "setup.py", "Pipfile"}) {
    if (platform::is_file(folder / marker)) return true;
  }
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // A folder that cannot be listed counts as having no Python marker rather than raising an error.
  if (ec) return false;
  // Only direct entries of the folder are scanned, not subfolders, and an entry of any type with a
  // .py name counts.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (has_py_extension(platform::path_string(it->path().filename()))) return true;
  }
  return false;
}

bool has_java_marker(const path& folder) {
  for (const char* marker : {"pom.xml", "build.gradle", "build.gradle.kts"}) {
    if (platform::is_file(folder / marker)) return true;
  }
  // Without a build file, the source tree src/main/java alone marks a Java project.
  return platform::is_directory(folder / "src" / "main" / "java");
}

GitDetection probe_git(const path& folder, std::vector<std::string>& messages) {
  platform::SpawnOptions options;
  options.program = "git";
  options.args = {"rev-parse", "--show-toplevel"};
  // git runs in the project folder, so it reports the repository that encloses that folder, if
  // there is one.
  options.cwd = folder;
  GitDetection git;
  auto output = platform::run_captured(std::move(options));
  // No result means git could not be started at all, so available stays false.
  if (!output) {
    messages.emplace_back(kGitUnavailable);
    return git;
  }
  git.available = true;
  // git started but exited with failure, which is read as the folder not being in a repository.
  if (!output->status.success()) {
    messages.emplace_back(kNotInRepository);
    return git;
  }
  git.detected = true;
  // stdout is decoded lossily and trimmed, which drops the trailing newline.
  git.root = std::string(core::trim(core::decode_utf8_lossy(output->stdout_bytes)));
  return git;
}

// The string at `key` of a mapping (tags looked through); none for any other kind of value.
std::optional<std::string> string_at(const core::YamlValue* mapping, std::string_view key) {
  // environment may be absent from the pubspec, so a null mapping is a normal input here.
  if (mapping == nullptr) return std::nullopt;
  const core::YamlValue* value = mapping->untagged().get(key);
  if (value == nullptr) return std::nullopt;
  const std::string* text = value->untagged().as_string();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

bool declares_flutter_dependency(const core::YamlValue& document) {
  const core::YamlValue* dependencies = document.untagged().get("dependencies");
  return dependencies != nullptr && dependencies->untagged().get("flutter") != nullptr;
}

FlutterDetection inspect_pubspec(const path& folder, bool has_lib,
                                 const std::optional<path>& launcher,
                                 std::vector<std::string>& messages) {
  FlutterDetection flutter;
  const path pubspec = folder / "pubspec.yaml";
  flutter.pubspec_path = core::path_text(pubspec);

  const project::YamlFile manifest = project::read_yaml_file(pubspec);
  // An invalid file and an unreadable one get different messages. Both leave detected false and
  // confidence unset.
  if (manifest.state == project::YamlFileState::Invalid) {
    messages.emplace_back(kPubspecInvalid);
    return flutter;
  }
  if (!manifest.document) {
    messages.emplace_back(kPubspecUnreadable);
    return flutter;
  }
  const core::YamlValue* document = &*manifest.document;

  const core::YamlValue* environment = document->untagged().get("environment");
  // The metadata is filled before the dependency check, so it is reported even when the pubspec
  // declares no flutter dependency.
  flutter.package_name = string_at(&*document, "name");
  flutter.version = string_at(&*document, "version");
  flutter.description = string_at(&*document, "description");
  flutter.dart_sdk_requirement = string_at(environment, "sdk");
  flutter.flutter_sdk_requirement = string_at(environment, "flutter");
  flutter.detected = declares_flutter_dependency(*document);

  if (!flutter.detected) {
    messages.emplace_back(kNoFlutterDependency);
    flutter.confidence = kLowConfidence;
    return flutter;
  }
  flutter.confidence = has_lib ? kHighConfidence : kLowConfidence;
  // launcher is the Flutter found by discovery for this folder. Without one, the manifest data
  // stays but the SDK fields remain none.
  if (!launcher) {
    messages.emplace_back(kNoFlutterSdk);
    return flutter;
  }
  flutter.sdk_path = core::path_text(*launcher);
  // A failed version run adds no message and leaves sdk_version and sdk_channel none.
  if (auto output = core::run_tool_output(*launcher, {"--version"})) {
    project::FlutterVersion sdk = project::read_flutter_version(*output);
    flutter.sdk_version = std::move(sdk.version);
    flutter.sdk_channel = std::move(sdk.channel);
  }
  return flutter;
}

// Fixed priority, first true wins: a pubspec declaring flutter beats an android folder, so a
// Flutter app with android/ is Flutter, while android/ beside a non-Flutter pubspec is Android.
ProjectKind decide_kind(bool flutter, bool android, bool react, bool python, bool java) {
  if (flutter) return ProjectKind::Flutter;
  if (android) return ProjectKind::Android;
  if (react) return ProjectKind::React;
  if (python) return ProjectKind::Python;
  if (java) return ProjectKind::Java;
  return ProjectKind::Unknown;
}

// Falls back in order: pubspec name, package.json name, the folder's last component, then
// "Project". Example: /work/demo with neither manifest naming it gives "demo".
std::string project_name(const FlutterDetection& flutter, const std::optional<core::Json>& package,
                         const path& folder) {
  if (flutter.package_name) return *flutter.package_name;
  if (package && package->is_object()) {
    auto name = package->find("name");
    if (name != package->end() && name->is_string()) return name->get<std::string>();
  }
  const std::string last = platform::path_string(folder.filename());
  // An empty or non-UTF-8 folder name is skipped, so this fallback never passes on invalid text.
  if (!last.empty() && core::is_valid_utf8(last)) return last;
  return "Project";
}

core::Json to_json(const GitDetection& git) {
  core::Json json = core::Json::object();
  json["detected"] = git.detected;
  json["available"] = git.available;
  json["root"] = core::optional_text(git.root);
  return json;
}

core::Json to_json(const FlutterDetection& flutter) {
  core::Json json = core::Json::object();
  json["detected"] = flutter.detected;
  // Null when pubspec.yaml is absent, invalid or unreadable.
  json["confidence"] = flutter.confidence ? core::Json(*flutter.confidence) : core::Json(nullptr);
  json["pubspec_path"] = core::optional_text(flutter.pubspec_path);
  json["package_name"] = core::optional_text(flutter.package_name);
  json["version"] = core::optional_text(flutter.version);
  json["description"] = core::optional_text(flutter.description);
  json["dart_sdk_requirement"] = core::optional_text(flutter.dart_sdk_requirement);
  json["flutter_sdk_requirement"] = core::optional_text(flutter.flutter_sdk_requirement);
  json["sdk_path"] = core::optional_text(flutter.sdk_path);
  json["sdk_version"] = core::optional_text(flutter.sdk_version);
  json["sdk_channel"] = core::optional_text(flutter.sdk_channel);
  return json;
}

// Flattens the nested platform flags into the same object as the manifest and folder flags.
core::Json to_json(const DetectedFiles& files) {
  core::Json json = core::Json::object();
  json["pubspec"] = files.pubspec;
  json["android"] = files.platforms.android;
  json["lib"] = files.lib;
  json["test"] = files.test;
  json["ios"] = files.platforms.ios;
  json["web"] = files.platforms.web;
  json["windows"] = files.platforms.windows;
  json["linux"] = files.platforms.linux;
  json["macos"] = files.platforms.macos;
  return json;
}

}  // namespace

std::string_view kind_id(ProjectKind kind) {
  // Unknown breaks out to the trailing return, which also catches any value outside the listed
  // cases.
  switch (kind) {
    case ProjectKind::Flutter:
      return "flutter";
    case ProjectKind::Android:
      return "android";
    case ProjectKind::React:
      return "react";
    case ProjectKind::Python:
      return "python";
    case ProjectKind::Java:
      return "java";
    case ProjectKind::Unknown:
      break;
  }
  return "unknown";
}

std::string_view kind_display_name(ProjectKind kind) {
  switch (kind) {
    case ProjectKind::Flutter:
      return "Flutter";
    case ProjectKind::Android:
      return "Native Android";
    case ProjectKind::React:
      return "React";
    case ProjectKind::Python:
      return "Python";
    case ProjectKind::Java:
      return "Java";
    case ProjectKind::Unknown:
      break;
  }
  return "Unknown";
}

// Only path resolution can fail here. After it, every probe runs, and the kind is chosen last from
// their combined results.
std::expected<ProjectDetection, core::CommandError> inspect_project(std::string_view path_text) {
  auto resolved = core::resolve_project_path(path_text);
  if (!resolved) return std::unexpected(resolved.error());
  const path folder = *std::move(resolved);

  ProjectDetection detection;
  detection.project_path = core::path_text(folder);

  DetectedFiles& files = detection.files;
  files.pubspec = platform::is_file(folder / "pubspec.yaml");
  files.lib = platform::is_directory(folder / "lib");
  files.test = platform::is_directory(folder / "test");
  files.platforms = probe_platform_folders(folder);
  const bool has_pubspec = files.pubspec;
  const bool has_android = files.platforms.android;
  detection.has_flutter_manifest = has_pubspec;
  detection.has_android_module = has_android;
  // has_dart_files reflects only whether a lib folder exists; no files are listed.
  detection.has_dart_files = files.lib;

  const std::optional<core::Json> package = read_package_json(folder);
  const bool react = has_react(package);
  const bool python = has_python_marker(folder);
  const bool java = has_java_marker(folder);

  // One discovery for this folder serves the pubspec inspection below.
  const core::ToolPaths tools = core::discover_tools(folder);

  // Messages arise in answer order: Git, then the manifest, then the kind.
  detection.git = probe_git(folder, detection.messages);
  // The pubspec is parsed only when the file exists. Otherwise flutter stays default and adds no
  // message.
  if (has_pubspec) {
    detection.flutter = inspect_pubspec(folder, files.lib, tools.flutter, detection.messages);
  }

  detection.android = probe_android(folder, has_android);

  // Uses flutter.detected, not has_pubspec, so a pubspec without a flutter dependency does not
  // make the kind Flutter.
  detection.kind = decide_kind(detection.flutter.detected, has_android, react, python, java);
  detection.project_name = project_name(detection.flutter, package, folder);

  // Added last, so it follows any Git and pubspec messages.
  if (detection.kind == ProjectKind::Unknown) detection.messages.emplace_back(kUnknownKind);
  return detection;
}

core::Json to_json(const ProjectDetection& detection) {
  core::Json json = core::Json::object();
  json["project_path"] = detection.project_path;
  // project_type carries the display name and framework carries the id of the same kind, for
  // example "Native Android" and "android".
  json["project_type"] = kind_display_name(detection.kind);
  json["project_name"] = detection.project_name;
  json["is_git_repository"] = detection.git.detected;
  json["has_flutter_manifest"] = detection.has_flutter_manifest;
  json["has_android_module"] = detection.has_android_module;
  json["has_dart_files"] = detection.has_dart_files;
  json["git"] = to_json(detection.git);
  json["flutter"] = to_json(detection.flutter);
  json["android"] = to_json(detection.android);
  json["files"] = to_json(detection.files);
  json["framework"] = kind_id(detection.kind);
  json["status"] = detection.kind == ProjectKind::Unknown ? "unknown" : "detected";
  json["messages"] = detection.messages;
  return json;
}

}  // namespace halbor::insight
