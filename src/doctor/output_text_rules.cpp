// The output text rules that run after the package compatibility analysis.

#include <algorithm>

#include "doctor/analysis_steps.h"
#include "doctor/fixed_issue.h"

namespace halbor::doctor {
namespace {

constexpr FixedIssue kWebNotConfigured{
    "web_not_configured",
    "warning",
    "Web",
    "Web support is not configured",
    "Flutter attempted to build the project for web, but web platform configuration is missing.",
    {"Flutter reported: This application is not configured to build on the web."},
    "If this project should support web, add the Flutter web platform configuration and run the "
    "project again.",
    false,
    "none",
    nullptr,
    nullptr,
    true};

constexpr FixedIssue kDependencySecurity{
    "dependency_security",
    "warning",
    "Security",
    "Dependency security advisories detected",
    "One or more project dependencies are affected by security advisories.",
    {"Flutter reported dependency security advisories."},
    "Review the affected dependencies and update them to secure compatible versions.",
    false,
    "dependency_update",
    nullptr,
    "A secure compatible dependency version must be determined before changing the project.",
    true};

constexpr FixedIssue kDependencyUpdatesAvailable{
    "dependency_updates_available",
    "info",
    "Dependencies",
    "Dependency updates are available",
    "Some dependencies have newer versions, but the current project constraints prevent those "
    "versions from being selected.",
    {"Flutter reported newer package versions incompatible with current constraints."},
    "Review dependency constraints before upgrading. This is informational and does not "
    "necessarily indicate a problem.",
    false,
    "dependency_update",
    nullptr,
    "Dependency constraints may need to be changed before newer versions can be selected.",
    true};

constexpr FixedIssue kDependencyResolution{
    "dependency_resolution",
    "error",
    "Dependencies",
    "Dependency resolution failed",
    "Flutter could not resolve the project's dependency graph.",
    {"Dependency resolution failure detected in Flutter output."},
    "Review pubspec.yaml constraints and conflicting dependency versions, then run flutter pub "
    "get.",
    true,
    "pub_get",
    "flutter pub get",
    "Re-run dependency resolution using the existing pubspec.yaml constraints.",
    true};

constexpr FixedIssue kMissingDependency{
    "missing_dependency",
    "error",
    "Dependencies",
    "Missing dependency or import detected",
    "Flutter could not resolve one or more imported packages or files.",
    {"Target of URI does not exist or package could not be found."},
    "Check the import path and pubspec.yaml dependencies, then run flutter pub get.",
    true,
    "pub_get",
    "flutter pub get",
    "Resolve the project's declared dependencies and regenerate dependency resolution.",
    true};

constexpr FixedIssue kAndroidBuild{
    "android_build",
    "error",
    "Android",
    "Android build configuration issue",
    "Gradle or Android Gradle Plugin reported a build failure.",
    {"Gradle/Android build failure detected in Flutter output."},
    "Check Gradle, Android Gradle Plugin, Java and compileSdk compatibility.",
    false,
    "none",
    nullptr,
    nullptr,
    true};

constexpr FixedIssue kJavaCompatibility{
    "java_compatibility",
    "error",
    "Android",
    "Java compatibility issue",
    "The Android build is using an incompatible Java version.",
    {"Flutter/Gradle reported a Java compatibility error."},
    "Check the project's Gradle and Android Gradle Plugin requirements against the installed Java "
    "version.",
    false,
    "none",
    nullptr,
    nullptr,
    true};

constexpr FixedIssue kNoDevice{"no_device",
                               "warning",
                               "Devices",
                               "No runnable device detected",
                               "Flutter could not find a supported run target.",
                               {"Flutter reported that no supported device was available."},
                               "Connect an Android device/emulator or select an available "
                               "desktop/web target.",
                               false,
                               "none",
                               nullptr,
                               nullptr,
                               true};

constexpr FixedIssue kCompileError{
    "compile_error",
    "error",
    "Dart",
    "Compilation error detected",
    "Flutter reported a compilation error, but Project Doctor could not identify a more specific "
    "root cause yet.",
    {"A compiler error was detected in Flutter output."},
    "Inspect the first compiler error in the Flutter output.",
    false,
    "none",
    nullptr,
    nullptr,
    true};

bool has_id(const IssueList& issues, std::string_view id) {
  return std::ranges::any_of(issues, [&](const DoctorIssue& issue) { return issue.id == id; });
}

bool has_error(const IssueList& issues) {
  return std::ranges::any_of(issues,
                             [](const DoctorIssue& issue) { return issue.severity == "error"; });
}

}  // namespace

void apply_output_text_rules(std::string_view lowered_output, IssueList& issues) {
  const std::string_view text = lowered_output;
  if (text.find("this application is not configured to build on the web") !=
          std::string_view::npos &&
      !has_id(issues, "web_platform_missing")) {
    issues.push_back(to_issue(kWebNotConfigured));
  }
  if (text.find("dependencies are affected by security advisories") != std::string_view::npos) {
    issues.push_back(to_issue(kDependencySecurity));
  }
  if (text.find("packages have newer versions incompatible with dependency constraints") !=
      std::string_view::npos) {
    issues.push_back(to_issue(kDependencyUpdatesAvailable));
  }
  if (contains_any(text, {"pub get failed", "version solving failed", "could not find a version",
                          "failed to resolve"})) {
    issues.push_back(to_issue(kDependencyResolution));
  }
  if (contains_any(text, {"target of uri doesn't exist", "could not find package"})) {
    issues.push_back(to_issue(kMissingDependency));
  }
  if (contains_any(text, {"gradle build failed", "could not resolve all files",
                          "android gradle plugin", "a problem occurred configuring project",
                          "a problem occurred evaluating project"})) {
    issues.push_back(to_issue(kAndroidBuild));
  }
  if (contains_any(
          text, {"unsupported class file major version", "unsupported java", "requires java",
                 "invalid source release", "class file has wrong version", "incompatible java"})) {
    issues.push_back(to_issue(kJavaCompatibility));
  }
  if (contains_any(text, {"no supported devices", "no devices found", "no devices detected"})) {
    issues.push_back(to_issue(kNoDevice));
  }
  if (!has_error(issues) &&
      contains_any(text, {"error:", "compilation failed", "failed to compile"})) {
    issues.push_back(to_issue(kCompileError));
  }
}

}  // namespace halbor::doctor
