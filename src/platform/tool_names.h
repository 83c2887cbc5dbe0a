#pragma once

// File names of the developer tools on this platform.
namespace halbor::platform::tool_names {

#ifdef _WIN32
inline constexpr const char* kFlutterLauncher = "flutter.bat";  // in an SDK's bin folder
inline constexpr const char* kDartExecutable = "dart.exe";
inline constexpr const char* kJavaExecutable = "java.exe";
// Looked up as `where` looks up a name, through PATHEXT.
inline constexpr const char* kFlutterCommand = "flutter";
inline constexpr const char* kDartCommand = "dart";
inline constexpr const char* kJavaCommand = "java";
inline constexpr const char* kNpmLauncher = "npm";
inline constexpr const char* kAdbExecutable = "adb";
#else
inline constexpr const char* kFlutterLauncher = "flutter";  // in an SDK's bin folder
inline constexpr const char* kDartExecutable = "dart";
inline constexpr const char* kJavaExecutable = "java";
inline constexpr const char* kFlutterCommand = kFlutterLauncher;
inline constexpr const char* kDartCommand = kDartExecutable;
inline constexpr const char* kJavaCommand = kJavaExecutable;
inline constexpr const char* kNpmLauncher = "npm";
inline constexpr const char* kAdbExecutable = "adb";
// The SDK manager's default install folder, below the home folder.
inline constexpr const char* kAndroidSdkHomeFolder = "Android/Sdk";
#endif

}  // namespace halbor::platform::tool_names
