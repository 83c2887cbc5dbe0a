/*
 * Reads an Android module's settings from its Gradle build text and wrapper properties with
 * regular expressions, without running Gradle. probe_android reads the two texts once and applies
 * one pattern per setting. Version-like captures pass through gradle_version_value, and to_json
 * turns the result into JSON in which absent values go through optional_text.
 */
#include "insight/android_probes.h"

#include <array>

#include "core/json.h"
#include "core/project_path.h"
#include "core/regex.h"
#include "core/text.h"
#include "project/gradle_files.h"

namespace halbor::insight {
namespace {

// Accepts "=" or a space before a single- or double-quoted id.
constexpr const char* kApplicationId = R"(applicationId\s*[= ]\s*[\"']([^\"']+)[\"'])";
// The value may be a name as well as a number, so "flutter.compileSdkVersion" is captured as
// written; the minSdk pattern takes only digits.
constexpr const char* kCompileSdk = R"(compileSdk(?:Version)?\s*[= ]\s*([A-Za-z0-9_.]+))";
constexpr const char* kMinSdk = R"(minSdk(?:Version)?\s*[= ]\s*([0-9]+))";
constexpr const char* kTargetSdk = R"(targetSdk(?:Version)?\s*[= ]\s*([A-Za-z0-9_.]+))";
// From a wrapper URL ending "gradle-8.3-all.zip", the digit "8" starts the group, ".3" continues
// it up to the next dash, and the result is "8.3".
constexpr const char* kGradleVersion = R"(gradle-([0-9][^-/]+)-)";
// A classpath entry "com.android.tools.build:gradle:8.1.0" gives "8.1.0".
constexpr const char* kAgpClasspath =
    R"(com\.android\.tools\.build:gradle[:\"']+\s*([0-9][^\"']*))";
// Matches the plugins-block form, as in com.android.application version "8.1.0".
constexpr const char* kAgpPlugin =
    R"(com\.android\.application[\"']?\s*version\s*[\"']([^\"']+)[\"'])";

// Tried in this order, and the first pattern that yields a value wins.
constexpr std::array<const char*, 3> kJavaLevels = {
    R"(JavaVersion\.VERSION_([0-9]+(?:_[0-9]+)?))",
    R"(jvmTarget\s*=\s*["']([0-9]+(?:\.[0-9]+)?)["'])",
    R"(JavaLanguageVersion\.of\(\s*([0-9]+(?:\.[0-9]+)?)\s*\))",
};

// A captured version or SDK level; a longer one than any is none.
std::optional<std::string> version_group(std::string_view pattern, std::string_view text) {
  auto value = capture_first_group(pattern, text);
  return value ? project::gradle_version_value(*value) : std::nullopt;
}

}  // namespace

std::optional<std::string> capture_first_group(std::string_view pattern, std::string_view text) {
  auto regex = core::Regex::compile(pattern);
  // A pattern that does not compile is treated as no match.
  if (!regex) return std::nullopt;
  auto match = regex->find(text);
  // A match with fewer than two groups means the pattern has no capture group.
  if (!match || match->groups.size() < 2) return std::nullopt;
  auto group = match->group(text, 1);
  if (!group) return std::nullopt;
  return std::string(core::trim(*group));
}

std::optional<std::string> detect_java_compatibility(std::string_view build_text) {
  for (const char* pattern : kJavaLevels) {
    if (auto level = version_group(pattern, build_text)) {
      for (char& c : *level) {
        // A constant such as VERSION_1_8 yields "1_8", which becomes "1.8"; jvmTarget and
        // toolchain values already use dots.
        if (c == '_') c = '.';
      }
      return level;
    }
  }
  return std::nullopt;
}

AndroidDetection probe_android(const std::filesystem::path& project_folder,
                               bool has_android_folder) {
  const std::filesystem::path android_folder = project_folder / "android";
  AndroidDetection android;
  // detected follows the caller's flag; the files are read whether or not it is set.
  android.detected = has_android_folder;
  if (has_android_folder) android.android_directory = core::path_text(android_folder);

  const std::string build = project::read_detection_build_text(android_folder);
  const std::string wrapper = project::read_gradle_properties(
      android_folder / "gradle" / "wrapper" / "gradle-wrapper.properties");

  android.application_id = capture_first_group(kApplicationId, build);
  android.compile_sdk = version_group(kCompileSdk, build);
  android.min_sdk = version_group(kMinSdk, build);
  android.target_sdk = version_group(kTargetSdk, build);
  // gradle_detected only reflects whether the wrapper text is non-empty, so a wrapper file without
  // a version still counts.
  android.gradle_detected = !wrapper.empty();
  android.gradle_version = version_group(kGradleVersion, wrapper);
  android.agp_version = version_group(kAgpClasspath, build);
  // The buildscript classpath is tried first, and the plugins-block version is used only when that
  // finds none.
  if (!android.agp_version) android.agp_version = version_group(kAgpPlugin, build);
  android.java_compatibility = detect_java_compatibility(build);
  return android;
}

core::Json to_json(const AndroidDetection& android) {
  core::Json json = core::Json::object();
  json["detected"] = android.detected;
  json["android_directory"] = core::optional_text(android.android_directory);
  json["application_id"] = core::optional_text(android.application_id);
  json["compile_sdk"] = core::optional_text(android.compile_sdk);
  json["min_sdk"] = core::optional_text(android.min_sdk);
  json["target_sdk"] = core::optional_text(android.target_sdk);
  json["gradle_detected"] = android.gradle_detected;
  json["gradle_version"] = core::optional_text(android.gradle_version);
  json["agp_version"] = core::optional_text(android.agp_version);
  json["java_compatibility"] = core::optional_text(android.java_compatibility);
  return json;
}

}  // namespace halbor::insight
