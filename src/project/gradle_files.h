#pragma once

// The Android module's Gradle scripts and wrapper properties as text without their comments:
// a commented-out line (`// compileSdk = 33`, `/* minSdk = 19 */`, `#distributionUrl=...`)
// states no value. Detection and the doctor pick their scripts by different rules, both kept
// here side by side.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halbor::project {

// No version or SDK level that a Gradle script or the wrapper properties state is longer; a
// longer value (a generated or damaged file) is read as no value at all.
inline constexpr std::size_t kMaxGradleValueLength = 64;

// `value` when it can be a version or an SDK level: not empty and at most
// kMaxGradleValueLength long; none otherwise.
std::optional<std::string> gradle_version_value(std::string_view value);

// The script with `//` and `/* */` comments removed; text inside string literals (quoted
// with ' or ", or tripled) is kept, so `"https://example.com"` stays whole. A block comment
// leaves its line ends, or one blank when it has none, so lines keep their numbers.
std::string strip_gradle_comments(std::string_view script);

// The properties text with its comment lines (first non-blank character `#` or `!`) emptied.
std::string strip_properties_comments(std::string_view properties);

// The script or properties file without comments; empty when it cannot be read (see
// read_text_file).
std::string read_gradle_script(const std::filesystem::path& path);
std::string read_gradle_properties(const std::filesystem::path& path);

// Detection's build text: android/app/build.gradle, app/build.gradle.kts, build.gradle and
// build.gradle.kts under `android_folder`, each that can be read, joined in this order with
// one "\n" between two texts.
std::string read_detection_build_text(const std::filesystem::path& android_folder);

// The doctor's texts of the scripts under android/ (empty when missing or unreadable). Of
// each pair the Groovy file wins when it exists; an unreadable Groovy file leaves the text
// empty, the .kts one untried.
struct AndroidGradleFiles {
  std::string app_script;
  std::string root_script;
  std::string settings_script;
  std::string wrapper_properties;
  // The scripts read, as "android/app/build.gradle" and so on; empty when neither exists.
  std::string app_file;
  std::string root_file;
  std::string settings_file;
};

AndroidGradleFiles read_android_gradle_files(const std::filesystem::path& project);

}  // namespace halbor::project
