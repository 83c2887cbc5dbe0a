/*
 * Reports, for a project kind, whether each developer tool it needs is installed, where it is, and
 * which version it prints. Each per-tool builder finds its tool, through discover_tools for the
 * project or a PATH search, and hands the result to status_of. status_of starts from the missing
 * state and upgrades it when a path exists. builders_for maps the lower-cased kind to an ordered
 * list of builders, collect_tool_statuses runs that list in order, and to_json turns the statuses
 * into an array of objects.
 */
#include "insight/environment_check.h"

#include <filesystem>

#include <fmt/format.h>

#include "core/project_path.h"
#include "core/text.h"
#include "core/tool_discovery.h"
#include "core/tool_execution.h"

namespace halbor::insight {
namespace {

using std::filesystem::path;
using Builder = ToolStatus (*)(const ProjectFolder&);

// `found_detail` has one placeholder for the tool's path.
ToolStatus status_of(std::string name, const std::optional<path>& tool,
                     const std::vector<std::string>& version_args, const char* found_detail,
                     const char* missing_detail) {
  // Starts as not installed with the missing text, so the early return below yields a complete
  // missing status.
  ToolStatus status{std::move(name), false, std::nullopt, missing_detail};
  if (!tool) return status;
  status.installed = true;
  // fmt::runtime is needed because the template arrives as a pointer known only at run time, not
  // as a compile-time format string.
  status.detail = fmt::format(fmt::runtime(found_detail), core::path_text(*tool));
  // A failed or silent version probe leaves version empty, while installed stays true.
  if (auto output = core::run_tool_output(*tool, version_args)) {
    status.version = core::first_nonempty_line(*output);
  }
  return status;
}

// Matches both kind ids and display names after lower-casing: "Native Android" becomes "native
// android" and "Android" becomes "android", and both give Java then Android SDK. Any other text,
// such as "unknown", gives no builders.
std::vector<Builder> builders_for(const std::string& lowered) {
  if (lowered == "flutter") return {flutter_status, dart_status};
  if (lowered == "android" || lowered == "native android") {
    return {java_status, android_sdk_status};
  }
  if (lowered == "react") return {node_status, npm_status};
  if (lowered == "python") return {python_status, pip_status};
  if (lowered == "java") return {java_status};
  return {};
}

}  // namespace

ToolStatus flutter_status(const ProjectFolder& project) {
  return status_of("Flutter", core::discover_tools(project).flutter, {"--version"},
                   "Flutter SDK detected at {}.",
                   "Flutter SDK not found. Add Flutter to PATH or set FLUTTER_ROOT.");
}

ToolStatus dart_status(const ProjectFolder& project) {
  return status_of("Dart", core::discover_tools(project).dart, {"--version"},
                   "Dart SDK detected at {}.", "Dart SDK not found.");
}

ToolStatus android_sdk_status(const ProjectFolder& project) {
  // A folder: nothing to run, so there is never a version.
  auto sdk = core::discover_tools(project).android_sdk;
  if (!sdk) {
    return ToolStatus{
        "Android SDK", false, std::nullopt,
        "Android SDK not found. Set ANDROID_HOME, ANDROID_SDK_ROOT, or add adb to PATH."};
  }
  return ToolStatus{"Android SDK", true, std::nullopt,
                    fmt::format("Android SDK detected at {}.", core::path_text(*sdk))};
}

ToolStatus java_status(const ProjectFolder& project) {
  // java prints its version on stderr; run_tool_output falls back to it.
  return status_of("Java", core::discover_tools(project).java, {"-version"},
                   "Java runtime detected at {}.",
                   "Java runtime not found. Set JAVA_HOME or add Java to PATH.");
}

ToolStatus node_status(const ProjectFolder& project) {
  return status_of("Node.js", core::discover_tools(project).node, {"--version"},
                   "Node.js detected at {}.", "Node.js not found.");
}

ToolStatus npm_status(const ProjectFolder& project) {
  return status_of("npm", core::discover_tools(project).npm, {"--version"}, "npm detected at {}.",
                   "npm not found.");
}

// Ignores the project and searches PATH only, trying python, then python3, then the py launcher,
// so a tool pinned by the project never affects it.
ToolStatus python_status(const ProjectFolder&) {
  std::optional<path> python = core::find_on_path("python");
  if (!python) python = core::find_on_path("python3");
  std::vector<std::string> args = {"--version"};
  if (!python) {
    // The py launcher picks an interpreter; -3 asks for Python 3.
    python = core::find_on_path("py");
    // These arguments are used only if py is found; otherwise status_of returns the missing status
    // without running anything.
    args = {"-3", "--version"};
  }
  return status_of("Python", python, args, "Python detected at {}.",
                   "Python 3 was not found on PATH.");
}

ToolStatus pip_status(const ProjectFolder&) {
  std::optional<path> pip = core::find_on_path("pip");
  if (!pip) pip = core::find_on_path("pip3");
  return status_of("pip", pip, {"--version"}, "pip detected at {}.", "pip was not found on PATH.");
}

std::vector<ToolStatus> collect_tool_statuses(const std::optional<std::string>& project_type,
                                              const ProjectFolder& project) {
  std::vector<ToolStatus> statuses;
  // A missing or empty kind returns before any tool is looked up, so nothing is spawned.
  if (!project_type || project_type->empty()) return statuses;
  // Each builder does its own discovery and version run, so a Flutter project runs discovery
  // twice: once for Flutter and once for Dart.
  for (Builder builder : builders_for(core::to_lower_ascii(*project_type))) {
    statuses.push_back(builder(project));
  }
  return statuses;
}

core::Json to_json(const std::vector<ToolStatus>& statuses) {
  core::Json json = core::Json::array();
  for (const ToolStatus& status : statuses) {
    core::Json entry = core::Json::object();
    entry["name"] = status.name;
    entry["installed"] = status.installed;
    entry["version"] = core::optional_text(status.version);
    entry["detail"] = status.detail;
    json.push_back(std::move(entry));
  }
  return json;
}

}  // namespace halbor::insight
