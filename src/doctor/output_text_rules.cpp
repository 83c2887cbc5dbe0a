// The output text rules that run after the package compatibility analysis.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "doctor/analysis_steps.h"
#include "doctor/needle_set.h"

namespace halbor::doctor {
namespace {

// What a rule's issue also depends on: the list as the earlier steps and rules left it.
enum class Guard {
  // No dependence on the list: a matching needle alone adds the issue.
  None,
  UnlessWebPlatformMissing,  // the missing web folder says it more precisely
  UnlessAnError,             // a generic compile error only when nothing explains the failure
};

// One text rule: when any of its needles occurs in the output and its guard allows, a copy of its
// issue is appended. Fields the issue does not name keep DoctorIssue's defaults, so rules that
// never set fix_available offer no fix.
struct Rule {
  // Each rule needs at least one non-empty needle, and all rules together may hold at most 64, the
  // limit of NeedleSet; the nine rules here hold 26.
  std::vector<std::string_view> needles;  // any of them, found without regard to case
  // Defaults to None, so only the web rule and the compile rule name a guard.
  Guard guard = Guard::None;
  // Appended as a copy without looking for an issue of the same id already in the list.
  DoctorIssue issue;
};

// In the order their issues are listed.
const Rule kRules[] = {
    {
        .needles = {"this application is not configured to build on the web"},
        .guard = Guard::UnlessWebPlatformMissing,
        .issue =
            {
                .id = "web_not_configured",
                .severity = Severity::Warning,
                .category = "Web",
                .title = "Web support is not configured",
                .message = "Flutter attempted to build the project for web, but web platform "
                           "configuration is missing.",
                .evidence =
                    {"Flutter reported: This application is not configured to build on the web."},
                .recommendation = "If this project should support web, add the Flutter web "
                                  "platform configuration and run the project again.",
            },
    },
    {
        .needles = {"dependencies are affected by security advisories"},
        .issue =
            {
                .id = "dependency_security",
                .severity = Severity::Warning,
                .category = "Security",
                .title = "Dependency security advisories detected",
                .message = "One or more project dependencies are affected by security advisories.",
                .evidence = {"Flutter reported dependency security advisories."},
                .recommendation = "Review the affected dependencies and update them to secure "
                                  "compatible versions.",
                .fix_type = FixType::DependencyUpdate,
                .fix_description = "A secure compatible dependency version must be determined "
                                   "before changing the project.",
            },
    },
    {
        .needles = {"packages have newer versions incompatible with dependency constraints"},
        .issue =
            {
                .id = "dependency_updates_available",
                .severity = Severity::Info,
                .category = "Dependencies",
                .title = "Dependency updates are available",
                .message = "Some dependencies have newer versions, but the current project "
                           "constraints prevent those versions from being selected.",
                .evidence = {"Flutter reported newer package versions incompatible with current "
                             "constraints."},
                .recommendation = "Review dependency constraints before upgrading. This is "
                                  "informational and does not necessarily indicate a problem.",
                .fix_type = FixType::DependencyUpdate,
                .fix_description = "Dependency constraints may need to be changed before newer "
                                   "versions can be selected.",
            },
    },
    {
        .needles = {"pub get failed", "version solving failed", "could not find a version",
                    "failed to resolve"},
        .issue =
            {
                .id = "dependency_resolution",
                .severity = Severity::Error,
                .category = "Dependencies",
                .title = "Dependency resolution failed",
                .message = "Flutter could not resolve the project's dependency graph.",
                .evidence = {"Dependency resolution failure detected in Flutter output."},
                .recommendation = "Review pubspec.yaml constraints and conflicting dependency "
                                  "versions, then run flutter pub get.",
                .fix_available = true,
                .fix_type = FixType::PubGet,
                .fix_command = "flutter pub get",
                .fix_description =
                    "Re-run dependency resolution using the existing pubspec.yaml constraints.",
            },
    },
    {
        .needles = {"target of uri doesn't exist", "could not find package"},
        .issue =
            {
                .id = "missing_dependency",
                .severity = Severity::Error,
                .category = "Dependencies",
                .title = "Missing dependency or import detected",
                .message = "Flutter could not resolve one or more imported packages or files.",
                .evidence = {"Target of URI does not exist or package could not be found."},
                .recommendation = "Check the import path and pubspec.yaml dependencies, then run "
                                  "flutter pub get.",
                .fix_available = true,
                .fix_type = FixType::PubGet,
                .fix_command = "flutter pub get",
                .fix_description = "Resolve the project's declared dependencies and regenerate "
                                   "dependency resolution.",
            },
    },
    {
        .needles = {"gradle build failed", "could not resolve all files", "android gradle plugin",
                    "a problem occurred configuring project",
                    "a problem occurred evaluating project"},
        .issue =
            {
                .id = "android_build",
                .severity = Severity::Error,
                .category = "Android",
                .title = "Android build configuration issue",
                .message = "Gradle or Android Gradle Plugin reported a build failure.",
                .evidence = {"Gradle/Android build failure detected in Flutter output."},
                .recommendation =
                    "Check Gradle, Android Gradle Plugin, Java and compileSdk compatibility.",
            },
    },
    {
        .needles = {"unsupported class file major version", "unsupported java", "requires java",
                    "invalid source release", "class file has wrong version", "incompatible java"},
        .issue =
            {
                .id = "java_compatibility",
                .severity = Severity::Error,
                .category = "Android",
                .title = "Java compatibility issue",
                .message = "The Android build is using an incompatible Java version.",
                .evidence = {"Flutter/Gradle reported a Java compatibility error."},
                .recommendation = "Check the project's Gradle and Android Gradle Plugin "
                                  "requirements against the installed Java version.",
            },
    },
    {
        .needles = {"no supported devices", "no devices found", "no devices detected"},
        .issue =
            {
                .id = "no_device",
                .severity = Severity::Warning,
                .category = "Devices",
                .title = "No runnable device detected",
                .message = "Flutter could not find a supported run target.",
                .evidence = {"Flutter reported that no supported device was available."},
                .recommendation =
                    "Connect an Android device/emulator or select an available desktop/web target.",
            },
    },
    {
        .needles = {"error:", "compilation failed", "failed to compile"},
        .guard = Guard::UnlessAnError,
        .issue =
            {
                .id = "compile_error",
                .severity = Severity::Error,
                .category = "Dart",
                .title = "Compilation error detected",
                .message = "Flutter reported a compilation error, but Project Doctor could not "
                           "identify a more specific root cause yet.",
                .evidence = {"A compiler error was detected in Flutter output."},
                .recommendation = "Inspect the first compiler error in the Flutter output.",
            },
    },
};

// All rules' needles in one set, scanned in one pass; each rule's bits in rule order.
struct RuleNeedles {
  // Built from all rules' needles concatenated in kRules order, so needle i of the set is the i-th
  // needle counted across the rules.
  NeedleSet needles;
  // masks[r] selects rule r's needles among the found bits.
  std::vector<std::uint64_t> masks;
};

RuleNeedles rule_needles() {
  std::vector<std::string_view> all;
  std::vector<std::uint64_t> masks;
  for (const Rule& rule : kRules) {
    // Taken before this rule's needles are appended, so the rule's first bit is the count so far.
    // For example, the fourth rule starts at 3 and has four needles, giving needle_bits(3, 4) =
    // 0b1111 << 3 = 0x78.
    masks.push_back(
        needle_bits(static_cast<unsigned>(all.size()), static_cast<unsigned>(rule.needles.size())));
    all.insert(all.end(), rule.needles.begin(), rule.needles.end());
  }
  return {NeedleSet(all), std::move(masks)};
}

// Built once during static initialization, after kRules, which is defined earlier in this file.
// Each call then needs only one scan over the output, however many rules there are.
const RuleNeedles kRuleNeedles = rule_needles();

// Exact id comparison over the whole list, including issues this call has already appended.
bool has_id(const IssueList& issues, std::string_view id) {
  return std::ranges::any_of(issues, [&](const DoctorIssue& issue) { return issue.id == id; });
}

// Any Error issue counts, whether it came from earlier steps or from rules above in kRules.
bool has_error(const IssueList& issues) {
  return std::ranges::any_of(
      issues, [](const DoctorIssue& issue) { return issue.severity == Severity::Error; });
}

}  // namespace

// Scans the output once, then walks the rules in kRules order. The issues are therefore listed in
// table order, and each guard sees what the rules above it added. The set folds ASCII letters, so
// matching those letters does not rely on the text being lowered.
void apply_output_text_rules(std::string_view lowered_output, IssueList& issues) {
  // Bit i set means needle i occurred somewhere. Positions and counts are not kept, so a rule
  // fires once however often its needles appear.
  const std::uint64_t found = kRuleNeedles.needles.find_all(lowered_output);
  for (std::size_t i = 0; i < std::size(kRules); ++i) {
    const Rule& rule = kRules[i];
    // Skips rules none of whose needles occurred. For example, output holding only "version
    // solving failed" sets bit 4, which lies inside mask 0x78, so dependency_resolution is
    // appended.
    if (!NeedleSet::any(found, kRuleNeedles.masks[i])) continue;
    // Checked against the list as it stands at this point; no rule in this table adds
    // web_platform_missing, so only an earlier step can.
    if (rule.guard == Guard::UnlessWebPlatformMissing && has_id(issues, "web_platform_missing"))
      continue;
    // compile_error is last in kRules, so Error issues appended in this same call by
    // dependency_resolution, missing_dependency, android_build or java_compatibility also suppress
    // it. For example, output with both "error:" and "gradle build failed" yields android_build
    // only.
    if (rule.guard == Guard::UnlessAnError && has_error(issues)) continue;
    issues.push_back(rule.issue);
  }
}

}  // namespace halbor::doctor
