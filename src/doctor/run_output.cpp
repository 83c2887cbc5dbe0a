#include "doctor/run_output.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/text.h"
#include "doctor/analysis_steps.h"
#include "doctor/fixed_issue.h"
#include "doctor/package_reference.h"

namespace halbor::doctor {
namespace {

// Most output is ASCII; its lower case needs no decoding.
std::string lower(std::string_view text) {
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return core::to_lower_unicode(text);
}

bool is_error_line(std::string_view lowered) {
  return contains_any(lowered, {"error:", "exception:", "failed:", "build failed",
                                "target dart2js failed", "compilation failed"}) ||
         (lowered.find("gradle task") != std::string_view::npos &&
          lowered.find("failed") != std::string_view::npos);
}

bool is_skipped(std::string_view lowered) {
  return contains_any(
      lowered,
      {"packages have newer versions", "package has newer versions",
       "newer versions incompatible with dependency constraints", "try `flutter pub outdated`",
       "package is discontinued", "packages are discontinued", "connection timed out",
       "gradle threw an error while downloading artifacts from the network", "could not download",
       "failed to download"});
}

OutputLineClass classify_lowered(std::string_view lowered) {
  if (contains_any(lowered, {"app_plugin_loader.gradle",
                             "applying flutter's app_plugin_loader gradle plugin imperatively",
                             "apply script method"})) {
    return {"Android", "Flutter Gradle migration"};
  }
  if (contains_any(lowered, {"platformviewregistry", "dart2js", "target dart2js"})) {
    return {"Web", "Flutter web compatibility"};
  }
  if (contains_any(lowered,
                   {"gradle", "androidmanifest", "compile sdk", "android sdk", "assembledebug"})) {
    return {"Android", "Android build configuration"};
  }
  if (contains_any(lowered, {"pubspec", "pub get", "version solving failed", "dependency"})) {
    return {"Dependencies", "Dependency resolution"};
  }
  if (contains_any(lowered, {"undefined name", "isn't defined", "not defined",
                             "missing implementations", "no named parameter", "method not found",
                             "argument type", "constant evaluation error", "hashvalues",
                             "unmodifiableuint", "unmodifiableint", "rawkeyevent", "rawkeyboard",
                             "keyevent", "hardwarekeyboard"})) {
    return {"Dart", "Dart/Flutter API compatibility"};
  }
  if (contains_any(lowered, {"no supported devices", "no devices found", "emulator",
                             "device not found", "device is offline"})) {
    return {"Device", "Run target"};
  }
  if (contains_any(lowered, {"exception", "failed", "compilation", "build failed", "failure:"})) {
    return {"Build", "Build failure"};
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
// their ends, and lower-casing never looks across a line break, so a needle occurs in the
// lower-cased output exactly when it occurs in a lower-cased trimmed line.
struct OutputScan {
  bool network = false;
  bool developer_mode = false;
  bool plugin_loader = false;
  bool plugin_loader_applied = false;
  std::vector<std::pair<std::string, std::string>> error_lines;  // (line, lowered)
};

OutputScan scan_output(std::string_view output) {
  OutputScan scan;
  for (std::string_view line : core::split_lines(output)) {
    const std::string_view trimmed = core::trim(line);
    if (trimmed.empty()) continue;
    std::string lowered = lower(trimmed);
    scan.network =
        scan.network || contains_any(lowered, {"java.net.connectexception: connection timed out",
                                               "connection timed out",
                                               "gradle threw an error while downloading artifacts "
                                               "from the network",
                                               "could not download", "failed to download"});
    scan.developer_mode = scan.developer_mode ||
                          contains_any(lowered, {"building with plugins requires symlink support",
                                                 "please enable developer mode", "symlink support",
                                                 "start ms-settings:developers"});
    scan.plugin_loader =
        scan.plugin_loader || lowered.find("app_plugin_loader.gradle") != std::string::npos;
    scan.plugin_loader_applied =
        scan.plugin_loader_applied ||
        contains_any(lowered, {"applying flutter's app_plugin_loader gradle plugin imperatively",
                               "apply script method"});
    if (is_error_line(lowered)) scan.error_lines.emplace_back(std::string(trimmed), lowered);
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
  if (scan.network) issues.push_back(to_issue(kNetworkDownloadFailed));
  if (scan.developer_mode) issues.push_back(to_issue(kDeveloperModeRequired));
  if (scan.plugin_loader && scan.plugin_loader_applied) {
    issues.push_back(to_issue(kGradleMigrationRequired));
  }

  std::array<std::vector<std::string>, kGroups.size()> groups;
  std::array<std::string_view, kGroups.size()> categories{};
  for (auto& [line, lowered] : scan.error_lines) {
    if (is_skipped(lowered)) continue;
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
