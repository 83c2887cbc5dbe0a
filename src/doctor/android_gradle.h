#pragma once

// Plain text scans of a Flutter project's Android Gradle scripts: values written literally in
// them, nothing that a script computes.

#include <optional>
#include <string>
#include <string_view>

#include "doctor/sdk_gradle_floors.h"
#include "doctor/version_triple.h"
#include "project/gradle_files.h"

namespace halbor::doctor {

// The lowest Android Gradle Plugin version the workbench accepts when the installed Flutter
// SDK states none.
inline constexpr std::string_view kMinimumAgpVersion = "8.11.1";

// The AGP version that the doctor holds a project to.
struct AgpMinimum {
  std::string text;
  VersionTriple version;
  bool from_sdk = false;  // the installed Flutter SDK's own floor, not kMinimumAgpVersion
};

// The SDK's AGP floor when it states one, else kMinimumAgpVersion.
AgpMinimum agp_minimum(const SdkGradleFloors& floors);

// The value after "key =", "key=" or "key " on the first line that has one, with quotes and
// trailing commas and semicolons removed; comment lines skipped, values longer than
// project::kMaxGradleValueLength passed over.
std::optional<std::string> read_gradle_value(std::string_view script, std::string_view key);

// "8.3" from a distributionUrl naming gradle-8.3-all.zip (or -bin, -src).
std::optional<std::string> read_gradle_wrapper_version(std::string_view properties);

// Where a project declares AGP: the version, the script ("android/build.gradle") and what
// declares it ("com.android.application plugin", "com.android.library plugin" or
// "com.android.tools.build:gradle classpath entry").
struct AgpDeclaration {
  std::string version;
  std::string file;
  std::string plugin;
};

// The first declaration in the settings, root and app scripts, in this order.
std::optional<AgpDeclaration> find_agp_declaration(const project::AndroidGradleFiles& files);

// The AGP version from a classpath artifact or a com.android.application plugin line.
std::optional<std::string> find_agp_version(std::string_view settings_script,
                                            std::string_view root_script,
                                            std::string_view app_script);

// The quoted version of `java -version` (the java found on PATH); none when it prints none.
// Blocks until java ends.
std::optional<std::string> read_java_version();

}  // namespace halbor::doctor
