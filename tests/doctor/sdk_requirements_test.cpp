/*
 * Tests the SDK requirement checks. find_version_word picks a version word out of a tool's label,
 * and sdk_constraint_allows evaluates a pubspec environment constraint against a parsed version
 * triple. The SdkCheckTest fixture runs the whole project analysis against fake Flutter and Dart
 * tools on a simulated machine, then keeps the report issues whose category is "SDK", in report
 * order. Its constructor writes a default pubspec with the Dart constraint >=3.0.0 <4.0.0, which
 * single tests overwrite before calling analyze.
 */
#include "doctor/sdk_requirements.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "project_checks_fixture.h"

namespace halbor::doctor {
namespace {

using core::Json;
using testing::ProjectChecksTest;

// A word needs three numeric dot-separated parts. "3.16" and "1.2.x" are rejected, and a leading
// plus in each part is accepted. "-beta" and "+hotfix.9" suffixes are kept, but "-0.1.pre" and
// "-5.0.pre.114" make the word fail. In both two-word rows the second word is returned. The
// multi-byte sequences around 3.19.6 separate words and are not part of the result.
TEST(VersionWordTest, NeedsThreeNumericParts) {
  struct Case {
    const char* label;
    std::optional<std::string_view> expected;
  };
  const Case cases[] = {
      {"Flutter 3.16.0", "3.16.0"},
      {"Flutter 3.2.0-beta", "3.2.0-beta"},
      {"Flutter 3.16", std::nullopt},
      {"Flutter 3.16.0-0.1.pre", std::nullopt},
      {"Flutter 1.12.13+hotfix.9", "1.12.13+hotfix.9"},
      {"Flutter 1.25.0-5.0.pre.114", std::nullopt},
      {"Dart SDK version: 3.2.0 (stable) (Tue Nov 14 18:26:59 2023 +0000)", "3.2.0"},
      {"v3.16.0 3.17.0", "3.17.0"},
      {"+1.+2.+3", "+1.+2.+3"},
      {"4294967296.0.0 4294967295.0.0", "4294967295.0.0"},
      {"1.2.x", std::nullopt},
      {"Flutter\xC2\xA0"
       "3.19.6\xE2\x80\x83",
       "3.19.6"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_version_word(c.label), c.expected) << c.label;
}

// Empty, blank, "any", "*" and "Not specified" allow every version. ^a.b.c with a > 0 allows up to
// the next major, so ^0.5.2 stops before 0.6.0 and ^0.0.3 allows only 0.0.3. Space-separated
// comparisons must all hold, and "||" alternatives need only one. A bare version is exact, with
// missing parts read as zero ("3.2" matches 3.2.0). Terms that do not parse drop out: ">= 2.0.0"
// acts as exact 2.0.0. An empty alternative allows anything.
TEST(SdkConstraintTest, EvaluatesCaretComparisonsAndAlternatives) {
  struct Case {
    const char* constraint;
    const char* installed;
    bool allowed;
  };
  const Case cases[] = {
      {"", "1.0.0", true},
      {"  ", "1.0.0", true},
      {"any", "1.0.0", true},
      {"*", "1.0.0", true},
      {" Not specified ", "1.0.0", true},
      {"^3.10.0", "3.16.0", true},
      {"^4.0.0", "3.16.0", false},
      {">=3.19.0", "3.16.0", false},
      {"^3.16.1", "3.16.0", false},
      {"^0.5.2", "0.5.9", true},
      {"^0.5.2", "0.6.0", false},
      {"^0.0.3", "0.0.3", true},
      {"^0.0.3", "0.0.4", false},
      {">=2.17.0 <4.0.0", "3.2.0", true},
      {">=2.12.0 <3.0.0", "3.2.0", false},
      {">=1.0.0 <2.0.0 || >=3.0.0", "1.5.0", true},
      {">=1.0.0 <2.0.0 || >=3.0.0", "3.1.0", true},
      {">=1.0.0 <2.0.0 || >=3.0.0", "2.1.0", false},
      {"<=3.2.0", "3.2.0", true},
      {">3.2.0", "3.2.0", false},
      {"<3.2.0", "3.2.0", false},
      {"=3.2.0", "3.2.0", true},
      {"3.2.0", "3.2.1", false},
      {"3.2", "3.2.0", true},
      {">= 2.0.0", "2.0.0", true},
      {">= 2.0.0", "2.5.0", false},
      {">=3.0.0-0 <4.0.0", "3.0.0", true},
      {">= ^ < =", "9.9.9", true},
      {"banana", "1.0.0", true},
      {"||", "1.0.0", true},
      {"<1.0.0 ||", "2.0.0", true},
      // Bounds at the top of the 32-bit range neither wrap nor crash.
      {"^4294967295.0.0", "4294967295.7.1", true},
      {"^4294967295.0.0", "4294967294.0.0", false},
      {"^0.4294967295.0", "0.4294967295.3", true},
      {"^0.0.4294967295", "0.0.4294967295", true},
      {"^0.0.4294967295", "0.1.0", false},
  };
  // Dereferencing assumes every installed string in the table parses. At 4294967295 the next caret
  // bound does not fit 32 bits, and the rows show it is neither wrapped to zero nor rejected.
  for (const auto& c : cases) {
    EXPECT_EQ(sdk_constraint_allows(c.constraint, *parse_version_triple(c.installed)), c.allowed)
        << c.constraint << " with " << c.installed;
  }
}

// Each test gets a fresh project and machine from ProjectChecksTest; the fixture only fixes the
// starting pubspec.
class SdkCheckTest : public ProjectChecksTest {
 protected:
  SdkCheckTest() {
    project.write("pubspec.yaml", "name: app\nenvironment:\n  sdk: '>=3.0.0 <4.0.0'\n");
  }
  // Keeps report order, so tests also check the order Flutter, then Dart, then the environment
  // issue.
  static std::vector<std::string> sdk_ids(const Json& report) {
    std::vector<std::string> out;
    for (const auto& item : report["issues"]) {
      if (item["category"] == "SDK") out.push_back(item["id"]);
    }
    return out;
  }
};

// With no Flutter on the machine, flutter_sdk_missing is the only SDK issue, and sdk_environment
// does not appear.
TEST_F(SdkCheckTest, NoFlutterOnThisMachine) {
  // A Flutter pinned in the project is not what the machine offers.
  project.write_executable(".fvm/flutter_sdk/bin/flutter", "#!/bin/sh\necho 'Flutter 3.16.0'\n");
  const Json report = analyze();
  EXPECT_EQ(sdk_ids(report), std::vector<std::string>{"flutter_sdk_missing"});
  EXPECT_EQ(issue(report, "flutter_sdk_missing"), Json::parse(R"({
    "id": "flutter_sdk_missing", "severity": "error", "category": "SDK",
    "title": "Flutter SDK not detected",
    "message": "Project Doctor could not locate the Flutter SDK required to analyze this project.",
    "evidence": ["Flutter executable was not found in the detected development environment."],
    "affected_packages": [],
    "recommendation": "Configure a valid Flutter SDK and run Doctor again.",
    "fix_available": false, "fix_type": "none", "fix_package": null, "fix_version": null,
    "fix_command": null, "fix_description": null, "requires_confirmation": true})"));
}

// Nothing is installed here, yet no flutter_sdk_missing appears. A pubspec that cannot be read, or
// no pubspec at all, suppresses every SDK issue.
TEST_F(SdkCheckTest, WithoutAReadablePubspecThereIsNoSdkIssue) {
  for (const char* pubspec : {"name: [unclosed\n", "sdk: caf\xE9\n"}) {
    project.write("pubspec.yaml", pubspec);
    EXPECT_EQ(sdk_ids(analyze()), std::vector<std::string>{}) << pubspec;
  }
  std::filesystem::remove(project.path() / "pubspec.yaml");
  EXPECT_EQ(sdk_ids(analyze()), std::vector<std::string>{});
}

// Flutter 3.16.0 fails ">=3.19.0" and Dart 3.2.0 fails "<3.0.0". The incompatibility message and
// evidence use the trimmed constraint. The environment line keeps the raw value with its
// surrounding spaces.
TEST_F(SdkCheckTest, IncompatibleSdksHaveTheirExactTexts) {
  install_flutter(testing::kFlutter3_16);
  project.write("pubspec.yaml",
                "name: app\nenvironment:\n  sdk: ' >=2.12.0 <3.0.0 '\n  flutter: \">=3.19.0\"\n");
  const Json report = analyze();
  EXPECT_EQ(sdk_ids(report),
            (std::vector<std::string>{"flutter_sdk_incompatible", "dart_sdk_incompatible",
                                      "sdk_environment"}));
  EXPECT_EQ(issue(report, "flutter_sdk_incompatible"), Json::parse(R"({
    "id": "flutter_sdk_incompatible", "severity": "error", "category": "SDK",
    "title": "Flutter SDK does not satisfy project requirements",
    "message": "The installed Flutter SDK 3.16.0 does not satisfy the project's declared Flutter SDK constraint >=3.19.0.",
    "evidence": ["Installed Flutter SDK: 3.16.0", "Required Flutter SDK: >=3.19.0"],
    "affected_packages": [],
    "recommendation": "Use a Flutter SDK version compatible with the project's declared Flutter SDK constraint before changing dependencies.",
    "fix_available": false, "fix_type": "none", "fix_package": null, "fix_version": null,
    "fix_command": null, "fix_description": null, "requires_confirmation": true})"));
  EXPECT_EQ(issue(report, "dart_sdk_incompatible"), Json::parse(R"({
    "id": "dart_sdk_incompatible", "severity": "error", "category": "SDK",
    "title": "Dart SDK does not satisfy project requirements",
    "message": "The installed Dart SDK 3.2.0 does not satisfy the project's declared SDK constraint >=2.12.0 <3.0.0.",
    "evidence": ["Installed Dart SDK: 3.2.0", "Required Dart SDK: >=2.12.0 <3.0.0"],
    "affected_packages": [],
    "recommendation": "Use a Dart/Flutter SDK version compatible with the project's declared SDK constraint before changing dependencies.",
    "fix_available": false, "fix_type": "none", "fix_package": null, "fix_version": null,
    "fix_command": null, "fix_description": null, "requires_confirmation": true})"));
  // The environment issue has info severity and always has five evidence lines in fixed order:
  // Flutter label, channel, Dart label, Dart constraint, Flutter constraint.
  EXPECT_EQ(issue(report, "sdk_environment"), Json::parse(R"({
    "id": "sdk_environment", "severity": "info", "category": "SDK",
    "title": "Flutter SDK environment detected",
    "message": "Project Doctor detected the project's SDK requirements and installed Flutter/Dart versions.",
    "evidence": ["Flutter SDK: Flutter 3.16.0", "Flutter channel: stable",
                 "Dart SDK: Dart SDK version: 3.2.0 (stable) (Tue Nov 14 18:26:59 2023 +0000) on \"linux_x64\"",
                 "Project Dart constraint:  >=2.12.0 <3.0.0 ", "Project Flutter constraint: >=3.19.0"],
    "affected_packages": [],
    "recommendation": "Use these SDK versions and project constraints when evaluating dependency compatibility.",
    "fix_available": false, "fix_type": "none", "fix_package": null, "fix_version": null,
    "fix_command": null, "fix_description": null, "requires_confirmation": true})"));
}

// A missing key reads as "Not specified", and an empty string stays empty and allows everything.
// YAML tags are ignored. A number, a list or a scalar environment section counts as not specified.
// Only "^4.0.0" and "<3.0.0" fail against Flutter 3.16.0 and Dart 3.2.0.
TEST_F(SdkCheckTest, ConstraintsAreReadFromTheEnvironmentSection) {
  install_flutter(testing::kFlutter3_16);
  struct Case {
    const char* pubspec;
    std::vector<std::string> expected_ids;
    const char* dart_line;
    const char* flutter_line;
  };
  const Case cases[] = {
      {"name: app\n",
       {"sdk_environment"},
       "Project Dart constraint: Not specified",
       "Project Flutter constraint: Not specified"},
      {"environment:\n  sdk: ''\n",
       {"sdk_environment"},
       "Project Dart constraint: ",
       "Project Flutter constraint: Not specified"},
      {"environment:\n  sdk: ^3.0.0\n  flutter: ^3.10.0\n",
       {"sdk_environment"},
       "Project Dart constraint: ^3.0.0",
       "Project Flutter constraint: ^3.10.0"},
      {"environment:\n  flutter: ^4.0.0\n",
       {"flutter_sdk_incompatible", "sdk_environment"},
       "Project Dart constraint: Not specified",
       "Project Flutter constraint: ^4.0.0"},
      {"environment: !env\n  sdk: !c '<3.0.0'\n",
       {"dart_sdk_incompatible", "sdk_environment"},
       "Project Dart constraint: <3.0.0",
       "Project Flutter constraint: Not specified"},
      {"environment:\n  sdk: 3\n  flutter: [^3.0.0]\n",
       {"sdk_environment"},
       "Project Dart constraint: Not specified",
       "Project Flutter constraint: Not specified"},
      {"environment: '>=3.0.0'\n",
       {"sdk_environment"},
       "Project Dart constraint: Not specified",
       "Project Flutter constraint: Not specified"},
  };
  for (const auto& c : cases) {
    project.write("pubspec.yaml", c.pubspec);
    const Json report = analyze();
    EXPECT_EQ(sdk_ids(report), c.expected_ids) << c.pubspec;
    const auto lines = evidence(issue(report, "sdk_environment"));
    // Checking the size first keeps lines[3] and lines[4] in range when the issue has fewer lines.
    ASSERT_EQ(lines.size(), 5u) << c.pubspec;
    EXPECT_EQ(lines[3], c.dart_line) << c.pubspec;
    EXPECT_EQ(lines[4], c.flutter_line) << c.pubspec;
  }
}

// The Flutter label is the first output line cut before its bullet. An empty first line gives
// "Unknown", even when a version follows, and a warning printed first becomes the label. The
// channel is searched across the whole output, and "channel unknown" reads as Unknown. The Dart
// label is its first line without the trailing carriage return; empty or blank output gives
// Unknown.
TEST_F(SdkCheckTest, LabelsAndChannelsFromRealVersionOutput) {
  struct Case {
    std::string_view flutter_output;
    std::string_view dart_output;
    const char* label;
    const char* channel;
    const char* dart;
  };
  const Case cases[] = {
      {"Flutter 3.3.10 \xE2\x80\xA2 channel stable \xE2\x80\xA2 "
       "https://github.com/flutter/flutter.git\n"
       "Framework \xE2\x80\xA2 revision 135454af32 (3 weeks ago) \xE2\x80\xA2 2022-12-15 07:36:55 "
       "-0800\n"
       "Engine \xE2\x80\xA2 revision 3316dd8728\n"
       "Tools \xE2\x80\xA2 Dart 2.18.6 \xE2\x80\xA2 DevTools 2.15.0\n",
       "Dart SDK version: 2.18.6 (stable) (Tue Dec 13 21:15:14 2022 +0000) on \"windows_x64\"\r\n",
       "Flutter 3.3.10", "stable",
       "Dart SDK version: 2.18.6 (stable) (Tue Dec 13 21:15:14 2022 +0000) on \"windows_x64\""},
      {"Flutter 0.6.0 \xE2\x80\xA2 channel beta \xE2\x80\xA2 "
       "https://github.com/flutter/flutter.git\n"
       "Tools \xE2\x80\xA2 Dart 2.1.0-dev.0.0.flutter-be6309690f\n",
       "", "Flutter 0.6.0", "beta", "Unknown"},
      // DevTools matches the bullet before "dev" ahead of the master channel.
      {"Flutter 3.5.0-4.0.pre.20 \xE2\x80\xA2 channel master \xE2\x80\xA2 "
       "https://github.com/flutter/flutter.git\n"
       "Tools \xE2\x80\xA2 Dart 2.19.0 (build 2.19.0-293.0.dev) \xE2\x80\xA2 DevTools 2.18.0\n",
       "Dart SDK version: 2.19.0-293.0.dev (dev)\n", "Flutter 3.5.0-4.0.pre.20", "dev",
       "Dart SDK version: 2.19.0-293.0.dev (dev)"},
      {"Flutter 1.25.0-5.0.pre.114 \xE2\x80\xA2 channel master \xE2\x80\xA2 "
       "git@github.com:flutter/flutter.git\n"
       "Tools \xE2\x80\xA2 Dart 2.12.0 (build 2.12.0-125.0.dev)\n",
       "Dart VM version: 2.12.0-125.0.dev\n", "Flutter 1.25.0-5.0.pre.114", "master",
       "Dart VM version: 2.12.0-125.0.dev"},
      {"Flutter 0.10.0 \xE2\x80\xA2 channel unknown \xE2\x80\xA2 unknown source\n", "\n\n",
       "Flutter 0.10.0", "Unknown", "Unknown"},
      {"Flutter \xE2\x80\xA2 channel master \xE2\x80\xA2 https://github.com/flutter/flutter.git\n",
       "", "Flutter", "master", "Unknown"},
      {"Woah! You appear to be trying to run flutter as root.\n"
       "Flutter 3.16.0 \xE2\x80\xA2 channel stable\n",
       "", "Woah! You appear to be trying to run flutter as root.", "stable", "Unknown"},
      {"\nFlutter 3.16.0 \xE2\x80\xA2 channel stable\n", "", "Unknown", "stable", "Unknown"},
      {"", "", "Unknown", "Unknown", "Unknown"},
  };
  // Both constraints require at least 9.0.0, so any version word found fails. The count of SDK
  // issues therefore shows which labels hold a version word.
  project.write("pubspec.yaml", "environment:\n  sdk: '>=9.0.0'\n  flutter: '>=9.0.0'\n");
  for (const auto& c : cases) {
    install_flutter(c.flutter_output, "unused");
    install_printing_tool("sdk/bin/cache/dart-sdk/bin/dart", c.dart_output, 2,
                          testing::WindowsForm::Exe);
    const Json report = analyze();
    const auto lines = evidence(issue(report, "sdk_environment"));
    ASSERT_EQ(lines.size(), 5u) << c.label;
    EXPECT_EQ(lines[0], std::string("Flutter SDK: ") + c.label);
    EXPECT_EQ(lines[1], std::string("Flutter channel: ") + c.channel);
    EXPECT_EQ(lines[2], std::string("Dart SDK: ") + c.dart);
    // Only a version word can fail the constraint.
    const bool flutter_word = find_version_word(c.label).has_value();
    const bool dart_word = find_version_word(c.dart).has_value();
    // One issue is the environment issue; each label holding a version word adds one
    // incompatibility issue.
    EXPECT_EQ(sdk_ids(report).size(), 1u + flutter_word + dart_word) << c.label;
  }
}

TEST_F(SdkCheckTest, ToolsThatFailOrAreMissing) {
  // Dart missing: no Dart comparison, the environment issue still stands.
  install_flutter(testing::kFlutter3_16, "");
  project.write("pubspec.yaml", "environment:\n  sdk: '<1.0.0'\n");
  Json report = analyze();
  EXPECT_EQ(sdk_ids(report), std::vector<std::string>{"sdk_environment"});
  // Index 2 is the Dart label in the five-line evidence.
  EXPECT_EQ(evidence(issue(report, "sdk_environment"))[2], "Dart SDK: Unknown");

  // A Dart that fails silently gives no text.
  testing::write_printing_tool(machine, "sdk/bin/cache/dart-sdk/bin/dart", "", 1, 255,
                               testing::WindowsForm::Exe);
  EXPECT_EQ(evidence(issue(analyze(), "sdk_environment"))[2], "Dart SDK: Unknown");

  // A Flutter that fails silently gives no SDK issue at all.
  testing::write_tool(machine, "sdk/bin/flutter", {"exit 1", "exit /b 1"});
  EXPECT_EQ(sdk_ids(analyze()), std::vector<std::string>{});

  // One that fails with a message still counts as an answer.
  testing::write_printing_tool(machine, "sdk/bin/flutter",
                               "Error: Unable to find git in your PATH.\n", 2, 1);
  // The failing tool's message becomes the Flutter label in place of a version line.
  report = analyze();
  EXPECT_EQ(evidence(issue(report, "sdk_environment"))[0],
            "Flutter SDK: Error: Unable to find git in your PATH.");

  // A launcher that cannot be executed.
  testing::write_unstartable_tool(machine, "sdk/bin/flutter");
  EXPECT_EQ(sdk_ids(analyze()), std::vector<std::string>{});

  // Binary garbage on stdout is decoded, not trusted.
  install_flutter(std::string("\xFF\xFE\x00\x01 3.16.0\n", 12), "");
  report = analyze();
  // Each of the two leading bytes becomes the three-byte sequence shown, while the NUL and the
  // following byte pass through unchanged.
  EXPECT_EQ(evidence(issue(report, "sdk_environment"))[0],
            "Flutter SDK: \xEF\xBF\xBD\xEF\xBF\xBD" + std::string("\x00\x01 3.16.0", 9));
}

}  // namespace
}  // namespace halbor::doctor
