#pragma once

// File names of the developer tools on this platform.
namespace halbor::platform::tool_names {

inline constexpr const char* kFlutterLauncher = "flutter";  // in an SDK's bin folder
inline constexpr const char* kDartExecutable = "dart";
inline constexpr const char* kJavaExecutable = "java";
inline constexpr const char* kNpmLauncher = "npm";
inline constexpr const char* kAdbExecutable = "adb";
// The SDK manager's default install folder, below the home folder.
inline constexpr const char* kAndroidSdkHomeFolder = "Android/Sdk";

}  // namespace halbor::platform::tool_names
