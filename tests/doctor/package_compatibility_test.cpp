/*
 * Tests analyze_package_compatibility, which looks in lowered build output for API breaks reported
 * from files inside package caches and turns them into one dependency issue. When it finds such a
 * pattern, it names the packages from the cache paths and adds evidence from lock versions and
 * declared constraints. It then runs flutter pub deps --json and flutter pub outdated --json in
 * the project folder. The graph gives the direct parents of affected transitive packages, and the
 * outdated listing gives candidate versions. The step's progress lines go to standard output,
 * which the fixture captures.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/text.h"
#include "doctor/analysis_steps.h"
#include "doctor/pub_deps.h"
#include "fake_flutter_listings.h"
#include "support/system_forms.h"

namespace halbor::doctor {
namespace {

using Lines = std::vector<std::string>;
using testing::doctor_fixture;
using testing::ScopedEnv;
using testing::ScopedPath;

// Binary mode keeps the fixture's bytes, line endings included, as they are on disk.
std::string read_fixture(const std::string& name) {
  std::ifstream in(doctor_fixture(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What pub deps echoes for a listing file.
std::string echo_of(const std::string& name) {
  // The step prints a listing after a STDOUT: heading, trimmed and ending in one newline, so the
  // expected text is built the same way.
  return "STDOUT:\n" + std::string(core::trim(read_fixture(name))) + "\n";
}

// The shop_app fixture as step 6 reads it.
const LockVersions kShopLocks{
    {"archive", "3.3.2"},          {"excel", "2.0.1"},
    {"flutter_slidable", "1.3.2"}, {"get", "4.6.5"},
    {"google_fonts", "3.0.1"},     {"google_sign_in_web", "0.10.2+1"},
    {"image_picker", "0.8.6"},     {"image_picker_platform_interface", "2.6.2"},
    {"super_editor", "0.2.3"},     {"url_launcher_web", "2.0.16"},
};
// archive is locked but not declared here, so its evidence gives only a resolved version and its
// direct parent is looked up in the graph.
const DeclaredConstraints kShopConstraints{
    {"get", "^4.6.5"},          {"flutter_slidable", "^1.3.0"}, {"google_fonts", "^3.0.1"},
    {"excel", "^2.0.1"},        {"image_picker", "^0.8.5"},     {"super_editor", "^0.2.3"},
    {"url_launcher", "^6.1.5"}, {"google_sign_in", "^5.4.2"},
};

class PackageCompatibilityTest : public testing::FakeFlutterListings {
 protected:
  // Every test starts from the shop_app pubspec; GraphShapes replaces it with its own.
  void SetUp() override { project.write("pubspec.yaml", read_fixture("shop_app/pubspec.yaml")); }

  // Runs the step on the output; `out` receives what it wrote to the standard output.
  IssueList analyze(std::string_view output, std::string* out = nullptr,
                    const LockVersions& locks = kShopLocks,
                    const DeclaredConstraints& constraints = kShopConstraints) {
    IssueList issues;
    ::testing::internal::CaptureStdout();
    // The step writes its progress lines to standard output, so the output is captured for the
    // tests to compare. The build text is lowered first because the step expects lowered text.
    analyze_package_compatibility(project.path(), project.read("pubspec.yaml").value_or(""),
                                  core::to_lower_unicode(output), locks, constraints, issues);
    const std::string written = ::testing::internal::GetCapturedStdout();
    if (out) *out = written;
    return issues;
  }

  // Returns the full path of the written file, ready to be put in a HALBOR_FAKE_PUB_ variable.
  std::string listing_file(const std::string& name, const std::string& json) {
    return project.write(name, json).string();
  }
};

// Holds API errors from archive's and get's cache files, a failed read of url_launcher_web, and a
// Target line whose word target contains get.
constexpr const char* kArchiveAndGetFailure =
    "Launching lib/main.dart on Linux in debug mode...\n"
    "../../.pub-cache/hosted/pub.dev/archive-3.3.2/lib/src/util/input_stream.dart:182:12: Error: "
    "The method 'UnmodifiableUint8ListView' isn't defined for the class 'InputStream'.\n"
    "../../.pub-cache/hosted/pub.dev/get-4.6.5/lib/get_navigation/src/snackbar/snackbar.dart:452:"
    "31: Error: The getter 'backgroundColor' isn't defined for the class 'ThemeData'.\n"
    "lib/web.dart:3:8: Error: Error when reading 'package:url_launcher_web/url_launcher_web.dart'\n"
    "Target kernel_snapshot failed: Exception\n";

// A package path alone, with no API pattern, yields no issue, prints nothing and runs neither
// listing.
TEST_F(PackageCompatibilityTest, NoApiPatternRunsNothing) {
  std::string out;
  EXPECT_TRUE(
      analyze("FAILURE: Build failed with an exception.\n.pub-cache/get-4.6.5/", &out).empty());
  EXPECT_EQ(out, "");
  EXPECT_EQ(recorded(), "");
}

TEST_F(PackageCompatibilityTest, FindsPackagesReasonsAndTargetedUpdates) {
  std::string out;
  const IssueList issues = analyze(kArchiveAndGetFailure, &out);
  // The message counts patterns, not packages, and the evidence lists resolved versions before the
  // reasons. archive is transitive, so its only direct parent, excel, is offered at 2.1.0 and
  // becomes fix_package. get, being direct, gets its own 4.6.6 line from the fake outdated
  // listing.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issue_to_json(issues[0]).dump(), core::Json::parse(R"({
    "id": "flutter_package_compatibility", "severity": "error", "category": "Dependencies",
    "title": "Flutter SDK compatibility issues detected",
    "message": "2 Flutter/Dart compatibility patterns detected across project dependencies.",
    "evidence": [
      "archive: resolved version `3.3.2`.",
      "get: declared constraint `^4.6.5`, resolved version `4.6.5`.",
      "archive — Uses UnmodifiableUint8ListView, which is unavailable in the current Dart SDK.",
      "get — Uses ThemeData.backgroundColor, which is unavailable in the current Flutter API."],
    "affected_packages": ["url_launcher_web 2.0.16", "archive 3.3.2", "get 4.6.5"],
    "recommendation": "Review the affected package versions and update them to versions compatible with the project's Flutter SDK. Avoid blindly upgrading every dependency.",
    "fix_available": true, "fix_type": "dependency_update",
    "fix_package": "excel", "fix_version": "2.1.0", "fix_command": null,
    "fix_description": "excel: 2.0.1 -> 2.1.0\nget: 4.6.5 -> 4.6.6",
    "requires_confirmation": true})")
                                                 .dump());
  // Both listings ran once each in the project folder; the graph walk is reported.
  EXPECT_EQ(recorded(), project.str() + "\n[pub][deps][--json]\n" + project.str() +
                            "\n[pub][outdated][--json]\n");
  // Only archive needs a graph walk, since get is declared directly.
  EXPECT_EQ(out, echo_of("shop_app/pub_deps.json") +
                     "[Doctor] Affected package: archive\n"
                     "[Doctor] Direct parents found: {\"excel\"}\n");
}

// A package name inside other words is no mention of the package: "get" in "target",
// "getter" and Gradle's "to get the stack trace", "archive" in "unarchive".
TEST_F(PackageCompatibilityTest, NamesInsideOtherWordsAreNotPackages) {
  // The theme_kit pattern still raises the issue, but none of the mentions of get or archive
  // count. The issue therefore has no evidence, no affected packages and no fix.
  const IssueList issues = analyze(
      "../../.pub-cache/hosted/pub.dev/theme_kit-2.0.1/lib/theme.dart:12:5: Error: The getter "
      "'backgroundColor' isn't defined for the class 'ThemeData'.\n"
      "Target kernel_snapshot failed: Exception\n"
      "> Run with --stacktrace option to get the stack trace.\n"
      "Failed to unarchive get-4.6.5.tar.gz: UnmodifiableUint8ListView\n");
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].affected_packages, Lines{});
  EXPECT_EQ(issues[0].evidence, Lines{});
  EXPECT_EQ(to_text(issues[0].fix_type), "none");
  EXPECT_FALSE(issues[0].fix_available);
}

TEST_F(PackageCompatibilityTest, APatternWithoutKnownPackages) {
  std::string out;
  // A pattern in a package the lock does not know still gives the issue, worded in the singular,
  // with the fallback description in place of a fix. Only the deps listing is echoed, and no graph
  // walk is printed.
  const IssueList issues = analyze(
      "../../.pub-cache/hosted/pub.dev/shortcuts_kit-0.4.0/lib/src/keys.dart:9:3: Error: "
      "'KeyEvent' isn't a type.",
      &out);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message,
            "1 Flutter/Dart compatibility pattern detected across project dependencies.");
  EXPECT_EQ(issues[0].evidence, Lines{});
  EXPECT_EQ(issues[0].affected_packages, Lines{});
  EXPECT_EQ(to_text(issues[0].fix_type), "none");
  EXPECT_FALSE(issues[0].fix_available);
  EXPECT_EQ(issues[0].fix_package, std::nullopt);
  EXPECT_EQ(issues[0].fix_description,
            "No directly declared dependency has been validated as a safe targeted update. "
            "Transitive dependencies may be affected, but Safe Fix only updates direct "
            "dependencies.");
  // Both listings still run.
  EXPECT_EQ(out, echo_of("shop_app/pub_deps.json"));
  EXPECT_NE(recorded().find("[pub][outdated][--json]"), std::string::npos);
}

// The same API error in the project's own file is no package's problem: no issue, and
// neither listing runs.
TEST_F(PackageCompatibilityTest, AnErrorInTheProjectsOwnCodeIsNoPackageProblem) {
  std::string out;
  // lib/keys.dart lies outside any package cache, so the KeyEvent pattern is not counted and
  // nothing is printed.
  EXPECT_TRUE(analyze("lib/keys.dart:9:3: Error: 'KeyEvent' isn't a type.\n"
                      "  KeyEvent event,\n  ^^^^^^^^\n",
                      &out)
                  .empty());
  EXPECT_EQ(out, "");
}

TEST_F(PackageCompatibilityTest, ReasonsAreSortedAndCandidatesChecked) {
  std::string out;
  // One path is Unix-style and the other Windows-style with backslashes, and both name their
  // packages. super_editor's reasons share a single evidence line, which comes after the
  // constraint lines.
  const IssueList issues = analyze(
      "/home/dev/.pub-cache/hosted/pub.dev/super_editor-0.2.3/lib/src/core/editor.dart: Error: "
      "Type 'RawKeyEvent' not found. RawKeyboard HardwareKeyboard "
      "TextInputConnection.updateStyle\n"
      "C:\\Users\\dev\\AppData\\Local\\Pub\\Cache\\hosted\\pub.dev\\flutter_slidable-1.3.2\\lib\\"
      "src\\action_pane_motions.dart: Error: No named parameter with the name 'primary'.\n",
      &out);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message,
            "3 Flutter/Dart compatibility patterns detected across project dependencies.");
  EXPECT_EQ(issues[0].evidence,
            (Lines{"super_editor: declared constraint `^0.2.3`, resolved version `0.2.3`.",
                   "flutter_slidable: declared constraint `^1.3.0`, resolved version `1.3.2`.",
                   "super_editor — Uses the old RawKeyEvent API instead of the current KeyEvent "
                   "API. Uses the old RawKeyboard API instead of the current HardwareKeyboard API. "
                   "Uses the old TextInputConnection API.",
                   "flutter_slidable — Uses the removed OutlinedButton.styleFrom(primary:) "
                   "parameter."}));
  // flutter_slidable is offered at its own version: no line. Direct dependencies walk no graph.
  EXPECT_EQ(issues[0].fix_description, "super_editor: 0.2.3 -> 0.2.7");
  EXPECT_EQ(out, echo_of("shop_app/pub_deps.json"));
}

TEST_F(PackageCompatibilityTest, WithoutALockNoCandidateAndBareNames) {
  // With an empty lock map, affected packages are listed as bare names, get's evidence says no
  // resolved version was found, and no fix is offered.
  const IssueList issues = analyze(kArchiveAndGetFailure, nullptr, {}, kShopConstraints);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].affected_packages, (Lines{"url_launcher_web", "archive", "get"}));
  EXPECT_EQ(issues[0].evidence[0],
            "get: declared constraint `^4.6.5`, but no resolved version was found.");
  EXPECT_EQ(to_text(issues[0].fix_type), "none");
}

TEST_F(PackageCompatibilityTest, CandidateTexts) {
  // get's upgradable version is a dash and its resolvable version is not taken, so get gets no
  // line. excel's padded version is trimmed to 3.0.0.
  const std::string outdated = listing_file("outdated.json", R"({"packages": [
    {"package": "get", "upgradable": {"version": "-"}, "resolvable": {"version": "5.0.0"}},
    {"package": "excel", "upgradable": {"version": " 3.0.0 "}}]})");
  ScopedEnv listing("HALBOR_FAKE_PUB_OUTDATED", outdated);
  LockVersions locks = kShopLocks;
  locks["excel"] = "  ";
  const IssueList issues = analyze(kArchiveAndGetFailure, nullptr, locks);
  ASSERT_EQ(issues.size(), 1u);
  // "-" is no version; a blank lock version reads "unknown".
  EXPECT_EQ(issues[0].fix_description, "excel: unknown -> 3.0.0");
  EXPECT_EQ(issues[0].fix_version, "3.0.0");
}

TEST_F(PackageCompatibilityTest, GraphShapes) {
  // Two found packages with one direct parent give the same line twice; several parents none.
  const std::string listing = listing_file("deps.json", R"({"root": "shop_app", "packages": [
    {"name": "shop_app", "dependencies": ["excel", "image_picker", "google_fonts"]},
    {"name": "excel", "dependencies": ["archive", {"name": "get"}, 7]},
    {"name": "image_picker", "dependencies": ["image_picker_platform_interface"]},
    {"name": "google_fonts", "dependencies": ["image_picker_platform_interface"]},
    {"name": "broken", "dependencies": "archive"},
    "noise"]})");
  ScopedEnv deps("HALBOR_FAKE_PUB_DEPS", listing);
  // The pubspec is rewritten so excel, image_picker and google_fonts are direct, while archive,
  // get and image_picker_platform_interface are not.
  project.write("pubspec.yaml",
                "name: shop_app\ndependencies:\n  excel: ^2.0.1\n  image_picker: ^0.8.5\n"
                "  google_fonts: ^3.0.1\n");
  std::string out;
  const IssueList issues = analyze(
      "/c/archive-3.3.2/a.dart UnmodifiableUint8ListView /c/get-4.6.5/b.dart backgroundColor "
      "isn't defined getter 'backgroundcolor' isn't defined "
      "/c/image_picker_platform_interface-2.6.2/c.dart",
      &out);
  ASSERT_EQ(issues.size(), 1u);
  // image_picker_platform_interface has two parents, so it gives no line. archive and get each
  // lead to excel alone, so excel's update appears once for each of them.
  EXPECT_EQ(issues[0].fix_description, "excel: 2.0.1 -> 2.1.0\nexcel: 2.0.1 -> 2.1.0");
  EXPECT_EQ(out, "STDOUT:\n" + std::string(core::trim(*project.read("deps.json"))) + "\n" +
                     "[Doctor] Affected package: image_picker_platform_interface\n"
                     "[Doctor] Direct parents found: {\"image_picker\", \"google_fonts\"}\n"
                     "[Doctor] Affected package: archive\n"
                     "[Doctor] Direct parents found: {\"excel\"}\n"
                     "[Doctor] Affected package: get\n"
                     "[Doctor] Direct parents found: {\"excel\"}\n");
}

TEST_F(PackageCompatibilityTest, ListingFailuresStillGiveTheIssue) {
  {
    // With an empty graph, archive has no parents, leaving only get's own update.
    const std::string empty = listing_file("empty.json", R"({"packages": []})");
    ScopedEnv deps("HALBOR_FAKE_PUB_DEPS", empty);
    std::string out;
    const IssueList issues = analyze(kArchiveAndGetFailure, &out);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].fix_description, "get: 4.6.5 -> 4.6.6");
    EXPECT_EQ(out,
              "STDOUT:\n{\"packages\": []}\n[Doctor] Affected package: archive\n"
              "[Doctor] Direct parents found: {}\n");
  }
  {
    // The banner text is not JSON, so the graph fails to parse and no walk runs. The empty
    // outdated listing from the null device leaves no candidate, so no fix is offered.
    ScopedEnv deps("HALBOR_FAKE_PUB_DEPS", doctor_fixture("pub_outdated_banner.txt").string());
    ScopedEnv outdated("HALBOR_FAKE_PUB_OUTDATED", testing::per_system("/dev/null", "NUL"));
    std::string out;
    const IssueList issues = analyze(kArchiveAndGetFailure, &out);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(to_text(issues[0].fix_type), "none");
    const std::string parse_failure = "\n[Doctor] Failed to parse flutter pub deps JSON: ";
    EXPECT_TRUE(out.starts_with("STDOUT:\n╔═")) << out;
    EXPECT_NE(out.find(parse_failure), std::string::npos) << out;
    // With no graph nothing is walked or written about parents.
    EXPECT_EQ(out.find("[Doctor] Affected package"), std::string::npos) << out;
  }
}

TEST_F(PackageCompatibilityTest, WithoutFlutter) {
  // PATH holds only the project's bin folder, where no launcher was written, and the fixture
  // leaves FLUTTER_ROOT unset, so neither listing can run. The issue still comes back, without a
  // fix.
  ScopedPath nowhere({project.path() / "bin"});
  std::string out;
  const IssueList issues = analyze(kArchiveAndGetFailure, &out);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(to_text(issues[0].fix_type), "none");
  EXPECT_EQ(out,
            "[Doctor] Flutter SDK not found while reading dependency graph.\n"
            "[Doctor] Flutter SDK not found while checking outdated packages.\n");
}

}  // namespace
}  // namespace halbor::doctor
