#pragma once

#include <filesystem>
#include <optional>

namespace halbor::core {

// Where the developer tools are on this machine at this moment. Each entry is absent when no
// step found the tool.
struct ToolPaths {
  std::optional<std::filesystem::path> flutter;      // the Flutter launcher (bin/flutter)
  std::optional<std::filesystem::path> dart;         // the Dart executable
  std::optional<std::filesystem::path> android_sdk;  // the Android SDK folder
  std::optional<std::filesystem::path> java;         // the Java executable
  std::optional<std::filesystem::path> node;         // the Node.js executable
  std::optional<std::filesystem::path> npm;          // the npm launcher
};

// The folder's bin/flutter when that path exists.
std::optional<std::filesystem::path> probe_flutter_root(const std::filesystem::path& folder);

// Looks every tool up in its fixed order. Only a caller that passes the (canonical) project
// folder lets an SDK pinned in the project's .fvm/flutter_sdk come first. Never fails;
// reads the environment at each call and caches nothing.
ToolPaths discover_tools(const std::optional<std::filesystem::path>& project_folder);

}  // namespace halbor::core
