/*
 * Scans a Flutter project's Android Gradle scripts as plain text, reporting the build settings
 * they write literally and flagging version mismatches. Each script is split into trimmed lines
 * that are matched against literal patterns, and every value found goes through
 * project::gradle_version_value before use. check_android_configuration records all detected
 * values in one Info issue. check_android_compatibility adds Error issues by comparing the
 * declared AGP with the floor from agp_minimum, AGP 7 with the installed Java, and AGP 8 or later
 * with the wrapper's Gradle. Both checks read Java through read_java_version, which runs java and
 * blocks until it ends.
 */
#include "doctor/android_gradle.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/text.h"
#include "core/tool_execution.h"
#include "doctor/analysis_steps.h"
#include "doctor/char_trim.h"
#include "doctor/version_triple.h"
#include "platform/file_system.h"

namespace halbor::doctor {
namespace {

using core::trim;
using std::filesystem::path;

bool starts_with_digit(std::string_view text) {
  return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// The longest prefix holding no white space and none of `stops`.
std::string_view token_prefix(std::string_view text, std::string_view stops) {
  // With neither a stop nor white space found, the end lies at or past the text's end, so substr
  // keeps the whole text.
  const std::size_t end = std::min(core::find_white_space(text), text.find_first_of(stops));
  return text.substr(0, end);
}

// Each caller first confirms with find that the marker occurs; the result is the text after its
// first occurrence.
std::string_view after_first(std::string_view text, std::string_view marker) {
  return text.substr(text.find(marker) + marker.size());
}

struct AgpOnLine {
  std::string version;
  std::string_view plugin;  // what the line declares, as the fix names it
};

// For `classpath 'com.android.tools.build:gradle:8.3.0'` the text after the artifact is "8.3.0'",
// and the token stops at the quote, giving "8.3.0". For `id("com.android.application") version
// "8.1.0" apply false` the text after "version" has its '=', '(' and quotes peeled off, and the
// token stops before the closing quote, giving "8.1.0". A classpath line whose version is rejected
// falls through to the plugin checks.
std::optional<AgpOnLine> agp_from_line(std::string_view line) {
  constexpr std::string_view kClasspath = "com.android.tools.build:gradle:";
  if (line.find(kClasspath) != std::string_view::npos) {
    std::string_view rest = trim(after_first(line, kClasspath));
    rest = trim(trim_char(trim_char(rest, '"'), '\''));
    const std::string_view token = token_prefix(rest, "\"'),;");
    if (starts_with_digit(token)) {
      if (auto version = project::gradle_version_value(token)) {
        return AgpOnLine{std::move(*version), "com.android.tools.build:gradle classpath entry"};
      }
    }
  }
  // The application id is tried first; once a line holds an id and "version", a rejected version
  // ends the search and the library id is not tried.
  for (std::string_view id : {"com.android.application", "com.android.library"}) {
    if (line.find(id) == std::string_view::npos || line.find("version") == std::string_view::npos) {
      continue;
    }
    std::string_view rest = trim(after_first(line, "version"));
    rest = trim(strip_leading(rest, '='));
    rest = trim(strip_leading(rest, '('));
    rest = trim(trim_char(trim_char(trim_char(rest, '"'), '\''), '('));
    // A semicolon does not end the token here.
    const std::string_view token = token_prefix(rest, "\"'),");
    if (!starts_with_digit(token)) return std::nullopt;
    auto version = project::gradle_version_value(token);
    if (!version) return std::nullopt;
    return AgpOnLine{std::move(*version), id == "com.android.application"
                                              ? "com.android.application plugin"
                                              : "com.android.library plugin"};
  }
  return std::nullopt;
}

// The level under the short key (`compileSdk = 34`, the Kotlin template) or the long one
// (`compileSdkVersion 34`, Groovy scripts), the keys detection reads; else the Flutter
// template's placeholder when the script names it.
std::optional<std::string> sdk_level(const std::string& script, std::string_view short_key,
                                     std::string_view placeholder) {
  // The short key is tried first: on `compileSdkVersion 34` none of "compileSdk =", "compileSdk="
  // or "compileSdk " matches, so the long key supplies "34".
  if (auto value = read_gradle_value(script, short_key)) return value;
  if (auto value = read_gradle_value(script, fmt::format("{}Version", short_key))) return value;
  // The placeholder is returned as written when neither key yields an accepted value and the
  // script mentions it anywhere.
  if (script.find(placeholder) != std::string::npos) return std::string(placeholder);
  return std::nullopt;
}

}  // namespace

// Patterns may match anywhere in the line, not only at its start. A value that
// gradle_version_value rejects does not end the search: the next pattern and then later lines are
// tried.
std::optional<std::string> read_gradle_value(std::string_view script, std::string_view key) {
  const std::array<std::string, 3> patterns = {fmt::format("{} =", key), fmt::format("{}=", key),
                                               fmt::format("{} ", key)};
  for (std::string_view raw : core::split_lines(script)) {
    const std::string_view line = trim(raw);
    // Only lines opening a comment, or continuing a block comment with a leading '*', are skipped;
    // other lines inside a block comment are still read.
    if (line.starts_with("//") || line.starts_with("/*") || line.starts_with('*')) continue;
    for (const std::string& pattern : patterns) {
      const std::size_t at = line.find(pattern);
      if (at == std::string_view::npos) continue;
      std::string_view value = trim(line.substr(at + pattern.size()));
      // The statement's semicolon goes before the quotes, or `"34";` would keep a quote.
      value = trim(strip_trailing(value, ';'));
      value = trim(trim_char(trim_char(value, '"'), '\''));
      // Removes a comma left after the closing quote, as in a list entry, and then any semicolon
      // that comes before that comma.
      value = trim(strip_trailing(strip_trailing(value, ','), ';'));
      if (auto kept = project::gradle_version_value(value)) return kept;
    }
  }
  return std::nullopt;
}

// For `distributionUrl=https\://services.gradle.org/distributions/gradle-8.3-all.zip` the text
// after "gradle-" is "8.3-all.zip", the suffix sits at 3, and "8.3" is returned. Only the first
// "gradle-" in each URL is looked at.
std::optional<std::string> read_gradle_wrapper_version(std::string_view properties) {
  constexpr std::string_view kUrlKey = "distributionUrl=";
  for (std::string_view raw : core::split_lines(properties)) {
    const std::string_view line = trim(raw);
    if (line.find(kUrlKey) == std::string_view::npos) continue;
    const std::string_view url = after_first(line, kUrlKey);
    if (url.find("gradle-") == std::string_view::npos) continue;
    const std::string_view rest = after_first(url, "gradle-");
    for (std::string_view suffix : {"-all.zip", "-bin.zip", "-src.zip"}) {
      const std::size_t at = rest.find(suffix);
      if (at == std::string_view::npos) continue;
      // A suffix right after "gradle-" leaves no version, so that line is dropped and later lines
      // are tried.
      if (at > 0) return project::gradle_version_value(rest.substr(0, at));
      break;
    }
  }
  return std::nullopt;
}

// The first matching line wins, so a plugin declared in the settings script is reported even when
// the app script declares another version.
std::optional<AgpDeclaration> find_agp_declaration(const project::AndroidGradleFiles& files) {
  const std::array<std::pair<std::string_view, std::string_view>, 3> scripts{{
      {files.settings_script, files.settings_file},
      {files.root_script, files.root_file},
      {files.app_script, files.app_file},
  }};
  for (const auto& [script, file] : scripts) {
    for (std::string_view line : core::split_lines(script)) {
      if (auto found = agp_from_line(trim(line))) {
        return AgpDeclaration{std::move(found->version), std::string(file),
                              std::string(found->plugin)};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> find_agp_version(std::string_view settings_script,
                                            std::string_view root_script,
                                            std::string_view app_script) {
  // Only the scripts are filled in; the file names stay empty, and only the version is returned.
  project::AndroidGradleFiles files;
  files.settings_script = settings_script;
  files.root_script = root_script;
  files.app_script = app_script;
  auto found = find_agp_declaration(files);
  if (!found) return std::nullopt;
  return std::move(found->version);
}

// A line such as `openjdk version "17.0.2"` gives "17.0.2": the text between the first two quotes
// on the first line that has "version" and a quoted value. Lines with empty quotes are passed
// over.
std::optional<std::string> read_java_version() {
  auto output = core::run_tool_output("java", {"-version"});
  if (!output) return std::nullopt;
  for (std::string_view raw : core::split_lines(*output)) {
    const std::string_view line = trim(raw);
    if (line.find("version") == std::string_view::npos) continue;
    const std::size_t open = line.find('"');
    if (open == std::string_view::npos) continue;
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos || close == open + 1) continue;
    return std::string(line.substr(open + 1, close - open - 1));
  }
  return std::nullopt;
}

// All seven settings are always listed, with "Not detected" for the missing ones, and the Info
// issue is always added.
void check_android_configuration(const project::AndroidGradleFiles& files, IssueList& issues) {
  const std::string& app = files.app_script;
  const std::array<std::pair<const char*, std::optional<std::string>>, 7> values = {{
      {"Compile SDK", sdk_level(app, "compileSdk", "flutter.compileSdkVersion")},
      {"Target SDK", sdk_level(app, "targetSdk", "flutter.targetSdkVersion")},
      {"Min SDK", sdk_level(app, "minSdk", "flutter.minSdkVersion")},
      {"AGP", find_agp_version(files.settings_script, files.root_script, app)},
      {"Gradle", read_gradle_wrapper_version(files.wrapper_properties)},
      {"Java source compatibility", read_gradle_value(app, "sourceCompatibility")},
      {"Java target compatibility", read_gradle_value(app, "targetCompatibility")},
  }};
  std::vector<std::string> evidence;
  for (const auto& [label, value] : values) {
    evidence.push_back(fmt::format("{}: {}", label, value.value_or("Not detected")));
  }
  issues.push_back(DoctorIssue{
      .id = "android_configuration",
      .severity = Severity::Info,
      .category = "Android",
      .title = "Android build configuration detected",
      .message = "Project Doctor inspected the Android Gradle configuration and detected the "
                 "project's build settings.",
      .evidence = std::move(evidence),
      .recommendation =
          "Use these values when evaluating Android, Gradle, AGP and Java compatibility.",
  });
}

// Without an SDK floor, the built-in kMinimumAgpVersion is parsed and from_sdk stays false, so
// messages do not attribute it to the SDK.
AgpMinimum agp_minimum(const SdkGradleFloors& floors) {
  if (floors.agp) return AgpMinimum{floors.agp->text, floors.agp->version, true};
  return AgpMinimum{std::string(kMinimumAgpVersion), *parse_version_triple(kMinimumAgpVersion),
                    false};
}

void check_android_compatibility(const project::AndroidGradleFiles& files,
                                 const AgpMinimum& minimum, IssueList& issues) {
  const auto declaration = find_agp_declaration(files);
  // The version comes from the same declaration that later names the file and plugin in the fix
  // text.
  const auto agp = declaration ? std::optional<std::string>(declaration->version) : std::nullopt;
  const auto gradle = read_gradle_wrapper_version(files.wrapper_properties);
  const auto java = read_java_version();

  std::vector<std::string> evidence;
  if (agp) evidence.push_back(fmt::format("Android Gradle Plugin: {}", *agp));
  if (gradle) evidence.push_back(fmt::format("Gradle: {}", *gradle));
  if (java) evidence.push_back(fmt::format("Installed Java: {}", *java));

  // A version that parse_version_triple rejects yields no triple, so none of the checks below adds
  // an issue for it.
  const auto agp_triple = agp ? parse_version_triple(*agp) : std::nullopt;
  const auto gradle_triple = gradle ? parse_version_triple(*gradle) : std::nullopt;
  const auto java_triple = java ? parse_version_triple(*java) : std::nullopt;

  // agp_triple is set only when a declaration was found, so declaration is present inside this
  // branch.
  if (agp_triple && *agp_triple < minimum.version) {
    const std::string& file = declaration->file;
    // A copy is taken because evidence is used again by the Java issue below.
    std::vector<std::string> lines = evidence;
    lines.push_back(fmt::format("Project AGP version: {}", *agp));
    lines.push_back(fmt::format("Required minimum: {}", minimum.text));
    lines.push_back(fmt::format("File: {}", file));
    // Only a floor read from the SDK is stated as the SDK's requirement.
    const std::string_view who =
        minimum.from_sdk ? "the installed Flutter SDK requires" : "Halbor Studio requires";
    issues.push_back(DoctorIssue{
        .id = "agp_version_too_old",
        .severity = Severity::Error,
        .category = "Android",
        .title = "Android Gradle Plugin version is too old",
        .message = fmt::format(
            "This project uses Android Gradle Plugin {}, but {} Android Gradle Plugin {} or newer.",
            *agp, who, minimum.text),
        .evidence = std::move(lines),
        .recommendation = "Upgrade the Android Gradle Plugin to a Flutter-compatible version "
                          "before running the Android build again.",
        .fix_available = true,
        .fix_type = FixType::GuidedAgpUpgrade,
        .fix_version = minimum.text,
        .fix_description = fmt::format(
            "Update the {} in {} from {} to {} or newer. Halbor Studio will guide you through the "
            "change but will not modify the project automatically.",
            declaration->plugin, file, *agp, minimum.text),
    });
  }
  // Applies only to AGP major 7 and only when Java was found and its version parsed.
  if (agp_triple && agp_triple->major == 7 && java_triple && java_triple->major < 11) {
    issues.push_back(DoctorIssue{
        .id = "android_java_incompatible",
        .severity = Severity::Error,
        .category = "Android",
        .title = "Java version is incompatible with Android Gradle Plugin",
        .message = fmt::format(
            "Android Gradle Plugin {} requires Java 11 or newer, but Java {} is installed.", *agp,
            *java),
        .evidence = evidence,
        .recommendation = "Use Java 11 or newer for this Android Gradle Plugin version.",
    });
  }
  // Unlike the issues above, this one lists only the AGP and Gradle versions as evidence, not
  // Java.
  if (agp_triple && gradle_triple && agp_triple->major >= 8 && gradle_triple->major < 8) {
    issues.push_back(DoctorIssue{
        .id = "agp_gradle_incompatible",
        .severity = Severity::Error,
        .category = "Android",
        .title = "Android Gradle Plugin and Gradle versions are incompatible",
        .message = fmt::format("Android Gradle Plugin {} requires a newer Gradle version, but "
                               "Gradle {} is configured.",
                               *agp, *gradle),
        .evidence = {fmt::format("Android Gradle Plugin: {}", *agp),
                     fmt::format("Gradle: {}", *gradle)},
        .recommendation =
            "Use a Gradle version compatible with the configured Android Gradle Plugin.",
    });
  }
}

}  // namespace halbor::doctor
