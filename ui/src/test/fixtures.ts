// Answers shaped exactly as the back end writes them.
import type { ProjectDetection, RunTarget, ToolStatus } from "../bridge";

export function flutterDetection(overrides: Partial<ProjectDetection> = {}): ProjectDetection {
  return {
    project_path: "/home/dev/shop_app",
    project_type: "Flutter",
    project_name: "shop_app",
    is_git_repository: false,
    has_flutter_manifest: true,
    has_android_module: true,
    has_dart_files: true,
    git: { detected: false, available: true, root: null },
    flutter: {
      detected: true,
      confidence: 95,
      pubspec_path: "/home/dev/shop_app/pubspec.yaml",
      package_name: "shop_app",
      version: "1.0.0+1",
      description: "A new Flutter project.",
      dart_sdk_requirement: ">=3.0.0 <4.0.0",
      flutter_sdk_requirement: null,
      sdk_path: "/opt/flutter/bin/flutter",
      sdk_version: "Flutter 3.24.3 • channel stable • https://github.com/flutter/flutter.git",
      sdk_channel: "stable",
    },
    android: {
      detected: true,
      android_directory: "/home/dev/shop_app/android",
      application_id: "com.example.shop_app",
      compile_sdk: "flutter.compileSdkVersion",
      min_sdk: null,
      target_sdk: null,
      gradle_detected: true,
      gradle_version: "8.3",
      agp_version: "8.1.0",
      java_compatibility: "1.8",
    },
    files: {
      pubspec: true,
      android: true,
      lib: true,
      test: true,
      ios: true,
      web: true,
      windows: false,
      linux: true,
      macos: false,
    },
    framework: "flutter",
    status: "detected",
    messages: ["Git repository was not detected for this project."],
    ...overrides,
  };
}

export function pythonDetection(): ProjectDetection {
  const base = flutterDetection();
  return {
    ...base,
    project_type: "Python",
    project_name: "tool",
    has_flutter_manifest: false,
    has_android_module: false,
    flutter: {
      ...base.flutter,
      detected: false,
      confidence: null,
      sdk_path: null,
      sdk_version: null,
    },
    android: { ...base.android, detected: false, android_directory: null, application_id: null },
    framework: "python",
    messages: [],
  };
}

export const flutterTools: ToolStatus[] = [
  {
    name: "Flutter",
    installed: true,
    version: "Flutter 3.24.3 • channel stable • https://github.com/flutter/flutter.git",
    detail: "Detected at /opt/flutter/bin/flutter",
  },
  {
    name: "Dart",
    installed: true,
    version: "Dart SDK version: 3.5.3 (stable)",
    detail: "Detected at /opt/flutter/bin/dart",
  },
];

export const linuxTargets: RunTarget[] = [
  { id: "linux", name: "Linux (desktop)", platform: "Linux", status: "Available" },
  { id: "chrome", name: "Chrome (web)", platform: "Web", status: "Available" },
];
