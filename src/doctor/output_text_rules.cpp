// The output text rules that run after the package compatibility analysis.

#include <algorithm>

#include "doctor/analysis_steps.h"
#include "doctor/fixed_issue.h"
#include "doctor/needle_set.h"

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

// The conditions' needles, one run per rule in rule order.
const NeedleSet kRuleNeedles{
    "this application is not configured to build on the web",
    "dependencies are affected by security advisories",
    "packages have newer versions incompatible with dependency constraints",
    "pub get failed",
    "version solving failed",
    "could not find a version",
    "failed to resolve",
    "target of uri doesn't exist",
    "could not find package",
    "gradle build failed",
    "could not resolve all files",
    "android gradle plugin",
    "a problem occurred configuring project",
    "a problem occurred evaluating project",
    "unsupported class file major version",
    "unsupported java",
    "requires java",
    "invalid source release",
    "class file has wrong version",
    "incompatible java",
    "no supported devices",
    "no devices found",
    "no devices detected",
    "error:",
    "compilation failed",
    "failed to compile"};

struct Rule {
  std::uint64_t needles;
  const FixedIssue* issue;
};

const Rule kRules[] = {
    {needle_bits(0, 1), &kWebNotConfigured},
    {needle_bits(1, 1), &kDependencySecurity},
    {needle_bits(2, 1), &kDependencyUpdatesAvailable},
    {needle_bits(3, 4), &kDependencyResolution},
    {needle_bits(7, 2), &kMissingDependency},
    {needle_bits(9, 5), &kAndroidBuild},
    {needle_bits(14, 6), &kJavaCompatibility},
    {needle_bits(20, 3), &kNoDevice},
    {needle_bits(23, 3), &kCompileError},
};

bool has_id(const IssueList& issues, std::string_view id) {
  return std::ranges::any_of(issues, [&](const DoctorIssue& issue) { return issue.id == id; });
}

bool has_error(const IssueList& issues) {
  return std::ranges::any_of(issues,
                             [](const DoctorIssue& issue) { return issue.severity == "error"; });
}

}  // namespace

void apply_output_text_rules(std::string_view lowered_output, IssueList& issues) {
  const std::uint64_t found = kRuleNeedles.find_all(lowered_output);
  for (const Rule& rule : kRules) {
    if (!NeedleSet::any(found, rule.needles)) continue;
    // Two rules also look at what the list holds by now.
    if (rule.issue == &kWebNotConfigured && has_id(issues, "web_platform_missing")) continue;
    if (rule.issue == &kCompileError && has_error(issues)) continue;
    issues.push_back(to_issue(*rule.issue));
  }
}

}  // namespace halbor::doctor
