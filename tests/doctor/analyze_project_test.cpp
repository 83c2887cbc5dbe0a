/*
 * Runs the analyze_project_doctor command from end to end through the ProjectChecksTest fixture.
 * The fixture supplies a temporary project folder, a fake machine where Flutter and tools can be
 * installed, a dispatcher, and the helpers analyze, ids, issue and evidence. The tests check the
 * exact compact JSON of a report and which arguments can make the command fail. They also check
 * how a missing pubspec.lock is reported, that issues keep the order of the steps that produced
 * them, that a report with only info issues is healthy, and which Android and SDK issues each
 * stored sample project gets.
 */
#include "doctor/analyze_project.h"

#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "project_checks_fixture.h"

namespace halbor::doctor {
namespace {

using core::Json;
using testing::ProjectChecksTest;

// An empty folder gives exactly one error, missing_pubspec, so the counts are 1, 0 and 0 and
// healthy is false. The literal string fixes the key order and the null fix fields, and it shows
// requires_confirmation set to true even when no fix is available.
TEST_F(ProjectChecksTest, AnEmptyFolderAnswersTheExactCompactReport) {
  // The output argument may be an empty string, but the key itself must be present, as the next
  // test shows.
  const core::Answer answer = dispatcher.call("analyze_project_doctor",
                                              Json{{"projectPath", project.str()}, {"output", ""}});
  ASSERT_TRUE(answer.ok) << answer.json_text;
  EXPECT_EQ(
      answer.json_text,
      R"({"healthy":false,"errors":1,"warnings":0,"info":0,"issues":[{"id":"missing_pubspec",)"
      R"("severity":"error","category":"Flutter","title":"Flutter project manifest is missing",)"
      R"("message":"pubspec.yaml was not found in the selected project.","evidence":)"
      R"(["Expected file: pubspec.yaml"],"affected_packages":[],"recommendation":)"
      R"("Open the root folder of a Flutter project containing pubspec.yaml.",)"
      R"("fix_available":false,"fix_type":"none","fix_package":null,"fix_version":null,)"
      R"("fix_command":null,"fix_description":null,"requires_confirmation":true}]})");
}

// Only a project path that is not a directory, or a missing output key, makes the command answer
// with an error. A path to a file and a path that does not exist both give the same message.
TEST_F(ProjectChecksTest, OnlyTheProjectPathCanFail) {
  const std::string file = project.write("pubspec.yaml", "name: app\n").string();
  EXPECT_EQ(dispatcher.err("analyze_project_doctor", {{"projectPath", file}, {"output", ""}}),
            "Project path is not a directory.");
  EXPECT_EQ(dispatcher.err("analyze_project_doctor",
                           {{"projectPath", project.str() + "/missing"}, {"output", "x"}}),
            "Project path is not a directory.");
  // When output is left out, argument validation fails with a message that names both the command
  // and the key.
  EXPECT_EQ(dispatcher.err("analyze_project_doctor", {{"projectPath", project.str()}}),
            "invalid args `output` for command `analyze_project_doctor`: command "
            "analyze_project_doctor missing required key output");

  // Nothing else stops the analysis: unreadable files, tools that fail, hostile text.
  project.mkdir("pubspec.lock");
  // Here the manifest holds non-text bytes, the lock path is a directory and the app Gradle script
  // is 64 KiB of zero bytes.
  project.write("pubspec.yaml", std::string("\x00\xFF", 2));
  project.write("android/app/build.gradle", std::string(1 << 16, '\0'));
  // The fake java always exits with status 1.
  machine.write_executable("bin/java", "#!/bin/sh\nexit 1\n");
  // The explicit length of 18 keeps the trailing zero byte as part of the run output.
  const Json report = analyze(std::string("\xFF\xFE binary output \x00", 18));
  EXPECT_TRUE(report.is_object());
  // Whatever issues are found, the error, warning and info counters must add up to the number of
  // entries in issues.
  EXPECT_EQ(report["errors"].get<int>() + report["warnings"].get<int>() + report["info"].get<int>(),
            static_cast<int>(report["issues"].size()));
}

// Many repositories commit no pubspec.lock: the missing lock is its own warning with its
// fix, and a run that failed for another reason is not blamed on dependencies.
TEST_F(ProjectChecksTest, AProjectWithoutALockKeepsItsOwnWarning) {
  // Flutter 3.16 is installed and the project has android and web folders but no lock. The run
  // output describes an install failure that has nothing to do with dependencies.
  install_flutter(testing::kFlutter3_16);
  project.write("pubspec.yaml",
                "name: app\nenvironment:\n  sdk: ^3.2.0\ndependencies:\n  flutter:\n"
                "    sdk: flutter\n  http: ^1.1.0\n");
  project.mkdir("android");
  project.mkdir("web");
  const Json report = analyze(
      "Installing build/app/outputs/flutter-apk/app-debug.apk...\n"
      "Error: ADB exited with exit code 1\n"
      "Performing Streamed Install\n\n"
      "adb: failed to install build/app/outputs/flutter-apk/app-debug.apk: Failure "
      "[INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.example.app signatures do not match "
      "newer version; ignoring!]\n"
      "Error launching application on sdk gphone64 x86 64.\n");
  const std::vector<std::string> found = ids(report);
  // Neither dependency issue may appear, because this run output does not report a dependency
  // failure.
  EXPECT_EQ(std::count(found.begin(), found.end(), "root_dependency_compatibility"), 0)
      << report.dump(2);
  EXPECT_EQ(std::count(found.begin(), found.end(), "dependency_lock_missing"), 0);
  // The missing lock is reported on its own as a warning, with a pub_get fix that runs flutter pub
  // get and a single evidence line naming the expected file.
  const Json missing = issue(report, "missing_pubspec_lock");
  EXPECT_EQ(missing["severity"], "warning");
  EXPECT_EQ(missing["fix_available"], true);
  EXPECT_EQ(missing["fix_type"], "pub_get");
  EXPECT_EQ(missing["fix_command"], "flutter pub get");
  EXPECT_EQ(evidence(missing), std::vector<std::string>{"Expected file: pubspec.lock"});

  // Beside a dependency failure of the run, the missing lock is part of the blocking cause.
  const Json solving = analyze(
      "Resolving dependencies...\n"
      "Because app depends on http ^9.0.0 which doesn't match any versions, version solving "
      "failed.\n");
  // When the run output reports that version solving failed, root_dependency_compatibility must be
  // the first issue in the report.
  EXPECT_EQ(ids(solving).front(), "root_dependency_compatibility") << solving.dump(2);
  const std::vector<std::string> root = evidence(solving["issues"][0]);
  // The missing-lock evidence line must appear exactly once in that first issue's evidence, not
  // twice.
  EXPECT_EQ(std::count(root.begin(), root.end(), "Expected file: pubspec.lock"), 1);
}

// This project asks for Flutter 3.19 or later while 3.16 is installed. It has no web folder,
// overrides http, and declares AGP 8.1.0 through a buildscript classpath, so several steps each
// add issues.
TEST_F(ProjectChecksTest, StepsAppendInTheirOrder) {
  project.write("pubspec.yaml",
                "name: app\nenvironment:\n  sdk: '>=3.0.0 <4.0.0'\n  flutter: '>=3.19.0'\n"
                "dependencies:\n  http: ^1.1.0\ndependency_overrides:\n  http: 1.1.0\n");
  project.write("pubspec.lock", "packages:\n  http: {version: '1.1.0'}\n");
  project.write("android/build.gradle",
                "buildscript {\n  dependencies {\n"
                "    classpath 'com.android.tools.build:gradle:8.1.0'\n  }\n}\n");
  install_flutter(testing::kFlutter3_16);
  const Json report = analyze();
  const std::vector<std::string> found = ids(report);
  // Each group keeps the order of the steps that made it.
  const std::vector<std::vector<std::string>> orders = {
      {"android_configuration", "agp_version_too_old"},
      {"web_platform_missing", "flutter_sdk_incompatible", "sdk_environment",
       "dependency_overrides"},
  };
  // Each order is checked as a subsequence, because every search starts where the previous id was
  // found. For example, a report of [android_configuration, x, agp_version_too_old] passes, but
  // one with the two ids swapped fails on the second.
  for (const auto& order : orders) {
    auto at = found.begin();
    for (const auto& id : order) {
      at = std::find(at, found.end(), id);
      EXPECT_NE(at, found.end()) << id << " missing or out of order in " << report.dump();
    }
  }
  // The report also contains error-level issues, so it must not be healthy.
  EXPECT_FALSE(report["healthy"].get<bool>());
}

// With a lock, both platform folders, a plain SDK constraint and Flutter 3.16 installed, only two
// info issues remain.
TEST_F(ProjectChecksTest, OnlyInfoIssuesAreHealthy) {
  project.write("pubspec.yaml", "name: app\nenvironment:\n  sdk: ^3.0.0\n");
  project.write("pubspec.lock", "packages: {}\n");
  project.mkdir("android");
  project.mkdir("web");
  install_flutter(testing::kFlutter3_16);
  const Json report = analyze();
  // The ids are compared in order, so android_configuration must come before sdk_environment.
  EXPECT_EQ(ids(report), (std::vector<std::string>{"android_configuration", "sdk_environment"}));
  // Info issues alone leave the report healthy, with zero errors and zero warnings.
  EXPECT_TRUE(report["healthy"].get<bool>());
  EXPECT_EQ(report["errors"], 0);
  EXPECT_EQ(report["warnings"], 0);
  EXPECT_EQ(report["info"], 2);
}

// What this machine (Flutter 3.16.0, Dart 3.2.0, Java 17) finds in each real project.
TEST_F(ProjectChecksTest, RealProjectsGetAReport) {
  install_flutter(testing::kFlutter3_16);
  // Each sample project folder is paired with the Android and SDK ids it must produce on this
  // machine.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"Best-Flutter-UI-Templates@1f1c6bf",
       {"android_configuration", "agp_version_too_old", "dart_sdk_incompatible"}},
      {"Best-Flutter-UI-Templates@80b00ca",
       {"android_configuration", "agp_version_too_old", "dart_sdk_incompatible"}},
      {"Best-Flutter-UI-Templates@dfb202f",
       {"android_configuration", "agp_version_too_old", "dart_sdk_incompatible"}},
      {"FlutterEbookApp@a843ae8", {"android_configuration", "agp_version_too_old"}},
      {"gallery@37f5b43d",
       {"android_configuration", "agp_version_too_old", "flutter_sdk_incompatible",
        "dart_sdk_incompatible"}},
      {"gallery@cfcb9dbd", {"android_configuration", "agp_version_too_old"}},
      {"lichess-mobile@7b06b26bb",
       {"android_configuration", "flutter_sdk_incompatible", "dart_sdk_incompatible"}},
      {"localsend@5264f659",
       {"android_configuration", "flutter_sdk_incompatible", "dart_sdk_incompatible"}},
      {"smooth-app@3fde3e6f",
       {"android_configuration", "agp_version_too_old", "dart_sdk_incompatible"}},
      {"spotube@826c8e4d",
       {"android_configuration", "agp_version_too_old", "flutter_sdk_incompatible"}},
  };
  // Sample projects are read from the doctor/projects folder of the test fixtures.
  const std::filesystem::path root = testing::fixtures_dir() / "doctor" / "projects";
  for (const auto& [name, want] : expected) {
    const Json report = dispatcher.ok("analyze_project_doctor",
                                      {{"projectPath", (root / name).string()}, {"output", ""}});
    std::vector<std::string> android_and_sdk;
    for (const auto& item : report["issues"]) {
      // sdk_environment is left out, so only the version and configuration ids listed above take
      // part in the comparison.
      if ((item["category"] == "Android" || item["category"] == "SDK") &&
          item["id"] != "sdk_environment") {
        android_and_sdk.push_back(item["id"]);
      }
    }
    std::vector<std::string> sorted_want = want;
    std::sort(sorted_want.begin(), sorted_want.end());
    // Both lists are sorted, so the comparison ignores the order in which the steps report their
    // issues.
    std::sort(android_and_sdk.begin(), android_and_sdk.end());
    EXPECT_EQ(android_and_sdk, sorted_want) << name << ": " << report.dump();
    // Every sample project must come out unhealthy.
    EXPECT_FALSE(report["healthy"].get<bool>()) << name;
  }
}

}  // namespace
}  // namespace halbor::doctor
