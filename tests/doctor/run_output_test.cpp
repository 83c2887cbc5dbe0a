/*
 * Tests the analysis of Flutter run output, from single lines up to whole issue lists.
 * classify_output_line maps one line to a category and label, and collect_error_lines picks the
 * lines that carry an error marker and normalises them. rewrite_web_line turns Web lines into
 * package-level evidence, and run_output_issue builds one DoctorIssue for a category group.
 * analyze_run_output runs rules over the whole text first, then appends one issue per group to the
 * caller's list. The helpers ids and run let each test compare issue ids, including their order,
 * or inspect fields directly.
 */
#include "doctor/run_output.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "doctor/analysis_steps.h"

namespace halbor::doctor {
namespace {

using Lines = std::vector<std::string>;

// Keeps the order in which analyze_run_output appended the issues, so a comparison with a Lines
// vector checks order as well as which ids are present.
std::vector<std::string> ids(const IssueList& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.id);
  return out;
}

// Starts from an empty list, so the result holds only what a single call appends; it uses the form
// without a project name.
IssueList run(std::string_view output) {
  IssueList issues;
  analyze_run_output(output, issues);
  return issues;
}

// Every row expects the label of the earliest group in the classifier's order whose needle appears
// in the line. A line holding both a Gradle loader needle and dart2js therefore lands in Android.
// "error: x" matches no needle and falls through to Unknown.
TEST(ClassifyOutputLineTest, FirstMatchingGroupWins) {
  const struct {
    const char* line;
    const char* category;
    const char* label;
  } cases[] = {
      {"Applying Flutter's app_plugin_loader Gradle plugin imperatively", "Android",
       "Flutter Gradle migration"},
      // Group 1 comes before the Web group, whatever else the line names.
      {"app_plugin_loader.gradle: Target dart2js failed", "Android", "Flutter Gradle migration"},
      {"Error: Undefined name 'platformViewRegistry'.", "Web", "Flutter web compatibility"},
      {"Target dart2js failed: Exception: Warning: The 'dart2js' entrypoint", "Web",
       "Flutter web compatibility"},
      {"Gradle task assembleDebug failed with exit code 1", "Android",
       "Android build configuration"},
      {"/app/android/app/src/debug/AndroidManifest.xml Error:", "Android",
       "Android build configuration"},
      {"Error: Failed to find compile SDK 34", "Android", "Android build configuration"},
      {"Because app depends on foo any which doesn't exist, version solving failed.",
       "Dependencies", "Dependency resolution"},
      {"Error: Couldn't resolve the package 'intl' in 'package:intl/intl.dart'. Check pubspec",
       "Dependencies", "Dependency resolution"},
      {"lib/main.dart:4:3: Error: The getter 'bodyText2' isn't defined for the class 'TextTheme'.",
       "Dart", "Dart/Flutter API compatibility"},
      {"Error: Method not found: 'hashValues'.", "Dart", "Dart/Flutter API compatibility"},
      {"error: Cannot find emulator image", "Device", "Run target"},
      {"Error: No supported devices connected.", "Device", "Run target"},
      {"FAILURE: Build failed with an exception.", "Build", "Build failure"},
      {"Target kernel_snapshot failed: Exception", "Build", "Build failure"},
      {"error: x", "Unknown", "Unclassified Flutter error"},
      // Letter case of the line does not matter; non-ASCII text is lower-cased fully.
      {"ÉCHEC : TARGET DART2JS FAILED", "Web", "Flutter web compatibility"},
      {"Error: Type '\u212AeyEvent' not found.", "Dart", "Dart/Flutter API compatibility"},
  };
  // Each row shares one loop, so the line is streamed into the failure message to show which row
  // failed.
  for (const auto& c : cases) {
    const OutputLineClass result = classify_output_line(c.line);
    EXPECT_EQ(result.category, c.category) << c.line;
    EXPECT_EQ(result.label, c.label) << c.line;
  }
}

// The expected vector spells out the rules. White space is trimmed at both ends, including the
// carriage return before a line feed, tab, no-break space and ideographic space. Blank lines and
// unmarked lines such as "Launching..." or "Running Gradle task..." are dropped. The two FAILURE
// lines collapse to one. The order is bytewise, so "ERROR" sorts before "Error", and lower-case
// "error:" comes last. A bare "Error:" with nothing after it is still kept.
TEST(CollectErrorLinesTest, KeepsMarkedLinesTrimmedSortedAndUnique) {
  const std::string output =
      "Launching lib/main.dart on Linux in debug mode...\r\n"
      "   FAILURE: Build failed with an exception.  \r\n"
      "\t\r\n"
      "Gradle task assembleDebug failed with exit code 1\n"
      "Running Gradle task 'assembleDebug'...\n"
      "Exception: boom\n"
      "FAILURE: Build failed with an exception.\n"
      "error: lower case counts\n"
      "Error:\n"
      "Target dart2js failed\n"
      "Error: Compilation failed.\n"
      "Execution failed: task\n"
      "\u00a0ERROR: no-break space is white space\u3000";
  EXPECT_EQ(collect_error_lines(output), (Lines{
                                             "ERROR: no-break space is white space",
                                             "Error:",
                                             "Error: Compilation failed.",
                                             "Exception: boom",
                                             "Execution failed: task",
                                             "FAILURE: Build failed with an exception.",
                                             "Gradle task assembleDebug failed with exit code 1",
                                             "Target dart2js failed",
                                             "error: lower case counts",
                                         }));
}

TEST(CollectErrorLinesTest, OnlyLineFeedsEndLines) {
  // A carriage return alone does not end a line: the whole text is one line.
  EXPECT_EQ(collect_error_lines("ok\rError: a\rError: b\r"), (Lines{"ok\rError: a\rError: b"}));
  // Trimming removes both carriage returns before the first line feed, so the first line equals
  // the second and only one "Error: a" remains.
  EXPECT_EQ(collect_error_lines("Error: a\r\r\nError: a\n"), (Lines{"Error: a"}));
  // Empty input and a line without any marker both give an empty vector rather than a blank entry.
  EXPECT_EQ(collect_error_lines(""), Lines{});
  EXPECT_EQ(collect_error_lines("Running Gradle task 'assembleDebug'..."), Lines{});
}

// A package name is taken only from a location form. One form is a hosted pub-cache directory
// named name-version; the version suffix is dropped, "+1" included, on both separator styles. The
// other is a package:name/ URI. Prose that merely names the package gets the generic sentence.
// dart2js failures get a fixed compilation sentence, and lines that are not Web lines come back
// unchanged.
TEST(RewriteWebLineTest, NamesThePackageOnlyWhereTheLineRefersToIt) {
  const struct {
    const char* line;
    const char* text;
  } cases[] = {
      {"../../.pub-cache/hosted/pub.dev/google_sign_in_web-0.10.2+1/lib/src/x.dart:24:8: Error: "
       "Undefined name 'platformViewRegistry'.",
       "google_sign_in_web: Uses the outdated platformViewRegistry web API."},
      {"/C:/Users/dev/AppData/Local/Pub/Cache/hosted/pub.dartlang.org/url_launcher_web-2.0.13/"
       "lib/url_launcher_web.dart:24:8: Error: Undefined name 'platformViewRegistry'.",
       "url_launcher_web: Uses the outdated platformViewRegistry web API."},
      {"import 'package:url_launcher_web/url_launcher_web.dart': Error: platformViewRegistry",
       "url_launcher_web: Uses the outdated platformViewRegistry web API."},
      // A name in prose is no reference to the package.
      {"Error: url_launcher_web uses platformViewRegistry",
       "Flutter web package uses the outdated platformViewRegistry web API."},
      {"Error: Undefined name 'platformViewRegistry'.",
       "Flutter web package uses the outdated platformViewRegistry web API."},
      {"Target dart2js failed: Exception",
       "Flutter web compilation failed during Dart-to-JavaScript compilation."},
      // Not a Web line: unchanged, also when it mentions dart2js after a group-1 needle.
      {"app_plugin_loader.gradle dart2js", "app_plugin_loader.gradle dart2js"},
      {"FAILURE: Build failed", "FAILURE: Build failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewrite_web_line(c.line), c.text) << c.line;
}

// The Web group shows that evidence is sorted and deduplicated: {"b", "a", "b"} becomes ["a",
// "b"]. The message counts the 2 distinct lines, not the 3 passed in. Comparing the dumped text of
// both sides checks every field, the null fix fields included.
TEST(RunOutputIssueTest, WritesEveryFieldOfTheGroup) {
  const DoctorIssue web = run_output_issue("Web", {"b", "a", "b"});
  EXPECT_EQ(issue_to_json(web).dump(), core::Json::parse(R"({
    "id": "run_output_web", "severity": "error", "category": "Web",
    "title": "Flutter web build errors detected",
    "message": "2 errors were detected in the Flutter run output.",
    "evidence": ["a", "b"], "affected_packages": [],
    "recommendation": "Check Flutter web compatibility and update affected web packages.",
    "fix_available": true, "fix_type": "web_dependency_update",
    "fix_package": null, "fix_version": null, "fix_command": null,
    "fix_description": "Review the affected web packages and update only versions compatible with the installed Flutter SDK.",
    "requires_confirmation": true})")
                                           .dump());

  // Each row passes one evidence line, so the message count is 1 throughout. Build, Device and
  // Unknown offer no fix, with fix_type "none" and fix_available false. requires_confirmation is
  // true for every group.
  const struct {
    const char* category;
    const char* id;
    const char* title;
    const char* recommendation;
    const char* fix_type;
    const char* fix_description;
    bool fix_available;
  } cases[] = {
      {"Dart", "run_output_dart", "Dart API compatibility errors detected",
       "Review the affected package versions for compatibility with the installed Flutter/Dart "
       "SDK.",
       "dependency_update",
       "Identify the affected package and update it to a version compatible with the installed "
       "Flutter/Dart SDK.",
       true},
      {"Build", "run_output_build", "Flutter build errors detected",
       "Review the build output and identify the first underlying compilation error.", "none",
       "Inspect the first underlying build error before applying any project changes.", false},
      {"Device", "run_output_device", "Run target errors detected",
       "Check that a supported Flutter device or emulator is available.", "none",
       "Select or start a supported Flutter device or emulator.", false},
      {"Android", "run_output_android", "Android build errors detected",
       "Review the Android Gradle, SDK and Java configuration.", "android_configuration",
       "Review Android, Gradle, AGP and Java compatibility before changing the project.", true},
      {"Dependencies", "run_output_dependencies", "Dependency errors detected",
       "Run flutter pub get and review the affected dependency versions.", "pub_get",
       "Run flutter pub get to refresh dependency resolution after validating the dependency "
       "configuration.",
       true},
      {"Unknown", "run_output_unknown", "Flutter errors detected",
       "Review the Flutter output for the underlying cause.", "none",
       "Inspect the Flutter output and identify the underlying cause before applying changes.",
       false},
  };
  for (const auto& c : cases) {
    const DoctorIssue issue = run_output_issue(c.category, {"x"});
    EXPECT_EQ(issue.id, c.id);
    EXPECT_EQ(issue.category, c.category);
    EXPECT_EQ(issue.title, c.title) << c.category;
    EXPECT_EQ(issue.message, "1 error were detected in the Flutter run output.");
    EXPECT_EQ(issue.recommendation, c.recommendation) << c.category;
    EXPECT_EQ(to_text(issue.fix_type), c.fix_type) << c.category;
    EXPECT_EQ(issue.fix_description, c.fix_description) << c.category;
    EXPECT_EQ(issue.fix_available, c.fix_available) << c.category;
    EXPECT_TRUE(issue.requires_confirmation);
  }
}

// These rules read the entire output, not single lines. A download failure or a connection timeout
// gives gradle_network_download_failed, and the symlink and Developer Mode text gives
// windows_developer_mode_required. The migration issue needs both the loader script file name and
// the apply-script-method phrase.
TEST(AnalyzeRunOutputTest, WholeTextRules) {
  EXPECT_EQ(ids(run("Could not download kotlin-stdlib-1.7.10.jar")),
            (Lines{"gradle_network_download_failed"}));
  EXPECT_EQ(ids(run("Exception in thread \"main\" java.net.ConnectException: Connection timed "
                    "out")),
            (Lines{"gradle_network_download_failed"}));
  EXPECT_EQ(ids(run("Building with plugins requires symlink support.\n\nPlease enable Developer "
                    "Mode in your system settings. Run\n  start ms-settings:developers\nto open "
                    "settings.")),
            (Lines{"windows_developer_mode_required"}));
  // The loader script alone is not enough; with the apply method sentence it is.
  EXPECT_EQ(ids(run("settings.gradle uses app_plugin_loader.gradle")), Lines{});
  // The phrase without the ".gradle" script name is not enough either. None of its lines carries
  // an error marker, so no group issue appears.
  EXPECT_EQ(ids(run("You are applying Flutter's app_plugin_loader Gradle plugin imperatively "
                    "using the apply script method, which is not possible anymore.\n"
                    "Migrate to applying Gradle plugins with the declarative plugins block.")),
            Lines{});
  const IssueList migration =
      run("You are applying Flutter's app_plugin_loader Gradle plugin imperatively using the "
          "apply script method.\nWhere: Script '/sdk/packages/flutter_tools/gradle/"
          "app_plugin_loader.gradle' line: 9");
  EXPECT_EQ(ids(migration), (Lines{"flutter_gradle_migration_required"}));
  // The migration evidence is two fixed sentences, not lines copied from the output.
  EXPECT_EQ(migration[0].evidence,
            (Lines{"android/settings.gradle uses the legacy app_plugin_loader.gradle integration.",
                   "Flutter reported that the app_plugin_loader Gradle plugin can no longer be "
                   "applied using the old apply script method."}));
  // Whole-text needles ignore the letter case, also of non-ASCII text around them.
  EXPECT_EQ(ids(run("ÜBERTRAGUNG: FAILED TO DOWNLOAD ‘gradle-8.3-all.zip’")),
            (Lines{"gradle_network_download_failed"}));
}

// One output triggers all three whole-text rules. The rows are in the expected order of the
// issues, so the rules append network, then Developer Mode, then migration. Their evidence counts
// differ (2, 3 and 2). Unlike the group issues, none offers a fix or asks for confirmation.
TEST(AnalyzeRunOutputTest, WholeTextIssueFields) {
  const IssueList issues =
      run("Could not download x\nPlease enable Developer Mode\napp_plugin_loader.gradle: apply "
          "script method");
  const struct {
    const char* id;
    const char* category;
    const char* fix_type;
    std::size_t evidence;
  } cases[] = {
      {"gradle_network_download_failed", "Network", "gradle_network_retry", 2},
      {"windows_developer_mode_required", "Environment", "windows_developer_mode", 3},
      {"flutter_gradle_migration_required", "Android", "manual_gradle_migration", 2},
  };
  // ASSERT stops the test here on a size mismatch, so issues[i] and cases[i] below stay in range.
  ASSERT_EQ(issues.size(), std::size(cases));
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(issues[i].id, c.id);
    EXPECT_EQ(to_text(issues[i].severity), "error") << c.id;
    EXPECT_EQ(issues[i].category, c.category) << c.id;
    EXPECT_EQ(to_text(issues[i].fix_type), c.fix_type) << c.id;
    EXPECT_EQ(issues[i].evidence.size(), c.evidence) << c.id;
    EXPECT_FALSE(issues[i].fix_available) << c.id;
    EXPECT_FALSE(issues[i].requires_confirmation) << c.id;
    EXPECT_EQ(issues[i].fix_command, std::nullopt) << c.id;
    EXPECT_TRUE(issues[i].fix_description.has_value()) << c.id;
  }
  // The evidence is fixed text. The output here only says "Could not download x", yet both
  // sentences appear, including the one quoting Flutter's message.
  EXPECT_EQ(issue_to_json(issues[0]).dump(), core::Json::parse(R"({
    "id": "gradle_network_download_failed", "severity": "error", "category": "Network",
    "title": "Gradle dependency download failed",
    "message": "Gradle could not download required build artifacts because the network connection timed out.",
    "evidence": ["Gradle reported a network connection timeout while downloading build artifacts.",
                 "Flutter reported: Gradle threw an error while downloading artifacts from the network."],
    "affected_packages": [],
    "recommendation": "Check your internet connection and retry the Android build.",
    "fix_available": false, "fix_type": "gradle_network_retry", "fix_package": null,
    "fix_version": null, "fix_command": null,
    "fix_description": "Check the internet connection and retry the build.",
    "requires_confirmation": false})")
                                                 .dump());
}

// The whole-text issues come first, then the groups, with Build before Unknown. The download line
// is consumed by the network rule, so Build gets only the FAILURE line and Unknown gets "error:
// x".
TEST(AnalyzeRunOutputTest, WholeTextIssuesComeBeforeTheGroups) {
  const IssueList issues =
      run("Error: Could not download foo.jar\n"
          "Please enable Developer Mode in your system settings.\n"
          "error: x\n"
          "FAILURE: Build failed with an exception.\n"
          "Gradle threw an error while downloading artifacts from the network.\n");
  EXPECT_EQ(ids(issues), (Lines{"gradle_network_download_failed", "windows_developer_mode_required",
                                "run_output_build", "run_output_unknown"}));
  // The download line never becomes evidence, though it carries "error:".
  EXPECT_EQ(issues[2].evidence, (Lines{"FAILURE: Build failed with an exception."}));
  EXPECT_EQ(issues[3].evidence, (Lines{"error: x"}));
  EXPECT_EQ(issues[3].message, "1 error were detected in the Flutter run output.");
}

// Pub's advice about newer or discontinued packages is skipped even though these lines carry
// Error:, Exception: and error: markers. Nothing is left to group, so no issue appears.
TEST(AnalyzeRunOutputTest, SkipListDropsAdviceLines) {
  EXPECT_EQ(ids(run("Error: 7 packages have newer versions incompatible with dependency "
                    "constraints.\n"
                    "Exception: Try `flutter pub outdated` for more information.\n"
                    "error: 1 package is discontinued.\n")),
            Lines{});
}

// Web classification wins over the own-code check: these lines sit under lib/ yet end up in
// run_output_web. Both platformViewRegistry lines rewrite to the same generic sentence because
// neither names a package location, so they dedupe. With the dart2js sentence they sort into 2
// evidence lines, and the message counts those 2, not the 3 input lines.
TEST(AnalyzeRunOutputTest, WebLinesAreRewrittenAndCountedOnce) {
  const IssueList issues =
      run("lib/a.dart:1:1: Error: Undefined name 'platformViewRegistry'.\n"
          "lib/b.dart:2:2: Error: Undefined name 'platformViewRegistry'.\n"
          "Target dart2js failed: Exception\n");
  ASSERT_EQ(ids(issues), (Lines{"run_output_web"}));
  EXPECT_EQ(issues[0].evidence,
            (Lines{"Flutter web compilation failed during Dart-to-JavaScript compilation.",
                   "Flutter web package uses the outdated platformViewRegistry web API."}));
  EXPECT_EQ(issues[0].message, "2 errors were detected in the Flutter run output.");
}

// "Gradle task" alone is not a marker: the line must say failed both to be collected and to count
// as Android.
TEST(AnalyzeRunOutputTest, GradleTaskNeedsFailed) {
  EXPECT_EQ(ids(run("Gradle task assembleDebug finished")), Lines{});
  const IssueList issues = run("Gradle task assembleDebug failed with exit code 1");
  ASSERT_EQ(ids(issues), (Lines{"run_output_android"}));
  EXPECT_EQ(issues[0].evidence, (Lines{"Gradle task assembleDebug failed with exit code 1"}));
}

// Only an error located in another package can be that package's incompatibility; one in the
// project's own files is the user's code, shown with its file and line and no dependency fix.
TEST(AnalyzeRunOutputTest, ErrorsInTheProjectsOwnCodeAreNotDependencyProblems) {
  // The rows show which locations count as the project's own. A relative lib/ path, an absolute
  // path through the project's lib directory and a package:shop/ URI become run_output_code. A
  // hosted pub-cache path, an error whose text reads another package's package: URI, and a line
  // with no location at all stay run_output_dart.
  struct Case {
    const char* line;
    const char* id;
  };
  const Case cases[] = {
      {"lib/main.dart:14:22: Error: The getter 'foo' isn't defined for the class 'Bar'.",
       "run_output_code"},
      {"/home/dev/shop/lib/src/cart.dart:3:9: Error: Undefined name 'cartTotal'.",
       "run_output_code"},
      {"package:shop/src/cart.dart:3:9: Error: Method not found: 'hashValues'.", "run_output_code"},
      {"../../.pub-cache/hosted/pub.dev/get-4.6.5/lib/get_navigation/src/snackbar/"
       "snackbar.dart:452:31: Error: The getter 'backgroundColor' isn't defined for the class "
       "'ThemeData'.",
       "run_output_dart"},
      {"/C:/Users/dev/AppData/Local/Pub/Cache/hosted/pub.dev/archive-3.3.2/lib/src/util/"
       "input_stream.dart:30:12: Error: Method not found: 'UnmodifiableUint8ListView'.",
       "run_output_dart"},
      {"lib/main.dart:2:8: Error: Error when reading "
       "'package:flutter_slidable/src/action_pane_motions.dart': the method 'hashValues' isn't "
       "defined",
       "run_output_dart"},
      {"Error: Method not found: 'hashValues'.", "run_output_dart"},
  };
  for (const Case& c : cases) {
    IssueList issues;
    // Passes the project package name "shop", which the package:shop/ row shares.
    analyze_run_output(c.line, issues, "shop");
    ASSERT_EQ(ids(issues), (Lines{c.id})) << c.line;
    // Own-code and Dart evidence keep the raw line with its file and position; unlike Web lines it
    // is not rewritten.
    EXPECT_EQ(issues[0].evidence, (Lines{c.line}));
  }
  IssueList issues;
  analyze_run_output(cases[0].line, issues, "shop");
  // The code issue offers no fix but still asks for confirmation. Here Json values are compared
  // directly rather than as dumped text.
  EXPECT_EQ(issue_to_json(issues[0]), core::Json::parse(R"({
    "id": "run_output_code", "severity": "error", "category": "Code",
    "title": "Errors in the project's own code detected",
    "message": "1 error were detected in the Flutter run output.",
    "evidence": ["lib/main.dart:14:22: Error: The getter 'foo' isn't defined for the class 'Bar'."],
    "affected_packages": [],
    "recommendation": "Fix the reported errors in the project's source files, then run the project again.",
    "fix_available": false, "fix_type": "none", "fix_package": null, "fix_version": null,
    "fix_command": null,
    "fix_description": "Correct the code at the reported file and line; no dependency change is involved.",
    "requires_confirmation": true})"));
}

TEST(AnalyzeRunOutputTest, BlankOutputFindsNothing) {
  EXPECT_TRUE(run("").empty());
  // Carriage returns, tabs and the ideographic space all count as white space, so every line is
  // blank and nothing is collected.
  EXPECT_TRUE(run(" \n\t\r\n\u3000").empty());
}

// Each line must survive deduplication, so the evidence and the message both count 40000. A cost
// per line that grew with the lines already kept would make this test slow.
TEST(AnalyzeRunOutputTest, ManyErrorLinesStayLinear) {
  // Tens of thousands of distinct error lines, with invalid bytes replaced beforehand.
  std::string output;
  for (int i = 0; i < 40000; ++i) {
    // The file name differs on every line, so no two lines are equal. The lib/ path makes them own
    // code even in the form without a project name.
    output += "lib/f" + std::to_string(i) + ".dart:1:1: Error: Undefined name 'x\xEF\xBF\xBD'.\n";
  }
  const IssueList issues = run(output);
  ASSERT_EQ(ids(issues), (Lines{"run_output_code"}));
  EXPECT_EQ(issues[0].evidence.size(), 40000u);
  EXPECT_EQ(issues[0].message, "40000 errors were detected in the Flutter run output.");
}

}  // namespace
}  // namespace halbor::doctor
