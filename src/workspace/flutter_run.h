#pragma once

#include <filesystem>
#include <string>

#include "core/app_handle.h"
#include "core/command_error.h"
#include "workspace/flutter_process_state.h"

namespace halbor::workspace {

// The program to start for the Flutter path that discovery found. Here the launcher is the
// SDK's bin/flutter, started as it is (no extension probing, no command interpreter).
std::filesystem::path resolve_flutter_launcher(const std::filesystem::path& flutter);

inline constexpr const char* kFlutterSdkNotFound =
    "Flutter SDK not found. Add Flutter to PATH, set FLUTTER_ROOT, or configure the project "
    "Flutter SDK.";

// The Flutter run's command bodies, on the one run kept in `state`.
core::CommandResult run_flutter_project(const std::string& project_path,
                                        const std::string& device_id, FlutterProcessState& state,
                                        const core::AppHandle& app);
core::CommandResult stop_flutter_project(FlutterProcessState& state);
core::CommandResult flutter_hot_reload(FlutterProcessState& state);
core::CommandResult flutter_hot_restart(FlutterProcessState& state);

}  // namespace halbor::workspace
