/*
 * Reads the text of a Flutter run and turns it into doctor issues. scan_output makes one pass over
 * the lines, marking which kLineNeedles appear anywhere and keeping the distinct error lines with
 * their lower-cased forms. analyze_run_output then raises the fixed network, Developer Mode and
 * Gradle migration issues from those marks. It sorts each error line into a category through
 * kClassNeedles and kLineClasses and builds one issue per non-empty category in kGroups order. The
 * bit ranges declared below must match the needle positions in their sets.
 */
#include "doctor/run_output.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/text.h"
#include "doctor/analysis_steps.h"
#include "doctor/needle_set.h"
#include "doctor/package_reference.h"

namespace halbor::doctor {
namespace {

// OR-ing all bytes tests every high bit at once: the result stays below 0x80 only when no byte has
// it set, and an empty line counts as ASCII.
bool is_ascii(std::string_view text) {
  unsigned char bits = 0;
  for (char c : text) bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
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
// Each range is a start index and a count in kLineNeedles, so inserting or moving a needle shifts
// every range after it; kDeveloperMode covers indices 5 to 8, the four symlink and Developer Mode
// texts.
constexpr std::uint64_t kNetwork = needle_bits(0, 5);
constexpr std::uint64_t kDeveloperMode = needle_bits(5, 4);
constexpr std::uint64_t kPluginLoader = needle_bits(9, 1);
constexpr std::uint64_t kPluginLoaderApplied = needle_bits(10, 2);
constexpr std::uint64_t kErrorMarkers = needle_bits(12, 6);
constexpr std::uint64_t kGradleTask = needle_bits(18, 1);
constexpr std::uint64_t kFailed = needle_bits(19, 1);

// Error lines containing any of these are dropped before grouping: pub's outdated and discontinued
// notices, and the download texts already reported by the network issue.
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
// Ranges index kClassNeedles in the group order above, 3+3+5+4+15+5+5 needles, 40 in all; the
// first class with a found needle wins, so "target dart2js failed" is Web and a line with "gradle"
// and "failed" is Android build configuration, not Build failure.
const LineClass kLineClasses[] = {
    {needle_bits(0, 3), {"Android", "Flutter Gradle migration"}},
    {needle_bits(3, 3), {"Web", "Flutter web compatibility"}},
    {needle_bits(6, 5), {"Android", "Android build configuration"}},
    {needle_bits(11, 4), {"Dependencies", "Dependency resolution"}},
    {needle_bits(15, 15), {"Dart", "Dart/Flutter API compatibility"}},
    {needle_bits(30, 5), {"Device", "Run target"}},
    {needle_bits(35, 5), {"Build", "Build failure"}},
};

// Lines matching no group become Unknown, which group_index maps to the last kGroups entry.
OutputLineClass classify_lowered(std::string_view lowered) {
  const std::uint64_t found = kClassNeedles.find_all(lowered);
  for (const LineClass& line_class : kLineClasses) {
    if (NeedleSet::any(found, line_class.needles)) return line_class.result;
  }
  return {"Unknown", "Unclassified Flutter error"};
}

// Condenses a web error line into a fixed summary: a platformViewRegistry line names
// google_sign_in_web or url_launcher_web when mentions_package finds it, in that order; a dart2js
// line gets one generic sentence; anything else comes back unchanged.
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
  if (lowered.find("dart2js") != std::string_view::npos) {
    return "Flutter web compilation failed during Dart-to-JavaScript compilation.";
  }
  return std::string(line);
}

// What one pass over the output found: the marks of the whole-text rules and the error
// lines, each with its lower-cased form. The needles hold no line break and no white space at
// their ends, and lower-casing never looks across a line break (nor across the white space
// that trimming removes), so a needle occurs in the lower-cased output exactly when it occurs
// in one lower-cased line; an ASCII line is matched as it is, without regard to case.
struct OutputScan {
  // Union of the kLineNeedles bits over all lines, read by the whole-text rules.
  std::uint64_t found = 0;
  std::vector<std::pair<std::string, std::string>> error_lines;  // (line, lowered)
};

OutputScan scan_output(std::string_view output) {
  OutputScan scan;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    // Advances past the line and its line feed, or to the end for a final line without one; a
    // trailing feed leaves no empty last line because the loop stops when nothing remains.
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);

    std::string lowered;
    std::uint64_t found = 0;
    // ASCII lines go straight to find_all without a lower-cased copy; other lines are trimmed and
    // lower-cased first, because the needles are lower-case text.
    if (is_ascii(line)) {
      found = kLineNeedles.find_all(line);
    } else {
      lowered = core::to_lower_unicode(core::trim(line));
      found = kLineNeedles.find_all(lowered);
    }
    scan.found |= found;
    // A line counts as an error when it has a marker such as "error:", or names a Gradle task and
    // also says failed; "3 tests failed" alone has neither, so it is not kept.
    const bool error_line = NeedleSet::any(found, kErrorMarkers) ||
                            (NeedleSet::any(found, kGradleTask) && NeedleSet::any(found, kFailed));
    if (!error_line) continue;
    const std::string_view trimmed = core::trim(line);
    // An ASCII line is lower-cased only here, once it is known to be kept.
    if (lowered.empty()) lowered = core::to_lower_unicode(trimmed);
    scan.error_lines.emplace_back(std::string(trimmed), std::move(lowered));
  }
  // Sorting by the trimmed text and erasing equal neighbours keeps one copy of each repeated line;
  // output order is lost and the lines come back sorted.
  std::ranges::sort(scan.error_lines, {}, &std::pair<std::string, std::string>::first);
  const auto [first, last] =
      std::ranges::unique(scan.error_lines, {}, &std::pair<std::string, std::string>::first);
  scan.error_lines.erase(first, last);
  return scan;
}

// The three fixed issues below are copied unchanged whenever their marks are found, so their
// evidence never quotes the actual output.
const DoctorIssue kNetworkDownloadFailed{
    .id = "gradle_network_download_failed",
    .severity = Severity::Error,
    .category = "Network",
    .title = "Gradle dependency download failed",
    .message =
        "Gradle could not download required build artifacts because the network connection timed "
        "out.",
    .evidence =
        {"Gradle reported a network connection timeout while downloading build artifacts.",
         "Flutter reported: Gradle threw an error while downloading artifacts from the network."},
    .recommendation = "Check your internet connection and retry the Android build.",
    .fix_type = FixType::GradleNetworkRetry,
    .fix_description = "Check the internet connection and retry the build.",
    .requires_confirmation = false,
};

const DoctorIssue kDeveloperModeRequired{
    .id = "windows_developer_mode_required",
    .severity = Severity::Error,
    .category = "Environment",
    .title = "Windows Developer Mode is required",
    .message =
        "Flutter plugins require Windows symlink support, but Developer Mode is currently "
        "disabled.",
    .evidence = {"Flutter reported that building with plugins requires symlink support.",
                 "Flutter requested that Windows Developer Mode be enabled.",
                 "Windows Developer Mode can be opened with: start ms-settings:developers"},
    .recommendation = "Enable Developer Mode in Windows Settings, then run the project again.",
    .fix_type = FixType::WindowsDeveloperMode,
    .fix_description =
        "Developer Mode is a Windows system setting and should be enabled by the user before "
        "running Flutter projects that require symlink support.",
    .requires_confirmation = false,
};

const DoctorIssue kGradleMigrationRequired{
    .id = "flutter_gradle_migration_required",
    .severity = Severity::Error,
    .category = "Android",
    .title = "Flutter Gradle migration required",
    .message =
        "This project uses the older Flutter Gradle plugin integration, which is not supported by "
        "the installed Flutter SDK.",
    .evidence = {"android/settings.gradle uses the legacy app_plugin_loader.gradle integration.",
                 "Flutter reported that the app_plugin_loader Gradle plugin can no longer be "
                 "applied using the old apply script method."},
    .recommendation =
        "Migrate the project to Flutter's declarative Gradle plugin configuration before running "
        "the Android build again.",
    .fix_type = FixType::ManualGradleMigration,
    .fix_description =
        "Manual migration is recommended because changing the Android Gradle configuration can "
        "affect the project's existing build setup.",
    .requires_confirmation = false,
};

// Per-category texts for run_output_issue; fix_available says whether the category's fix is
// offered at all.
struct GroupTexts {
  std::string_view category;
  const char* title;
  const char* recommendation;
  FixType fix_type;
  const char* fix_description;
  bool fix_available;
};

// The kinds in the order their issues are appended; "Unknown" stands for any other kind.
constexpr std::array<GroupTexts, 8> kGroups{{
    {"Web", "Flutter web build errors detected",
     "Check Flutter web compatibility and update affected web packages.",
     FixType::WebDependencyUpdate,
     "Review the affected web packages and update only versions compatible with the installed "
     "Flutter SDK.",
     true},
    {"Dart", "Dart API compatibility errors detected",
     "Review the affected package versions for compatibility with the installed Flutter/Dart SDK.",
     FixType::DependencyUpdate,
     "Identify the affected package and update it to a version compatible with the installed "
     "Flutter/Dart SDK.",
     true},
    {"Build", "Flutter build errors detected",
     "Review the build output and identify the first underlying compilation error.", FixType::None,
     "Inspect the first underlying build error before applying any project changes.", false},
    {"Device", "Run target errors detected",
     "Check that a supported Flutter device or emulator is available.", FixType::None,
     "Select or start a supported Flutter device or emulator.", false},
    {"Android", "Android build errors detected",
     "Review the Android Gradle, SDK and Java configuration.", FixType::AndroidConfiguration,
     "Review Android, Gradle, AGP and Java compatibility before changing the project.", true},
    {"Dependencies", "Dependency errors detected",
     "Run flutter pub get and review the affected dependency versions.", FixType::PubGet,
     "Run flutter pub get to refresh dependency resolution after validating the dependency "
     "configuration.",
     true},
    {"Code", "Errors in the project's own code detected",
     "Fix the reported errors in the project's source files, then run the project again.",
     FixType::None,
     "Correct the code at the reported file and line; no dependency change is involved.", false},
    {"Unknown", "Flutter errors detected", "Review the Flutter output for the underlying cause.",
     FixType::None,
     "Inspect the Flutter output and identify the underlying cause before applying changes.",
     false},
}};

// Searches every entry but the last, so a category without its own entry, and "Unknown" itself,
// both land on the final Unknown texts.
std::size_t group_index(std::string_view category) {
  for (std::size_t i = 0; i + 1 < kGroups.size(); ++i) {
    if (kGroups[i].category == category) return i;
  }
  return kGroups.size() - 1;
}

}  // namespace

// Lower-cases the whole line without trimming, then classifies it.
OutputLineClass classify_output_line(std::string_view line) {
  return classify_lowered(core::to_lower_unicode(line));
}

// Returns the sorted, deduplicated and trimmed error lines without their lower-cased forms.
std::vector<std::string> collect_error_lines(std::string_view output) {
  std::vector<std::string> lines;
  for (auto& [line, lowered] : scan_output(output).error_lines) lines.push_back(std::move(line));
  return lines;
}

std::string rewrite_web_line(std::string_view line) {
  const std::string lowered = core::to_lower_unicode(line);
  // Only lines classed as Web are rewritten, so a line naming both "dart2js" and
  // "app_plugin_loader.gradle" is classed Android first and returned as it is.
  if (classify_lowered(lowered).category != "Web") return std::string(line);
  return rewrite_lowered_web_line(lowered, line);
}

// The id is run_output_ plus the lower-cased category, and texts are deduplicated before counting,
// so the number in the message matches the evidence shown.
DoctorIssue run_output_issue(std::string_view category, std::vector<std::string> texts) {
  core::sort_unique(texts);
  const GroupTexts& group = kGroups[group_index(category)];
  const std::size_t count = texts.size();
  return DoctorIssue{
      .id = "run_output_" + core::to_lower_unicode(category),
      .severity = Severity::Error,
      .category = std::string(category),
      .title = group.title,
      .message = fmt::format("{} error{} were detected in the Flutter run output.", count,
                             count == 1 ? "" : "s"),
      .evidence = std::move(texts),
      .recommendation = group.recommendation,
      .fix_available = group.fix_available,
      .fix_type = group.fix_type,
      .fix_description = group.fix_description,
  };
}

// A line lies inside a dependency when it shows a pub cache path, or a package: URI whose name is
// non-empty and differs from own_package; with own_package "myapp", "package:myapp/x.dart" does
// not count and "package:http/src/a.dart" does.
bool is_located_in_package(std::string_view lowered_line, std::string_view own_package) {
  for (std::string_view cache : {".pub-cache/", "pub/cache/", "pub\\cache\\", "pub.dev/"}) {
    if (lowered_line.find(cache) != std::string_view::npos) return true;
  }
  constexpr std::string_view kUri = "package:";
  for (std::size_t at = lowered_line.find(kUri); at != std::string_view::npos;
       at = lowered_line.find(kUri, at + 1)) {
    const std::string_view rest = lowered_line.substr(at + kUri.size());
    const std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos && slash > 0 && rest.substr(0, slash) != own_package) {
      return true;
    }
  }
  return false;
}

// Package locations are ruled out first, so a .dart: location inside the pub cache or under
// another package's URI never counts as the project's own code.
bool is_own_code_error(std::string_view lowered_line, std::string_view own_package) {
  if (is_located_in_package(lowered_line, own_package)) return false;
  // A compiler location: "lib/main.dart:12:7: Error: ...".
  for (std::size_t at = lowered_line.find(".dart:"); at != std::string_view::npos;
       at = lowered_line.find(".dart:", at + 1)) {
    // Six is the length of ".dart:", so digit indexes the character right after the colon.
    const std::size_t digit = at + 6;
    if (digit < lowered_line.size() && lowered_line[digit] >= '0' && lowered_line[digit] <= '9') {
      return true;
    }
  }
  return false;
}

// Whole-text rules fire on marks from any line, even lines not kept as errors; the migration issue
// needs both the loader file name and one of the two texts about applying it.
void analyze_run_output(std::string_view output, IssueList& issues, std::string_view own_package) {
  OutputScan scan = scan_output(output);
  if (NeedleSet::any(scan.found, kNetwork)) issues.push_back(kNetworkDownloadFailed);
  if (NeedleSet::any(scan.found, kDeveloperMode)) issues.push_back(kDeveloperModeRequired);
  if (NeedleSet::any(scan.found, kPluginLoader) &&
      NeedleSet::any(scan.found, kPluginLoaderApplied)) {
    issues.push_back(kGradleMigrationRequired);
  }

  // Lines are bucketed by kGroups index, so issues come out in that fixed order rather than in
  // output order; categories records each bucket's name for the issue id.
  std::array<std::vector<std::string>, kGroups.size()> groups;
  std::array<std::string_view, kGroups.size()> categories{};
  for (auto& [line, lowered] : scan.error_lines) {
    // find_all is zero only when no skipped text occurs, so any match drops the line.
    if (kSkipped.find_all(lowered) != 0) continue;
    std::string_view category = classify_lowered(lowered).category;
    // Only an error inside a package can be a package's incompatibility.
    if (category == "Dart" && is_own_code_error(lowered, own_package)) category = "Code";
    const std::size_t index = group_index(category);
    categories[index] = category;
    // Web lines are replaced by their summary, so many web errors can collapse into one evidence
    // line once run_output_issue deduplicates them.
    groups[index].push_back(category == "Web" ? rewrite_lowered_web_line(lowered, line)
                                              : std::move(line));
  }
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (!groups[i].empty()) issues.push_back(run_output_issue(categories[i], std::move(groups[i])));
  }
}

}  // namespace halbor::doctor
