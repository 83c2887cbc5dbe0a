// The output text rules that run after the package compatibility analysis.

#include <algorithm>

#include "doctor/analysis_steps.h"
#include "doctor/needle_set.h"

namespace halbor::doctor {
namespace {

const DoctorIssue kWebNotConfigured{
    .id = "web_not_configured",
    .severity = Severity::Warning,
    .category = "Web",
    .title = "Web support is not configured",
    .message =
        "Flutter attempted to build the project for web, but web platform configuration is "
        "missing.",
    .evidence = {"Flutter reported: This application is not configured to build on the web."},
    .recommendation =
        "If this project should support web, add the Flutter web platform configuration and run "
        "the project again.",
};

const DoctorIssue kDependencySecurity{
    .id = "dependency_security",
    .severity = Severity::Warning,
    .category = "Security",
    .title = "Dependency security advisories detected",
    .message = "One or more project dependencies are affected by security advisories.",
    .evidence = {"Flutter reported dependency security advisories."},
    .recommendation =
        "Review the affected dependencies and update them to secure compatible versions.",
    .fix_type = FixType::DependencyUpdate,
    .fix_description =
        "A secure compatible dependency version must be determined before changing the project.",
};

const DoctorIssue kDependencyUpdatesAvailable{
    .id = "dependency_updates_available",
    .severity = Severity::Info,
    .category = "Dependencies",
    .title = "Dependency updates are available",
    .message =
        "Some dependencies have newer versions, but the current project constraints prevent those "
        "versions from being selected.",
    .evidence = {"Flutter reported newer package versions incompatible with current constraints."},
    .recommendation =
        "Review dependency constraints before upgrading. This is informational and does not "
        "necessarily indicate a problem.",
    .fix_type = FixType::DependencyUpdate,
    .fix_description =
        "Dependency constraints may need to be changed before newer versions can be selected.",
};

const DoctorIssue kDependencyResolution{
    .id = "dependency_resolution",
    .severity = Severity::Error,
    .category = "Dependencies",
    .title = "Dependency resolution failed",
    .message = "Flutter could not resolve the project's dependency graph.",
    .evidence = {"Dependency resolution failure detected in Flutter output."},
    .recommendation =
        "Review pubspec.yaml constraints and conflicting dependency versions, then run flutter pub "
        "get.",
    .fix_available = true,
    .fix_type = FixType::PubGet,
    .fix_command = "flutter pub get",
    .fix_description = "Re-run dependency resolution using the existing pubspec.yaml constraints.",
};

const DoctorIssue kMissingDependency{
    .id = "missing_dependency",
    .severity = Severity::Error,
    .category = "Dependencies",
    .title = "Missing dependency or import detected",
    .message = "Flutter could not resolve one or more imported packages or files.",
    .evidence = {"Target of URI does not exist or package could not be found."},
    .recommendation =
        "Check the import path and pubspec.yaml dependencies, then run flutter pub get.",
    .fix_available = true,
    .fix_type = FixType::PubGet,
    .fix_command = "flutter pub get",
    .fix_description =
        "Resolve the project's declared dependencies and regenerate dependency resolution.",
};

const DoctorIssue kAndroidBuild{
    .id = "android_build",
    .severity = Severity::Error,
    .category = "Android",
    .title = "Android build configuration issue",
    .message = "Gradle or Android Gradle Plugin reported a build failure.",
    .evidence = {"Gradle/Android build failure detected in Flutter output."},
    .recommendation = "Check Gradle, Android Gradle Plugin, Java and compileSdk compatibility.",
};

const DoctorIssue kJavaCompatibility{
    .id = "java_compatibility",
    .severity = Severity::Error,
    .category = "Android",
    .title = "Java compatibility issue",
    .message = "The Android build is using an incompatible Java version.",
    .evidence = {"Flutter/Gradle reported a Java compatibility error."},
    .recommendation =
        "Check the project's Gradle and Android Gradle Plugin requirements against the installed "
        "Java version.",
};

const DoctorIssue kNoDevice{
    .id = "no_device",
    .severity = Severity::Warning,
    .category = "Devices",
    .title = "No runnable device detected",
    .message = "Flutter could not find a supported run target.",
    .evidence = {"Flutter reported that no supported device was available."},
    .recommendation =
        "Connect an Android device/emulator or select an available desktop/web target.",
};

const DoctorIssue kCompileError{
    .id = "compile_error",
    .severity = Severity::Error,
    .category = "Dart",
    .title = "Compilation error detected",
    .message =
        "Flutter reported a compilation error, but Project Doctor could not identify a more "
        "specific root cause yet.",
    .evidence = {"A compiler error was detected in Flutter output."},
    .recommendation = "Inspect the first compiler error in the Flutter output.",
};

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
  const DoctorIssue* issue;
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
  return std::ranges::any_of(
      issues, [](const DoctorIssue& issue) { return issue.severity == Severity::Error; });
}

}  // namespace

void apply_output_text_rules(std::string_view lowered_output, IssueList& issues) {
  const std::uint64_t found = kRuleNeedles.find_all(lowered_output);
  for (const Rule& rule : kRules) {
    if (!NeedleSet::any(found, rule.needles)) continue;
    // Two rules also look at what the list holds by now.
    if (rule.issue == &kWebNotConfigured && has_id(issues, "web_platform_missing")) continue;
    if (rule.issue == &kCompileError && has_error(issues)) continue;
    issues.push_back(*rule.issue);
  }
}

}  // namespace halbor::doctor
