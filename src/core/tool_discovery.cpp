#include "core/tool_discovery.h"

#include "core/text.h"
#include "core/tool_execution.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/tool_names.h"

namespace halbor::core {
namespace {

namespace names = platform::tool_names;
using std::filesystem::path;

// An environment value as a path, when the variable is set and the path exists.
std::optional<path> existing_env_path(const char* variable) {
  auto value = platform::get_env(variable);
  if (!value) return std::nullopt;
  path folder = platform::path_from_text(*value);
  if (!platform::exists(folder)) return std::nullopt;
  return folder;
}

// True when `inner` (canonical) is the folder `outer` (canonical) or lies below it.
bool is_within(const path& inner, const path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The SDK pinned in the project. A version manager links .fvm/flutter_sdk to an SDK in the
// user's cache; a launcher that really lives inside the project folder came with the project
// (a clone, say) and is not run when the project is merely opened.
std::optional<path> find_pinned_flutter(const path& project_folder) {
  auto launcher = probe_flutter_root(project_folder / ".fvm" / "flutter_sdk");
  if (!launcher) return std::nullopt;
  auto real_launcher = platform::canonical_path(*launcher);
  auto real_project = platform::canonical_path(project_folder);
  if (!real_launcher || !real_project || is_within(*real_launcher, *real_project)) {
    return std::nullopt;
  }
  return launcher;
}

std::optional<path> find_flutter(const std::optional<path>& project_folder) {
  if (project_folder) {
    if (auto pinned = find_pinned_flutter(*project_folder)) return pinned;
  }
  if (auto root = existing_env_path("FLUTTER_ROOT")) {
    if (auto launcher = probe_flutter_root(*root)) return launcher;
  }
  return find_on_path(names::kFlutterCommand);
}

std::optional<path> find_dart(const std::optional<path>& flutter) {
  if (flutter && flutter->has_parent_path() && flutter->parent_path().has_parent_path()) {
    const path sdk_root = flutter->parent_path().parent_path();
    if (!sdk_root.empty()) {
      path dart = sdk_root / "bin" / "cache" / "dart-sdk" / "bin" / names::kDartExecutable;
      if (platform::exists(dart)) return dart;
    }
  }
  return find_on_path(names::kDartCommand);
}

std::optional<path> find_android_sdk() {
  if (auto home = existing_env_path("ANDROID_HOME")) return home;
  if (auto root = existing_env_path("ANDROID_SDK_ROOT")) return root;
  if (auto adb = find_on_path(names::kAdbExecutable)) {
    path resolved = platform::canonical_path(*adb).value_or(*adb);
    const path tools_folder = resolved.parent_path();
    if (equals_ignoring_ascii_case(platform::path_string(tools_folder.filename()),
                                   "platform-tools") &&
        platform::is_directory(tools_folder.parent_path())) {
      return tools_folder.parent_path();
    }
  }
  if (auto sdk = platform::default_android_sdk_folder()) {
    if (platform::is_directory(*sdk)) return sdk;
  }
  return std::nullopt;
}

std::optional<path> find_java() {
  if (auto home = existing_env_path("JAVA_HOME")) {
    path java = *home / "bin" / names::kJavaExecutable;
    if (platform::exists(java)) return java;
  }
  return find_on_path(names::kJavaCommand);
}

}  // namespace

std::optional<path> probe_flutter_root(const path& folder) {
  path launcher = folder / "bin" / names::kFlutterLauncher;
  if (platform::exists(launcher)) return launcher;
  return std::nullopt;
}

ToolPaths discover_tools(const std::optional<path>& project_folder) {
  ToolPaths tools;
  tools.flutter = find_flutter(project_folder);
  tools.dart = find_dart(tools.flutter);
  tools.android_sdk = find_android_sdk();
  tools.java = find_java();
  tools.node = find_on_path("node");
  tools.npm = find_on_path(names::kNpmLauncher);
  return tools;
}

}  // namespace halbor::core
