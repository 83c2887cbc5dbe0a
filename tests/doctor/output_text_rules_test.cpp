/*
 * Tests apply_output_text_rules, which reads lowered tool output and appends catalogue issues to a
 * list in the rules' table order. Some rules also look at the list they append to. An issue
 * already present can keep a rule from firing, and compile_error is added only when no
 * error-severity issue is present. The later tests check the JSON and the fields that each rule's
 * issue carries.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/text.h"
#include "doctor/analysis_steps.h"

namespace halbor::doctor {
namespace {

using Lines = std::vector<std::string>;

// Ids keep list order, so each check also pins the order of the issues.
std::vector<std::string> ids(const IssueList& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.id);
  return out;
}

// The rules expect lowered text, so the output goes through to_lower_unicode first. The list
// starts empty unless a test seeds it.
IssueList apply(std::string_view output, IssueList issues = {}) {
  apply_output_text_rules(core::to_lower_unicode(output), issues);
  return issues;
}

// Builds an issue with only id and severity set, which is all the list-reading rules look at.
DoctorIssue issue_with(std::string id, Severity severity) {
  DoctorIssue issue;
  issue.id = std::move(id);
  issue.severity = severity;
  return issue;
}

// Each output triggers one rule. Where the text also holds an error line, as in the missing-file
// case, the rule's own error keeps compile_error out. Empty output adds nothing.
TEST(OutputTextRulesTest, EachRuleOnItsOwn) {
  const struct {
    const char* output;
    Lines ids;
  } cases[] = {
      {"This application is not configured to build on the web.\nTo add web support to a "
       "project, run `flutter create .`.",
       {"web_not_configured"}},
      {"2 dependencies are affected by security advisories.", {"dependency_security"}},
      {"7 packages have newer versions incompatible with dependency constraints.",
       {"dependency_updates_available"}},
      {"Because shop_app depends on flutter_slidable >=3.1.0 which requires SDK version >=3.0.0 "
       "<4.0.0, version solving failed.",
       {"dependency_resolution"}},
      {"Could not find a version that matches the constraint", {"dependency_resolution"}},
      {"lib/main.dart:3:8: Error: Error when reading 'lib/missing.dart': No such file\n"
       "error - Target of URI doesn't exist: 'package:foo/foo.dart'",
       {"missing_dependency"}},
      {"* What went wrong:\nA problem occurred configuring project ':app'.", {"android_build"}},
      {"Could not resolve all files for configuration ':app:debugCompileClasspath'.",
       {"android_build"}},
      {"> BUG! exception in phase 'semantic analysis' in source unit '_BuildScript_' Unsupported "
       "class file major version 65",
       {"java_compatibility"}},
      {"error: invalid source release: 17", {"java_compatibility"}},
      {"No supported devices connected.", {"no_device"}},
      {"No supported devices found with name or id matching 'emulator-5554'.", {"no_device"}},
      {"Failed to compile application.", {"compile_error"}},
      {"Compilation failed.", {"compile_error"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(apply(c.output)), c.ids) << c.output;
}

// Each line trips a different rule, and the ids come back in the rules' table order.
TEST(OutputTextRulesTest, AllRulesInTableOrder) {
  const std::string output =
      "This application is not configured to build on the web.\n"
      "1 dependencies are affected by security advisories\n"
      "3 packages have newer versions incompatible with dependency constraints.\n"
      "pub get failed\n"
      "Could not find package \"foo\"\n"
      "Gradle build failed to produce an .apk file.\n"
      "Unsupported Java version\n"
      "No devices detected\n"
      "Error: x\n";
  // compile_error is held back by the errors the earlier rules added.
  EXPECT_EQ(ids(apply(output)),
            (Lines{"web_not_configured", "dependency_security", "dependency_updates_available",
                   "dependency_resolution", "missing_dependency", "android_build",
                   "java_compatibility", "no_device"}));
}

TEST(OutputTextRulesTest, RulesThatLookAtTheList) {
  const std::string web = "This application is not configured to build on the web.";
  // Having web_platform_missing in the list stops web_not_configured, so the list comes back
  // unchanged.
  EXPECT_EQ(ids(apply(web, {issue_with("web_platform_missing", Severity::Info)})),
            (Lines{"web_platform_missing"}));

  // Warnings and information do not hold compile_error back; an error does.
  EXPECT_EQ(ids(apply("Error: x", {issue_with("missing_pubspec_lock", Severity::Warning),
                                   issue_with("dependency_overrides", Severity::Info)})),
            (Lines{"missing_pubspec_lock", "dependency_overrides", "compile_error"}));
  // agp_version_too_old has error severity, so Error: x adds nothing.
  EXPECT_EQ(ids(apply("Error: x", {issue_with("agp_version_too_old", Severity::Error)})),
            (Lines{"agp_version_too_old"}));
  // no_device is a warning and adds no error of its own.
  EXPECT_EQ(ids(apply("No devices found\nerror: y")), (Lines{"no_device", "compile_error"}));
}

TEST(OutputTextRulesTest, IssueTexts) {
  // The pub get failure adds dependency_resolution, which is an error, so error: x adds no
  // compile_error and only one issue remains.
  const IssueList issues = apply("pub get failed\nerror: x");
  ASSERT_EQ(issues.size(), 1u);
  // Both sides are dumped from Json values, so the literal's spacing and line breaks do not affect
  // the comparison.
  EXPECT_EQ(issue_to_json(issues[0]).dump(), core::Json::parse(R"({
    "id": "dependency_resolution", "severity": "error", "category": "Dependencies",
    "title": "Dependency resolution failed",
    "message": "Flutter could not resolve the project's dependency graph.",
    "evidence": ["Dependency resolution failure detected in Flutter output."],
    "affected_packages": [],
    "recommendation": "Review pubspec.yaml constraints and conflicting dependency versions, then run flutter pub get.",
    "fix_available": true, "fix_type": "pub_get", "fix_package": null, "fix_version": null,
    "fix_command": "flutter pub get",
    "fix_description": "Re-run dependency resolution using the existing pubspec.yaml constraints.",
    "requires_confirmation": true})")
                                                 .dump());
  // With nothing else in the list, the same kind of error line does produce compile_error, which
  // offers no fix and leaves the fix fields null.
  const IssueList compile = apply("Error: x");
  ASSERT_EQ(compile.size(), 1u);
  EXPECT_EQ(issue_to_json(compile[0]).dump(), core::Json::parse(R"({
    "id": "compile_error", "severity": "error", "category": "Dart",
    "title": "Compilation error detected",
    "message": "Flutter reported a compilation error, but Project Doctor could not identify a more specific root cause yet.",
    "evidence": ["A compiler error was detected in Flutter output."], "affected_packages": [],
    "recommendation": "Inspect the first compiler error in the Flutter output.",
    "fix_available": false, "fix_type": "none", "fix_package": null, "fix_version": null,
    "fix_command": null, "fix_description": null, "requires_confirmation": true})")
                                                  .dump());
  // no_device carries warning severity, unlike the two error issues above.
  const IssueList device = apply("No devices found");
  ASSERT_EQ(device.size(), 1u);
  EXPECT_EQ(device[0].category, "Devices");
  EXPECT_EQ(to_text(device[0].severity), "warning");
  EXPECT_EQ(device[0].recommendation,
            "Connect an Android device/emulator or select an available desktop/web target.");
}

TEST(OutputTextRulesTest, CatalogueFields) {
  // Every rule but compile_error fires, and no line holds an error marker, so the eight issues
  // line up with the cases by index.
  const std::string output =
      "This application is not configured to build on the web.\n"
      "1 dependencies are affected by security advisories\n"
      "3 packages have newer versions incompatible with dependency constraints.\n"
      "pub get failed\nCould not find package \"foo\"\nGradle build failed\n"
      "Unsupported Java version\nNo devices detected\n";
  const struct {
    const char* id;
    const char* severity;
    const char* category;
    const char* fix_type;
    bool fix_available;
    std::optional<std::string> fix_command;
    bool has_fix_description;
  } cases[] = {
      {"web_not_configured", "warning", "Web", "none", false, std::nullopt, false},
      {"dependency_security", "warning", "Security", "dependency_update", false, std::nullopt,
       true},
      {"dependency_updates_available", "info", "Dependencies", "dependency_update", false,
       std::nullopt, true},
      {"dependency_resolution", "error", "Dependencies", "pub_get", true, "flutter pub get", true},
      {"missing_dependency", "error", "Dependencies", "pub_get", true, "flutter pub get", true},
      {"android_build", "error", "Android", "none", false, std::nullopt, false},
      {"java_compatibility", "error", "Android", "none", false, std::nullopt, false},
      {"no_device", "warning", "Devices", "none", false, std::nullopt, false},
  };
  const IssueList issues = apply(output);
  // A size mismatch stops the test before the index loop could read past the cases.
  ASSERT_EQ(issues.size(), std::size(cases));
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const auto& c = cases[i];
    const DoctorIssue& issue = issues[i];
    EXPECT_EQ(issue.id, c.id);
    EXPECT_EQ(to_text(issue.severity), c.severity) << c.id;
    EXPECT_EQ(issue.category, c.category) << c.id;
    EXPECT_EQ(to_text(issue.fix_type), c.fix_type) << c.id;
    EXPECT_EQ(issue.fix_available, c.fix_available) << c.id;
    // Only the two pub_get issues carry a command. Both dependency_update issues have a
    // description but no fix available.
    EXPECT_EQ(issue.fix_command, c.fix_command) << c.id;
    EXPECT_EQ(issue.fix_description.has_value(), c.has_fix_description) << c.id;
    // Every catalogue issue holds one evidence line, no packages and no fix target, and each asks
    // for confirmation.
    EXPECT_EQ(issue.evidence.size(), 1u) << c.id;
    EXPECT_TRUE(issue.affected_packages.empty()) << c.id;
    EXPECT_EQ(issue.fix_package, std::nullopt) << c.id;
    EXPECT_EQ(issue.fix_version, std::nullopt) << c.id;
    EXPECT_TRUE(issue.requires_confirmation) << c.id;
  }
}

}  // namespace
}  // namespace halbor::doctor
