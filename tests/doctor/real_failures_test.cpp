// Failed runs of the kinds users hit, in the shape the Flutter tool prints them, through the
// output steps of the analysis in the frame's order.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/text.h"
#include "doctor/analysis_steps.h"
#include "fake_flutter_listings.h"

namespace halbor::doctor {
namespace {

using Lines = std::vector<std::string>;
using testing::doctor_fixture;

// Reads the file in binary mode, so every byte, including any CR, reaches the analysis unchanged.
std::string read_fixture(const std::string& name) {
  std::ifstream in(doctor_fixture(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Collects issue ids in report order, so a test can compare the whole sequence in one check.
std::vector<std::string> ids(const IssueList& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.id);
  return out;
}

// Resolved versions passed to the compatibility step as the project's lock. They show up in
// evidence and fix descriptions, such as archive 3.3.2 and get 4.6.5 in the package API test.
const LockVersions kShopLocks{{"archive", "3.3.2"},
                              {"excel", "2.0.1"},
                              {"get", "4.6.5"},
                              {"google_sign_in_web", "0.10.2+1"},
                              {"url_launcher_web", "2.0.16"},
                              {"flutter_slidable", "1.3.2"}};
// Only packages listed here get a "declared constraint" evidence line. That is why get has one in
// the API test and archive does not.
const DeclaredConstraints kShopConstraints{
    {"get", "^4.6.5"}, {"excel", "^2.0.1"}, {"flutter_slidable", "^1.3.0"}};

class RealFailuresTest : public testing::FakeFlutterListings {
 protected:
  // Every test starts from the same pubspec, which diagnose reads back and passes to the
  // compatibility step.
  void SetUp() override { project.write("pubspec.yaml", read_fixture("shop_app/pubspec.yaml")); }

  // Steps 7 to 10 after the project checks found `before`, as the frame runs them.
  DoctorReport diagnose(const std::string& log, IssueList before = {}) {
    // Output logs live under outputs/, beside the shop_app project files.
    const std::string output = read_fixture("outputs/" + log);
    IssueList issues = std::move(before);
    ::testing::internal::CaptureStdout();
    // Only this step sees the raw output; the next two steps receive the Unicode-lowered copy.
    analyze_run_output(output, issues);
    const std::string lowered = core::to_lower_unicode(output);
    // A missing pubspec reads as empty text instead of failing the call.
    analyze_package_compatibility(project.path(), project.read("pubspec.yaml").value_or(""),
                                  lowered, kShopLocks, kShopConstraints, issues);
    apply_output_text_rules(lowered, issues);
    // Stdout from all three steps is kept, so tests can check whether the dependency listings ran.
    diagnostics = ::testing::internal::GetCapturedStdout();
    // Consolidation runs before make_report, so the counts and the health flag reflect the merged
    // root causes.
    return make_report(consolidate_root_causes(std::move(issues)));
  }

  // Overwritten by each diagnose call.
  std::string diagnostics;
};

// Each log must give exactly these ids in this order. The error count must equal the number of
// ids, so every expected issue is an error and no report can be healthy.
TEST_F(RealFailuresTest, EachLogGetsItsDiagnosis) {
  const struct {
    const char* log;
    Lines ids;
  } cases[] = {
      {"run_android_java21_unsupported_class_file.txt",
       {"run_output_android", "java_compatibility", "run_output_build"}},
      {"run_android_agp8_requires_java17.txt",
       {"run_output_android", "android_build", "java_compatibility", "run_output_build"}},
      {"run_android_kotlin_plugin_too_old.txt",
       {"run_output_android", "android_build", "run_output_build"}},
      {"run_android_min_sdk_conflict.txt", {"run_output_android", "run_output_build"}},
      {"run_android_network_timeout.txt", {"run_output_android", "gradle_network_download_failed"}},
      {"run_windows_developer_mode.txt", {"windows_developer_mode_required"}},
      {"run_android_gradle_migration.txt", {"flutter_gradle_migration_required"}},
      {"run_hot_restart_package_compile_error.txt", {"run_output_dart"}},
      {"run_linux_package_api_errors.txt", {"root_dependency_compatibility", "run_output_build"}},
      {"pub_get_version_solving_failed.txt", {"root_dependency_compatibility"}},
      {"build_web_platform_view_registry.txt",
       {"root_dependency_compatibility", "root_web_compatibility", "run_output_build"}},
  };
  // The fixture's recorded calls and the project persist across loop iterations; only diagnostics
  // is reset by each diagnose call.
  for (const auto& c : cases) {
    const DoctorReport report = diagnose(c.log);
    EXPECT_EQ(ids(report.issues), c.ids) << c.log;
    EXPECT_FALSE(report.healthy) << c.log;
    EXPECT_EQ(report.errors, c.ids.size()) << c.log;
  }
}

TEST_F(RealFailuresTest, GradleEvidenceKeepsTheToolsLines) {
  const DoctorReport report = diagnose("run_android_min_sdk_conflict.txt");
  ASSERT_EQ(report.issues.size(), 2u);
  // The manifest line and the Gradle task line stay in the first issue's evidence as the tool
  // printed them.
  EXPECT_EQ(report.issues[0].evidence,
            (Lines{"/home/dev/shop_app/android/app/src/debug/AndroidManifest.xml Error:",
                   "Error: Gradle task assembleDebug failed with exit code 1"}));
  // The message counts the two errors found in the run output.
  EXPECT_EQ(report.issues[0].message, "2 errors were detected in the Flutter run output.");
  EXPECT_EQ(report.issues[1].evidence,
            (Lines{"BUILD FAILED in 4s", "FAILURE: Build failed with an exception."}));
  // No API pattern: the listings never ran.
  EXPECT_EQ(diagnostics, "");
  // Nothing was recorded, showing that the fake Flutter tool was never invoked for this log.
  EXPECT_EQ(recorded(), "");
}

// Overrides in use are a note; the Java mismatch the checks found leads the report.
TEST_F(RealFailuresTest, AConcreteAndroidCauseFromTheChecksDropsTheGenericFindings) {
  // Issues built as the project checks would report them; only id, severity and category are set.
  DoctorIssue configuration;
  configuration.id = "android_configuration";
  configuration.severity = Severity::Info;
  configuration.category = "Android";
  DoctorIssue java;
  java.id = "android_java_incompatible";
  java.severity = Severity::Error;
  java.category = "Android";
  DoctorIssue overrides;
  overrides.id = "dependency_overrides";
  overrides.severity = Severity::Info;
  overrides.category = "Dependencies";
  // Passed as `before`, so these issues precede the output findings in the list that consolidation
  // sees.
  const DoctorReport report =
      diagnose("run_android_agp8_requires_java17.txt", {configuration, java, overrides});
  // The generic run_output_android, android_build and run_output_build findings from this log are
  // dropped, because android_java_incompatible is a concrete Android cause. java_compatibility
  // stays, and the overrides note moves after the Android issues.
  EXPECT_EQ(ids(report.issues), (Lines{"android_configuration", "android_java_incompatible",
                                       "java_compatibility", "dependency_overrides"}));
  // The two Java findings are the errors; the configuration and overrides issues are the two info
  // entries.
  EXPECT_EQ(report.errors, 2u);
  EXPECT_EQ(report.info, 2u);
}

// The only error is inside a package in the pub cache; nothing explains it as a dependency
// root cause, so the report must not read healthy.
TEST_F(RealFailuresTest, APackageCompileErrorIsNotHealthy) {
  const DoctorReport report = diagnose("run_hot_restart_package_compile_error.txt");
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_FALSE(report.healthy);
  // The pub-cache path line is kept unchanged as the only evidence.
  EXPECT_EQ(report.issues[0].evidence,
            (Lines{"../../.pub-cache/hosted/pub.dev/flutter_neumorphic-3.2.0/lib/src/widget/"
                   "app_bar.dart:147:56: Error: The getter 'bodyText2' isn't defined for the "
                   "class 'TextTheme'."}));
}

// The fix names excel 2.0.1 -> 2.1.0 because excel is archive's direct parent. The description
// also lists get 4.6.5 -> 4.6.6 from the outdated listing. Evidence pairs each API line with the
// package's resolved version, and with its constraint where one is declared.
TEST_F(RealFailuresTest, PackageApiErrorsProposeTargetedUpdates) {
  const DoctorReport report = diagnose("run_linux_package_api_errors.txt");
  ASSERT_EQ(report.issues.size(), 2u);
  EXPECT_EQ(issue_to_json(report.issues[0]).dump(), core::Json::parse(R"({
    "id": "root_dependency_compatibility", "severity": "error", "category": "Root Cause",
    "title": "Dependency compatibility is blocking the build",
    "message": "One or more resolved dependency versions use APIs that are incompatible with the current Flutter/Dart SDK.",
    "evidence": [
      "archive — Uses UnmodifiableUint8ListView, which is unavailable in the current Dart SDK.",
      "archive: resolved version `3.3.2`.",
      "get — Uses ThemeData.backgroundColor, which is unavailable in the current Flutter API.",
      "get: declared constraint `^4.6.5`, resolved version `4.6.5`."],
    "affected_packages": ["archive 3.3.2", "get 4.6.5"],
    "recommendation": "Review the affected package versions and apply only targeted, compatible dependency updates. Avoid blindly upgrading the entire dependency graph.",
    "fix_available": true, "fix_type": "dependency_update", "fix_package": "excel",
    "fix_version": "2.1.0", "fix_command": null,
    "fix_description": "excel: 2.0.1 -> 2.1.0\nget: 4.6.5 -> 4.6.6",
    "requires_confirmation": true})")
                                                        .dump());
  // The build-tool lines go to the separate run_output_build issue, not to the root.
  EXPECT_EQ(report.issues[1].evidence,
            (Lines{"Error: Build process failed", "Target kernel_snapshot failed: Exception"}));
  // The dependency step prints the pub deps JSON it read, then the affected package archive and
  // its direct parent excel, the package the fix names.
  EXPECT_EQ(diagnostics, "STDOUT:\n" +
                             std::string(core::trim(read_fixture("shop_app/pub_deps.json"))) +
                             "\n[Doctor] Affected package: archive\n"
                             "[Doctor] Direct parents found: {\"excel\"}\n");
}

TEST_F(RealFailuresTest, WebPackagesGoToTheWebRoot) {
  // Both roots and the build finding are reported, with the dependency root first.
  const DoctorReport report = diagnose("build_web_platform_view_registry.txt");
  ASSERT_EQ(report.issues.size(), 3u);
  // The web packages are affected but carry no evidence and are left out of the root.
  EXPECT_EQ(report.issues[0].evidence, Lines{});
  EXPECT_EQ(report.issues[0].affected_packages, Lines{});
  EXPECT_EQ(to_text(report.issues[0].fix_type), "none");
  // The web root's evidence is the compilation line plus one line per outdated web package, in
  // sorted order.
  EXPECT_EQ(report.issues[1].evidence,
            (Lines{"Flutter web compilation failed during Dart-to-JavaScript compilation.",
                   "google_sign_in_web: Uses the outdated platformViewRegistry web API.",
                   "url_launcher_web: Uses the outdated platformViewRegistry web API."}));
  EXPECT_EQ(report.issues[2].evidence,
            (Lines{"Error: Compilation failed.",
                   "Exception: Failed to compile application for the Web."}));
}

// Each log is rewritten with CRLF line ends and run through the same steps. The report JSON must
// match the LF run's, so the CRs must change no id, evidence line or count.
TEST_F(RealFailuresTest, WindowsLineEndsReadTheSame) {
  for (const char* log :
       {"run_android_kotlin_plugin_too_old.txt", "build_web_platform_view_registry.txt"}) {
    std::string crlf;
    for (char c : read_fixture(std::string("outputs/") + log)) {
      // Puts a CR before each LF; a log already holding CRLF would end up with CR CR LF.
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    // diagnose has already consolidated these issues, so only make_report is applied to them
    // below.
    IssueList unix_issues = diagnose(log).issues;
    IssueList issues;
    ::testing::internal::CaptureStdout();
    analyze_run_output(crlf, issues);
    const std::string lowered = core::to_lower_unicode(crlf);
    analyze_package_compatibility(project.path(), project.read("pubspec.yaml").value_or(""),
                                  lowered, kShopLocks, kShopConstraints, issues);
    apply_output_text_rules(lowered, issues);
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(report_to_json(make_report(consolidate_root_causes(std::move(issues)))),
              report_to_json(make_report(std::move(unix_issues))))
        << log;
  }
}

}  // namespace
}  // namespace halbor::doctor
