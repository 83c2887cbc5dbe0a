#pragma once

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

// Each builder looks its tool up afresh (tool discovery without a project folder, or PATH)
// and runs its version probe. Blocking; never fails.
ToolStatus flutter_status();
ToolStatus dart_status();
ToolStatus android_sdk_status();
ToolStatus java_status();
ToolStatus node_status();
ToolStatus python_status();
ToolStatus npm_status();
ToolStatus pip_status();

// The statuses of the tools that a kind of project needs, by its display name or id
// compared in ASCII lower case; empty for none, "" or a kind without tools. Blocking: run it
// on a blocking worker, never on the command loop.
std::vector<ToolStatus> collect_tool_statuses(const std::optional<std::string>& project_type);

core::Json to_json(const std::vector<ToolStatus>& statuses);

}  // namespace halbor::insight
