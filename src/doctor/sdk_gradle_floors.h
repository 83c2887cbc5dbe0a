#pragma once

// The lowest Android build tool versions that the installed Flutter SDK lets a build use. The
// SDK carries its own Flutter Gradle plugin, whose dependency version checker fails a build
// below its "error" versions; across releases it states them in one of three files:
//   packages/flutter_tools/gradle/src/main/resources/android_support_versions.json
//     ("agp": {"warn": "9.0.1", "error": "8.11.1"}, likewise "gradle", "java", "kgp"),
//   packages/flutter_tools/gradle/src/main/kotlin/DependencyVersionChecker.kt and, before it,
//   packages/flutter_tools/gradle/src/main/kotlin/dependency_version_checker.gradle.kts
//     (`val errorAGPVersion: Version = Version(7, 0, 0)`, `AndroidPluginVersion(8, 11, 1)`,
//     `val errorJavaVersion: JavaVersion = JavaVersion.VERSION_17`).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "doctor/version_triple.h"

namespace halbor::doctor {

// One floor: the version as the SDK states it ("8.11.1", "7.0.0", Java "17" or "1.1") and
// its triple.
struct GradleFloor {
  std::string text;
  VersionTriple version;
};

struct SdkGradleFloors {
  std::optional<GradleFloor> agp;
  std::optional<GradleFloor> gradle;
  std::optional<GradleFloor> java;
  std::optional<GradleFloor> kotlin;
};

// The floors of the SDK whose root folder (the one holding bin/flutter) is `flutter_root`,
// from the first of the three files that can be read and states an AGP floor; all absent
// when none does. Reads files only; any thread.
SdkGradleFloors read_sdk_gradle_floors(const std::filesystem::path& flutter_root);

// The floors stated by the JSON resource and by the checker's Kotlin source. A floor that
// the text does not state is absent.
SdkGradleFloors parse_support_versions_json(std::string_view text);
SdkGradleFloors parse_version_checker_source(std::string_view source);

}  // namespace halbor::doctor
