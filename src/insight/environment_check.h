#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace halbor::insight {

// One developer tool as the environment check found it.
struct ToolStatus {
  std::string name;  // display name: "Flutter", "Dart", "Android SDK", ...
  bool installed = false;
  std::optional<std::string> version;  // first non-empty line of its version output
  std::string detail;                  // where it was found, or how to get it
};

// The canonical folder of the project being opened, when the check is about one: its pinned
// Flutter SDK (.fvm/flutter_sdk) is then the one checked, as for every command about it.
using ProjectFolder = std::optional<std::filesystem::path>;

// Each builder looks its tool up afresh (tool discovery, or PATH) and runs its version
// probe. Blocking; never fails.
ToolStatus flutter_status(const ProjectFolder& project = std::nullopt);
ToolStatus dart_status(const ProjectFolder& project = std::nullopt);
ToolStatus android_sdk_status(const ProjectFolder& project = std::nullopt);
ToolStatus java_status(const ProjectFolder& project = std::nullopt);
ToolStatus node_status(const ProjectFolder& project = std::nullopt);
ToolStatus python_status(const ProjectFolder& project = std::nullopt);
ToolStatus npm_status(const ProjectFolder& project = std::nullopt);
ToolStatus pip_status(const ProjectFolder& project = std::nullopt);

// The statuses of the tools that a kind of project needs, by its display name or id
// compared in ASCII lower case; empty for none, "" or a kind without tools. Blocking: run it
// on a blocking worker, never on the command loop.
std::vector<ToolStatus> collect_tool_statuses(const std::optional<std::string>& project_type,
                                              const ProjectFolder& project = std::nullopt);

core::Json to_json(const std::vector<ToolStatus>& statuses);

}  // namespace halbor::insight
