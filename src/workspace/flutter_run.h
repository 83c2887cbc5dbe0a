#pragma once

#include <filesystem>

namespace halbor::workspace {

// The program to start for the Flutter path that discovery found. Here the launcher is the
// SDK's bin/flutter, started as it is (no extension probing, no command interpreter).
std::filesystem::path resolve_flutter_launcher(const std::filesystem::path& flutter);

inline constexpr const char* kFlutterSdkNotFound =
    "Flutter SDK not found. Add Flutter to PATH, set FLUTTER_ROOT, or configure the project "
    "Flutter SDK.";

}  // namespace halbor::workspace
