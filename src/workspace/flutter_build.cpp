/*
 * Builds a project for one target and mode. The mode word becomes a tool flag and the target
 * becomes the artifact path it should leave. The discovered Flutter launcher then runs "build" in
 * the project folder, and both of its output streams are captured. The answer is the trimmed
 * output, plus the artifact path when that path exists.
 */
#include "workspace/flutter_build.h"

#include <fmt/format.h>

#include "core/project_path.h"
#include "core/text.h"
#include "core/tool_discovery.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "workspace/flutter_run.h"

namespace halbor::workspace {

std::optional<std::string_view> build_mode_argument(std::string_view mode) {
  if (mode == "debug") return "--debug";
  if (mode == "profile") return "--profile";
  if (mode == "release") return "--release";
  return std::nullopt;
}

std::optional<std::filesystem::path> locate_build_artifact(std::string_view target,
                                                           std::string_view mode) {
  // For example, target "apk" with mode "release" gives
  // "build/app/outputs/flutter-apk/app-release.apk".
  if (target == "apk") return fmt::format("build/app/outputs/flutter-apk/app-{}.apk", mode);
  // The mode fills both places, so "debug" gives "build/app/outputs/bundle/debug/app-debug.aab".
  if (target == "appbundle") return fmt::format("build/app/outputs/bundle/{0}/app-{0}.aab", mode);
  if (target == "web") return "build/web";
  // The runner folder is named after the release configuration whatever the mode.
  if (target == "windows") return "build/windows/x64/runner/Release";
  return std::nullopt;
}

}  // namespace halbor::workspace

namespace halbor::workspace {

using core::CommandResult;

CommandResult flutter_build(const std::string& project_path, const std::string& target,
                            const std::string& mode) {
  auto folder = core::resolve_project_path(project_path);
  if (!folder) return std::unexpected(folder.error());
  const core::ToolPaths tools = core::discover_tools(*folder);
  if (!tools.flutter) return core::command_error(workspace::kFlutterSdkNotFound);
  // The mode is checked before the target, so a call with both wrong reports the mode.
  const auto mode_argument = workspace::build_mode_argument(mode);
  if (!mode_argument) return core::command_error("Unsupported build mode.");
  const auto artifact = workspace::locate_build_artifact(target, mode);
  if (!artifact) return core::command_error("Unsupported build target.");

  platform::SpawnOptions options;
  options.program = workspace::resolve_flutter_launcher(*tools.flutter);
  options.args = {"build", target, std::string(*mode_argument)};
  options.cwd = *folder;
  auto captured = platform::run_captured(std::move(options));
  if (!captured) {
    return core::command_error("Failed to start Flutter build: " + captured.error().text());
  }

  // The output is standard output followed by standard error, not interleaved in the order the
  // lines were written.
  const std::string joined = core::decode_utf8_lossy(captured->stdout_bytes) +
                             core::decode_utf8_lossy(captured->stderr_bytes);
  std::string output(core::trim(joined));
  // On a failed exit, the tool's own trimmed output is the error text.
  if (!captured->status.success()) return core::command_error(std::move(output));

  // In the system's own separators: a verbatim folder takes its names literally.
  const std::filesystem::path artifact_path = (*folder / *artifact).make_preferred();
  core::Json result = core::Json::object();
  result["output"] = std::move(output);
  // The value is null when the build succeeded but nothing exists at the expected place.
  result["artifact_path"] =
      platform::exists(artifact_path) ? core::Json(core::path_text(artifact_path)) : core::Json();
  return result;
}

}  // namespace halbor::workspace
