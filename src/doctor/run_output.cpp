#include "doctor/run_output.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/text.h"
#include "doctor/analysis_steps.h"
#include "doctor/fixed_issue.h"
#include "doctor/needle_set.h"
#include "doctor/package_reference.h"

namespace halbor::doctor {
namespace {

bool is_ascii(std::string_view text) {
  unsigned char bits = 0;
  for (char c : text) bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
}

// Most output is ASCII; its lower case needs no decoding.
std::string lower(std::string_view text) {
  if (!is_ascii(text)) return core::to_lower_unicode(text);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// What every line is tested for: the whole-text rules, then the error markers.
const NeedleSet kLineNeedles{
    "java.net.connectexception: connection timed out",
    "connection timed out",
    "gradle threw an error while downloading artifacts from the network",
    "could not download",
    "failed to download",
    "building with plugins requires symlink support",
    "please enable developer mode",
    "symlink support",
    "start ms-settings:developers",
    "app_plugin_loader.gradle",
    "applying flutter's app_plugin_loader gradle plugin imperatively",
    "apply script method",
    "error:",
    "exception:",
    "failed:",
    "build failed",
    "target dart2js failed",
    "compilation failed",
    "gradle task",
    "failed",
};
constexpr std::uint64_t kNetwork = needle_bits(0, 5);
constexpr std::uint64_t kDeveloperMode = needle_bits(5, 4);
constexpr std::uint64_t kPluginLoader = needle_bits(9, 1);
constexpr std::uint64_t kPluginLoaderApplied = needle_bits(10, 2);
constexpr std::uint64_t kErrorMarkers = needle_bits(12, 6);
constexpr std::uint64_t kGradleTask = needle_bits(18, 1);
constexpr std::uint64_t kFailed = needle_bits(19, 1);

const NeedleSet kSkipped{
    "packages have newer versions",
    "package has newer versions",
    "newer versions incompatible with dependency constraints",
    "try `flutter pub outdated`",
    "package is discontinued",
    "packages are discontinued",
    "connection timed out",
    "gradle threw an error while downloading artifacts from the network",
    "could not download",
    "failed to download",
};

// The groups of classify_output_line, each a run of needles, tried in order.
const NeedleSet kClassNeedles{
    // 1: Flutter Gradle migration
    "app_plugin_loader.gradle", "applying flutter's app_plugin_loader gradle plugin imperatively",
    "apply script method",
    // 2: Flutter web compatibility
    "platformviewregistry", "dart2js", "target dart2js",
    // 3: Android build configuration
    "gradle", "androidmanifest", "compile sdk", "android sdk", "assembledebug",
    // 4: Dependency resolution
    "pubspec", "pub get", "version solving failed", "dependency",
    // 5: Dart/Flutter API compatibility
    "undefined name", "isn't defined", "not defined", "missing implementations",
    "no named parameter", "method not found", "argument type", "constant evaluation error",
    "hashvalues", "unmodifiableuint", "unmodifiableint", "rawkeyevent", "rawkeyboard", "keyevent",
    "hardwarekeyboard",
    // 6: Run target
    "no supported devices", "no devices found", "emulator", "device not found", "device is offline",
    // 7: Build failure
    "exception", "failed", "compilation", "build failed", "failure:"};

struct LineClass {
  std::uint64_t needles;
  OutputLineClass result;
};
const LineClass kLineClasses[] = {
    {needle_bits(0, 3), {"Android", "Flutter Gradle migration"}},
    {needle_bits(3, 3), {"Web", "Flutter web compatibility"}},
    {needle_bits(6, 5), {"Android", "Android build configuration"}},
    {needle_bits(11, 4), {"Dependencies", "Dependency resolution"}},
    {needle_bits(15, 15), {"Dart", "Dart/Flutter API compatibility"}},
    {needle_bits(30, 5), {"Device", "Run target"}},
    {needle_bits(35, 5), {"Build", "Build failure"}},
};

OutputLineClass classify_lowered(std::string_view lowered) {
  const std::uint64_t found = kClassNeedles.find_all(lowered);
  for (const LineClass& line_class : kLineClasses) {
    if (NeedleSet::any(found, line_class.needles)) return line_class.result;
  }
  return {"Unknown", "Unclassified Flutter error"};
}

std::string rewrite_lowered_web_line(std::string_view lowered, std::string_view line) {
  if (lowered.find("platformviewregistry") != std::string_view::npos) {
    if (mentions_package(lowered, "google_sign_in_web")) {
      return "google_sign_in_web: Uses the outdated platformViewRegistry web API.";
    }
    if (mentions_package(lowered, "url_launcher_web")) {
      return "url_launcher_web: Uses the outdated platformViewRegistry web API.";
    }
    return "Flutter web package uses the outdated platformViewRegistry web API.";
  }
  if (contains_any(lowered, {"dart2js", "target dart2js"})) {
    return "Flutter web compilation failed during Dart-to-JavaScript compilation.";
  }
  return std::string(line);
}

void sort_unique(std::vector<std::string>& texts) {
  std::ranges::sort(texts);
  const auto [first, last] = std::ranges::unique(texts);
  texts.erase(first, last);
}

// What one pass over the output found: the marks of the whole-text rules and the error
// lines, each with its lower-cased form. The needles hold no line break and no white space at
// their ends, and lower-casing never looks across a line break (nor across the white space
// that trimming removes), so a needle occurs in the lower-cased output exactly when it occurs
// in one lower-cased line; an ASCII line is matched as it is, without regard to case.
struct OutputScan {
  std::uint64_t found = 0;
  std::vector<std::pair<std::string, std::string>> error_lines;  // (line, lowered)
};

OutputScan scan_output(std::string_view output) {
  OutputScan scan;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);

    std::string lowered;
    std::uint64_t found = 0;
    if (is_ascii(line)) {
      found = kLineNeedles.find_all(line);
    } else {
      lowered = core::to_lower_unicode(core::trim(line));
      found = kLineNeedles.find_all(lowered);
    }
    scan.found |= found;
    const bool error_line = NeedleSet::any(found, kErrorMarkers) ||
                            (NeedleSet::any(found, kGradleTask) && NeedleSet::any(found, kFailed));
    if (!error_line) continue;
    const std::string_view trimmed = core::trim(line);
    if (lowered.empty()) lowered = lower(trimmed);
    scan.error_lines.emplace_back(std::string(trimmed), std::move(lowered));
  }
  std::ranges::sort(scan.error_lines, {}, &std::pair<std::string, std::string>::first);
  const auto [first, last] =
      std::ranges::unique(scan.error_lines, {}, &std::pair<std::string, std::string>::first);
  scan.error_lines.erase(first, last);
  return scan;
}

constexpr FixedIssue kNetworkDownloadFailed{
    "gradle_network_download_failed",
    "error",
    "Network",
    "Gradle dependency download failed",
    "Gradle could not download required build artifacts because the network connection timed "
    "out.",
    {"Gradle reported a network connection timeout while downloading build artifacts.",
     "Flutter reported: Gradle threw an error while downloading artifacts from the network."},
    "Check your internet connection and retry the Android build.",
    false,
    "gradle_network_retry",
    nullptr,
    "Check the internet connection and retry the build.",
    false};

constexpr FixedIssue kDeveloperModeRequired{
    "windows_developer_mode_required",
    "error",
    "Environment",
    "Windows Developer Mode is required",
    "Flutter plugins require Windows symlink support, but Developer Mode is currently disabled.",
    {"Flutter reported that building with plugins requires symlink support.",
     "Flutter requested that Windows Developer Mode be enabled.",
     "Windows Developer Mode can be opened with: start ms-settings:developers"},
    "Enable Developer Mode in Windows Settings, then run the project again.",
    false,
    "windows_developer_mode",
    nullptr,
    "Developer Mode is a Windows system setting and should be enabled by the user before running "
    "Flutter projects that require symlink support.",
    false};

constexpr FixedIssue kGradleMigrationRequired{
    "flutter_gradle_migration_required",
    "error",
    "Android",
    "Flutter Gradle migration required",
    "This project uses the older Flutter Gradle plugin integration, which is not supported by "
    "the installed Flutter SDK.",
    {"android/settings.gradle uses the legacy app_plugin_loader.gradle integration.",
     "Flutter reported that the app_plugin_loader Gradle plugin can no longer be applied using "
     "the old apply script method."},
    "Migrate the project to Flutter's declarative Gradle plugin configuration before running the "
    "Android build again.",
    false,
    "manual_gradle_migration",
    nullptr,
    "Manual migration is recommended because changing the Android Gradle configuration can affect "
    "the project's existing build setup.",
    false};

struct GroupTexts {
  std::string_view category;
  const char* title;
  const char* recommendation;
  const char* fix_type;
  const char* fix_description;
  bool fix_available;
};

// The kinds in the order their issues are appended; "Unknown" stands for any other kind.
constexpr std::array<GroupTexts, 7> kGroups{{
    {"Web", "Flutter web build errors detected",
     "Check Flutter web compatibility and update affected web packages.", "web_dependency_update",
     "Review the affected web packages and update only versions compatible with the installed "
     "Flutter SDK.",
     true},
    {"Dart", "Dart API compatibility errors detected",
     "Review the affected package versions for compatibility with the installed Flutter/Dart SDK.",
     "dependency_update",
     "Identify the affected package and update it to a version compatible with the installed "
     "Flutter/Dart SDK.",
     true},
    {"Build", "Flutter build errors detected",
     "Review the build output and identify the first underlying compilation error.", "none",
     "Inspect the first underlying build error before applying any project changes.", false},
    {"Device", "Run target errors detected",
     "Check that a supported Flutter device or emulator is available.", "none",
     "Select or start a supported Flutter device or emulator.", false},
    {"Android", "Android build errors detected",
     "Review the Android Gradle, SDK and Java configuration.", "android_configuration",
     "Review Android, Gradle, AGP and Java compatibility before changing the project.", true},
    {"Dependencies", "Dependency errors detected",
     "Run flutter pub get and review the affected dependency versions.", "pub_get",
     "Run flutter pub get to refresh dependency resolution after validating the dependency "
     "configuration.",
     true},
    {"Unknown", "Flutter errors detected", "Review the Flutter output for the underlying cause.",
     "none",
     "Inspect the Flutter output and identify the underlying cause before applying changes.",
     false},
}};

std::size_t group_index(std::string_view category) {
  for (std::size_t i = 0; i + 1 < kGroups.size(); ++i) {
    if (kGroups[i].category == category) return i;
  }
  return kGroups.size() - 1;
}

}  // namespace

OutputLineClass classify_output_line(std::string_view line) {
  return classify_lowered(lower(line));
}

std::vector<std::string> collect_error_lines(std::string_view output) {
  std::vector<std::string> lines;
  for (auto& [line, lowered] : scan_output(output).error_lines) lines.push_back(std::move(line));
  return lines;
}

std::string rewrite_web_line(std::string_view line) {
  const std::string lowered = lower(line);
  if (classify_lowered(lowered).category != "Web") return std::string(line);
  return rewrite_lowered_web_line(lowered, line);
}

DoctorIssue run_output_issue(std::string_view category, std::vector<std::string> texts) {
  sort_unique(texts);
  const GroupTexts& group = kGroups[group_index(category)];
  DoctorIssue issue;
  issue.id = "run_output_" + lower(category);
  issue.severity = "error";
  issue.category = std::string(category);
  issue.title = group.title;
  issue.message = fmt::format("{} error{} were detected in the Flutter run output.", texts.size(),
                              texts.size() == 1 ? "" : "s");
  issue.evidence = std::move(texts);
  issue.recommendation = group.recommendation;
  issue.fix_available = group.fix_available;
  issue.fix_type = group.fix_type;
  issue.fix_description = group.fix_description;
  issue.requires_confirmation = true;
  return issue;
}

void analyze_run_output(std::string_view output, IssueList& issues) {
  OutputScan scan = scan_output(output);
  if (NeedleSet::any(scan.found, kNetwork)) issues.push_back(to_issue(kNetworkDownloadFailed));
  if (NeedleSet::any(scan.found, kDeveloperMode))
    issues.push_back(to_issue(kDeveloperModeRequired));
  if (NeedleSet::any(scan.found, kPluginLoader) &&
      NeedleSet::any(scan.found, kPluginLoaderApplied)) {
    issues.push_back(to_issue(kGradleMigrationRequired));
  }

  std::array<std::vector<std::string>, kGroups.size()> groups;
  std::array<std::string_view, kGroups.size()> categories{};
  for (auto& [line, lowered] : scan.error_lines) {
    if (kSkipped.find_all(lowered) != 0) continue;
    const std::string_view category = classify_lowered(lowered).category;
    const std::size_t index = group_index(category);
    categories[index] = category;
    groups[index].push_back(category == "Web" ? rewrite_lowered_web_line(lowered, line)
                                              : std::move(line));
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (!groups[i].empty()) issues.push_back(run_output_issue(categories[i], std::move(groups[i])));
  }
}

}  // namespace halbor::doctor
