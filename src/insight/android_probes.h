#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace halbor::insight {

// The Android module's configuration as its Gradle scripts and wrapper properties state it.
struct AndroidDetection {
  bool detected = false;  // the project has an android folder
  std::optional<std::string> android_directory;
  std::optional<std::string> application_id;
  std::optional<std::string> compile_sdk;
  std::optional<std::string> min_sdk;
  std::optional<std::string> target_sdk;
  bool gradle_detected = false;  // the wrapper properties are not empty
  std::optional<std::string> gradle_version;
  std::optional<std::string> agp_version;
  std::optional<std::string> java_compatibility;
};

// Group 1 of the leftmost match of `pattern` in `text`, trimmed; none when the pattern does
// not compile, nothing matches or group 1 did not take part. Compiles at each call.
std::optional<std::string> capture_first_group(std::string_view pattern, std::string_view text);

// The Java level of a build text ("1.8", "17"): the first JavaVersion.VERSION_ constant,
// else a quoted jvmTarget, else a toolchain's JavaLanguageVersion.of(N); none otherwise.
std::optional<std::string> detect_java_compatibility(std::string_view build_text);

// Reads android/app/build.gradle(.kts), android/build.gradle(.kts) and the Gradle wrapper
// properties below the canonical project folder. Files that are missing, unreadable or not
// UTF-8 are left out; never fails and never runs a tool.
AndroidDetection probe_android(const std::filesystem::path& project_folder,
                               bool has_android_folder);

core::Json to_json(const AndroidDetection& android);

}  // namespace halbor::insight
