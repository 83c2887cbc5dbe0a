// Whole reports of analyze_project_doctor for a project with its tools and a failed run.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "fake_flutter_listings.h"

namespace halbor::doctor {
namespace {

using core::Json;
using Lines = std::vector<std::string>;
using testing::doctor_fixture;

// The fixture is read in binary mode, so its line ends reach the command unchanged.
std::string read_fixture(const std::string& name) {
  std::ifstream in(doctor_fixture(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps report order, so comparisons check both which issues appear and the order in which they
// are ranked.
Lines ids(const Json& report) {
  Lines out;
  for (const auto& issue : report["issues"]) out.push_back(issue["id"].get<std::string>());
  return out;
}

// The shop app with an Android module on a current plugin, Java 17 and the fake Flutter tool.
class DoctorReportTest : public testing::FakeFlutterListings {
 protected:
  // The members are initialized in declaration order. `machine` must exist before `tools` uses its
  // path.
  testing::TempDir machine;
  // JAVA_HOME is held unset for each test, so the java found is the fake one in machine/bin.
  testing::ScopedEnv java_home{"JAVA_HOME", std::nullopt};
  // The search path puts machine/bin ahead of the shared fake tools directory.
  testing::ScopedPath tools{{machine.path() / "bin", testing::fake_tools_dir()}};
  testing::Dispatcher dispatcher;

  void SetUp() override {
    // The fake java prints a Java 17 version banner.
    testing::write_printing_tool(machine, "bin/java", "openjdk version \"17.0.8\" 2023-07-18\n", 2,
                                 0, testing::WindowsForm::Exe);
    project.write("pubspec.yaml", read_fixture("shop_app/pubspec.yaml"));
    project.write("pubspec.lock", read_fixture("shop_app/pubspec.lock"));
    // This gives the project an Android module: a plugin loader, Android Gradle plugin 8.11.1 and
    // a Gradle 8.13 wrapper.
    project.write("android/settings.gradle",
                  "plugins {\n    id \"dev.flutter.flutter-plugin-loader\" version \"1.0.0\"\n"
                  "    id \"com.android.application\" version \"8.11.1\" apply false\n}\n"
                  "include \":app\"\n");
    project.write("android/gradle/wrapper/gradle-wrapper.properties",
                  "distributionUrl=https\\://services.gradle.org/distributions/"
                  "gradle-8.13-all.zip\n");
    // An empty web directory is enough to make the web folder exist.
    project.mkdir("web");
  }

  // The report for the output; what the auxiliary runs printed goes to `diagnostics`.
  Json analyze(const std::string& output) {
    ::testing::internal::CaptureStdout();
    // Standard output is captured only for the duration of this call. `diagnostics` therefore
    // holds what the auxiliary runs printed during the latest analyze and nothing from earlier
    // calls.
    Json report = dispatcher.ok("analyze_project_doctor",
                                {{"projectPath", project.str()}, {"output", output}});
    diagnostics = ::testing::internal::GetCapturedStdout();
    return report;
  }
  // This appends a dependency_overrides section that pins intl, on top of the fixture pubspec.
  void use_overrides() {
    project.write("pubspec.yaml", read_fixture("shop_app/pubspec.yaml") +
                                      "\ndependency_overrides:\n  intl: 0.18.0\n");
  }

  // Each analyze call overwrites this value.
  std::string diagnostics;
};

// Four issues appear: two errors and two infos. The dependency root issue ranks first, and its fix
// names excel as the package to update.
TEST_F(DoctorReportTest, PackageApiErrors) {
  const Json report = analyze(read_fixture("outputs/run_linux_package_api_errors.txt"));
  EXPECT_EQ(ids(report), (Lines{"root_dependency_compatibility", "android_configuration",
                                "sdk_environment", "run_output_build"}));
  EXPECT_EQ(report["errors"], 2);
  EXPECT_EQ(report["warnings"], 0);
  EXPECT_EQ(report["info"], 2);
  EXPECT_EQ(report["issues"][0], Json::parse(R"({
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
    "requires_confirmation": true})"));
  // The build issue's evidence keeps only the two failure lines from the run output.
  EXPECT_EQ(report["issues"][3]["evidence"], Json::parse(R"(["Error: Build process failed",
                            "Target kernel_snapshot failed: Exception"])"));
  // The graph walk from the affected archive package up to its direct parent excel is printed as
  // diagnostics, not put in the report.
  EXPECT_NE(diagnostics.find("[Doctor] Affected package: archive\n"
                             "[Doctor] Direct parents found: {\"excel\"}\n"),
            std::string::npos)
      << diagnostics;
}

// Overrides in use are a note, not a blocked build: no dependency root issue comes first.
TEST_F(DoctorReportTest, OverridesAndAJavaFailure) {
  // The overrides written here stay in place for the second analyze below.
  use_overrides();
  const Json full = analyze(read_fixture("outputs/run_android_java21_unsupported_class_file.txt"));
  EXPECT_EQ(ids(full), (Lines{"android_configuration", "run_output_android", "java_compatibility",
                              "sdk_environment", "dependency_overrides", "run_output_build"}));
  EXPECT_EQ(full["errors"], 3);
  EXPECT_EQ(full["info"], 3);
  EXPECT_EQ(full["issues"][4]["severity"], "info");
  EXPECT_EQ(full["issues"][4]["category"], "Dependencies");

  // The failure as Gradle words it, without the tool's framing: the Java issue leads.
  const Json excerpt = analyze(
      "* What went wrong:\n"
      "Could not open cp_settings generic class cache for settings file "
      "'/home/dev/shop_app/android/settings.gradle' "
      "(/home/dev/.gradle/caches/7.5/scripts/6kc1w4vbkd9x8i4ouhqkd2t5y).\n"
      "> BUG! exception in phase 'semantic analysis' in source unit '_BuildScript_' Unsupported "
      "class file major version 65\n");
  // The excerpt lacks the Flutter run's framing, so neither run_output issue appears, and the Java
  // issue moves up to second place.
  EXPECT_EQ(ids(excerpt), (Lines{"android_configuration", "java_compatibility", "sdk_environment",
                                 "dependency_overrides"}));
  // Only one error remains, compared with three for the full log.
  EXPECT_EQ(excerpt["errors"], 1);
}

// A compile error inside a package marks the report unhealthy. No dependency root issue is raised,
// and the empty diagnostics show that no dependency graph walk was printed.
TEST_F(DoctorReportTest, APackageCompileErrorIsNotHealthy) {
  const Json report = analyze(read_fixture("outputs/run_hot_restart_package_compile_error.txt"));
  EXPECT_EQ(ids(report), (Lines{"android_configuration", "sdk_environment", "run_output_dart"}));
  EXPECT_EQ(report["healthy"], false);
  EXPECT_EQ(report["errors"], 1);
  EXPECT_EQ(diagnostics, "");
}

}  // namespace
}  // namespace halbor::doctor
