/*
 * Tests `consolidate_root_causes` and the reports built from its result. It folds dependency and
 * web findings into root-cause issues, drops generic Android and build findings when a concrete
 * Android cause exists, and orders what remains; `make_report` then counts severities and sets
 * health. Helpers build issues with fixed title, message, recommendation and confirmation, so only
 * the fields under test vary. Results are compared as id sequences, or as `issue_to_json` dumps
 * that pin every field of a root issue, nulls included.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "doctor/analysis_steps.h"

namespace halbor::doctor {
namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> ids(const IssueList& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.id);
  return out;
}

// Title and message come from the id, so "custom" gets "custom title". A test that matches on
// title or message must set it explicitly.
DoctorIssue issue(std::string id, std::string category, Severity severity = Severity::Error,
                  Lines evidence = {}) {
  DoctorIssue made;
  made.id = std::move(id);
  made.category = std::move(category);
  made.severity = severity;
  made.title = made.id + " title";
  made.message = made.id + " message";
  made.evidence = std::move(evidence);
  made.recommendation = "do something";
  made.requires_confirmation = true;
  return made;
}

// A dependency-update finding whose evidence is always the get 4.6.5 line; the affected packages
// and fix fields are set per test.
DoctorIssue package_compatibility(Lines affected, std::string package, std::string version,
                                  std::string description) {
  DoctorIssue made = issue("flutter_package_compatibility", "Dependencies", Severity::Error,
                           {"get: resolved version `4.6.5`."});
  made.affected_packages = std::move(affected);
  made.fix_available = true;
  made.fix_type = FixType::DependencyUpdate;
  made.fix_package = std::move(package);
  made.fix_version = std::move(version);
  made.fix_description = std::move(description);
  return made;
}

// No input gives no output; no root issue is invented.
TEST(RootCausesTest, EmptyListStaysEmpty) { EXPECT_TRUE(consolidate_root_causes({}).empty()); }

// The evidence includes a blank line and an empty line; the folded root below keeps only the
// "Expected file" line, once.
DoctorIssue missing_lock(std::string id) {
  DoctorIssue made = issue(std::move(id), "Dependencies", Severity::Warning,
                           {"Expected file: pubspec.lock", "  ", ""});
  made.fix_available = true;
  made.fix_type = FixType::PubGet;
  made.fix_command = "flutter pub get";
  return made;
}

// Many repositories commit no lock and `flutter run` resolves dependencies itself, so a
// missing lock is its own warning with its fix, whatever else failed.
TEST(RootCausesTest, AMissingLockAloneStaysOneWarningWithItsFix) {
  // The two lock ids collapse into one warning that keeps the first id and equals the input issue
  // field for field. The device error is not a dependency failure, so nothing folds into a root.
  const DoctorReport report = make_report(consolidate_root_causes({
      missing_lock("missing_pubspec_lock"),
      issue("android_module_missing", "Android", Severity::Info),
      missing_lock("dependency_lock_missing"),
      issue("run_output_device", "Device", Severity::Error,
            {"adb: failed to install app-debug.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]"}),
      issue("dependency_overrides", "Dependencies", Severity::Info),
  }));
  // The Android info issue moves to the front although it came second; the rest keep input order.
  EXPECT_EQ(ids(report.issues), (Lines{"android_module_missing", "missing_pubspec_lock",
                                       "run_output_device", "dependency_overrides"}));
  EXPECT_EQ(issue_to_json(report.issues[1]), issue_to_json(missing_lock("missing_pubspec_lock")));
  EXPECT_EQ(report.errors, 1u);
  EXPECT_EQ(report.warnings, 1u);
}

// Any of these four ids counts as a dependency failure. Both lock warnings then vanish into
// root_dependency_compatibility, whose evidence is sorted, holds the lock line once, drops blanks,
// and lists no affected packages.
TEST(RootCausesTest, AMissingLockBesideADependencyFailureFoldsIntoTheBlockingIssue) {
  for (const char* failure : {"run_output_dependencies", "dependency_resolution",
                              "missing_dependency", "flutter_package_compatibility"}) {
    const DoctorReport report = make_report(consolidate_root_causes({
        missing_lock("missing_pubspec_lock"),
        missing_lock("dependency_lock_missing"),
        issue(failure, "Dependencies", Severity::Error, {"Because app depends on http ^9.0.0..."}),
    }));
    EXPECT_EQ(report.errors, 1u) << failure;
    // Zero warnings proves both lock warnings were absorbed, not just merged with each other.
    EXPECT_EQ(report.warnings, 0u) << failure;
    ASSERT_EQ(report.issues.size(), 1u) << failure;
    EXPECT_EQ(issue_to_json(report.issues[0]).dump(), core::Json::parse(R"({
    "id": "root_dependency_compatibility", "severity": "error", "category": "Root Cause",
    "title": "Dependency compatibility is blocking the build",
    "message": "One or more resolved dependency versions use APIs that are incompatible with the current Flutter/Dart SDK.",
    "evidence": ["Because app depends on http ^9.0.0...", "Expected file: pubspec.lock"],
    "affected_packages": [],
    "recommendation": "Review the affected package versions and apply only targeted, compatible dependency updates. Avoid blindly upgrading the entire dependency graph.",
    "fix_available": false, "fix_type": "none", "fix_package": null, "fix_version": null,
    "fix_command": null, "fix_description": null, "requires_confirmation": true})")
                                                          .dump())
        << failure;
  }
}

// The pub get fix on the first issue is passed over, because the root's fix type stays
// dependency_update. Of the two package fixes, only the first, get 4.6.6, is taken.
TEST(RootCausesTest, TheFirstQualifyingFixIsTakenOver) {
  DoctorIssue pub_get = issue("run_output_dependencies", "Dependencies", Severity::Error,
                              {"Error: pubspec.yaml has no lower-bound SDK constraint."});
  pub_get.fix_available = true;
  pub_get.fix_type = FixType::PubGet;
  const IssueList final_list = consolidate_root_causes({
      pub_get,
      package_compatibility(
          {"url_launcher_web 2.0.16", "google_sign_in_web", "get 4.6.5", "archive 3.3.2"}, "get",
          "4.6.6", "get: 4.6.5 -> 4.6.6\nexcel: 2.0.1 -> 2.1.0"),
      package_compatibility({"super_editor 0.2.3"}, "super_editor", "0.2.7",
                            "super_editor: 0.2.3 -> 0.2.7"),
  });
  ASSERT_EQ(ids(final_list), (Lines{"root_dependency_compatibility"}));
  const DoctorIssue& root = final_list[0];
  EXPECT_TRUE(root.fix_available);
  EXPECT_EQ(to_text(root.fix_type), "dependency_update");
  EXPECT_EQ(root.fix_package, "get");
  EXPECT_EQ(root.fix_version, "4.6.6");
  // Merging leaves fix_command null, whatever the inputs set.
  EXPECT_EQ(root.fix_command, std::nullopt);
  EXPECT_EQ(root.fix_description, "get: 4.6.5 -> 4.6.6\nexcel: 2.0.1 -> 2.1.0");
  // Affected packages come out sorted and deduplicated. The web packages url_launcher_web and
  // google_sign_in_web are left out, and super_editor joins even though its fix was not taken.
  EXPECT_EQ(root.affected_packages, (Lines{"archive 3.3.2", "get 4.6.5", "super_editor 0.2.3"}));
  // The identical get line from both package issues appears once, and the lines come out in sorted
  // order.
  EXPECT_EQ(root.evidence, (Lines{"Error: pubspec.yaml has no lower-bound SDK constraint.",
                                  "get: resolved version `4.6.5`."}));
}

// Lines that mention platformViewRegistry in any letter case are left out, even when they also
// mention pubspec.
TEST(RootCausesTest, DependencyRootLeavesOutWebApiLines) {
  const IssueList final_list = consolidate_root_causes({
      issue("run_output_dependencies", "Dependencies", Severity::Error,
            {"Error: url_launcher_web uses platformViewRegistry (pubspec)",
             "Error: PLATFORMVIEWREGISTRY in pubspec", "Error: pub get failed"}),
  });
  ASSERT_EQ(final_list.size(), 1u);
  EXPECT_EQ(final_list[0].evidence, (Lines{"Error: pub get failed"}));
}

TEST(RootCausesTest, ASpecificAndroidCauseDropsTheGenericFindings) {
  // Both this id and the title below mark a concrete cause within the Android category.
  DoctorIssue old_agp = issue("agp_version_too_old", "Android");
  DoctorIssue titled = issue("custom", "Android");
  titled.title = "Android Gradle Plugin version is too old for Java 21";
  DoctorIssue android_build = issue("android_build", "Android");
  android_build.title = "Android build configuration issue";

  EXPECT_EQ(ids(consolidate_root_causes({old_agp, issue("run_output_android", "Android"),
                                         issue("run_output_build", "Build"), android_build,
                                         issue("java_compatibility", "Android")})),
            (Lines{"agp_version_too_old", "java_compatibility"}));
  // A concrete cause named only by its title is enough to drop the generic findings.
  EXPECT_EQ(ids(consolidate_root_causes({issue("run_output_android", "Android"), titled,
                                         issue("run_output_build", "Build")})),
            (Lines{"custom"}));
  // The same findings without a concrete cause stay, Android ones first, in input order.
  EXPECT_EQ(ids(consolidate_root_causes({issue("run_output_build", "Build"),
                                         issue("run_output_android", "Android"), android_build})),
            (Lines{"run_output_android", "android_build", "run_output_build"}));
  // A generic message alone marks a generic finding; a specific id in another category does not
  // count as a cause.
  DoctorIssue by_message = issue("other_gradle", "Android");
  // With the message alone, this issue counts as a generic finding.
  by_message.message = "Gradle or Android Gradle Plugin reported a build failure.";
  // agp_version_too_old in category Root Cause is not a cause, so the generic issue stays and,
  // being Android, comes first.
  EXPECT_EQ(ids(consolidate_root_causes({issue("agp_version_too_old", "Root Cause"), by_message})),
            (Lines{"other_gradle", "agp_version_too_old"}));
  // The same id in category Android drops the generic issue.
  EXPECT_EQ(ids(consolidate_root_causes({old_agp, by_message})), (Lines{"agp_version_too_old"}));
}

TEST(RootCausesTest, WebFindingsFoldIntoTheWebRoot) {
  // The Info web_platform_missing stays as it is. The error and the warning fold into the web
  // root, whose evidence is sorted with the blank line dropped; missing_pubspec is untouched.
  const IssueList final_list = consolidate_root_causes({
      issue("web_platform_missing", "Web", Severity::Info),
      issue("run_output_web", "Web", Severity::Error,
            {"url_launcher_web: Uses the outdated platformViewRegistry web API.", " ",
             "Flutter web compilation failed during Dart-to-JavaScript compilation."}),
      issue("web_not_configured", "Web", Severity::Warning,
            {"Flutter reported: This application is not configured to build on the web."}),
      issue("missing_pubspec", "Flutter"),
  });
  ASSERT_EQ(ids(final_list),
            (Lines{"root_web_compatibility", "web_platform_missing", "missing_pubspec"}));
  EXPECT_EQ(issue_to_json(final_list[0]).dump(), core::Json::parse(R"({
    "id": "root_web_compatibility", "severity": "error", "category": "Root Cause",
    "title": "Flutter web compatibility issue detected",
    "message": "Flutter web packages are using APIs that are incompatible with the current Flutter web SDK.",
    "evidence": ["Flutter reported: This application is not configured to build on the web.",
                 "Flutter web compilation failed during Dart-to-JavaScript compilation.",
                 "url_launcher_web: Uses the outdated platformViewRegistry web API."],
    "affected_packages": [],
    "recommendation": "Update the affected web packages to versions compatible with the installed Flutter SDK, then verify the web build.",
    "fix_available": false, "fix_type": "web_dependency_update", "fix_package": null,
    "fix_version": null, "fix_command": null,
    "fix_description": "Determine compatible web package versions before changing the project.",
    "requires_confirmation": true})")
                                                     .dump());
}

// run_output_web produces the web root and dependency_lock_mismatch produces the dependency root.
// The result lists both roots (dependency first), then Android issues, then the rest, each group
// in input order.
TEST(RootCausesTest, FinalOrderPutsRootCausesFirst) {
  EXPECT_EQ(ids(consolidate_root_causes({
                issue("missing_pubspec", "Flutter"),
                issue("android_configuration", "Android", Severity::Info),
                issue("run_output_device", "Device"),
                issue("run_output_web", "Web"),
                issue("dependency_lock_mismatch", "Dependencies", Severity::Warning),
                issue("gradle_network_download_failed", "Network"),
                issue("java_compatibility", "Android"),
            })),
            (Lines{"root_dependency_compatibility", "root_web_compatibility",
                   "android_configuration", "java_compatibility", "missing_pubspec",
                   "run_output_device", "gradle_network_download_failed"}));
}

// A compile error inside a package is only explained away by a dependency root cause that
// this consolidation reports; without one it must stay, or a failed build reads as healthy.
TEST(RootCausesTest, APackageCompileErrorStaysUnlessADependencyRootIsReported) {
  // The evidence path runs through .pub-cache/hosted/pub.dev, which marks this as a compile error
  // inside a package. In a case below, an uppercase PUB.DEV line is not matched, so that finding
  // stays beside the dependency root.
  const DoctorIssue dart =
      issue("run_output_dart", "Dart", Severity::Error,
            {"../../.pub-cache/hosted/pub.dev/flutter_neumorphic-3.2.0/lib/src/widget/"
             "app_bar.dart:147:56: Error: The getter 'bodyText2' isn't defined for the class "
             "'TextTheme'."});
  const IssueList alone =
      consolidate_root_causes({issue("android_configuration", "Android", Severity::Info), dart,
                               issue("no_device", "Devices", Severity::Warning)});
  EXPECT_EQ(ids(alone), (Lines{"android_configuration", "run_output_dart", "no_device"}));
  // An error that nothing folds keeps the report unhealthy.
  EXPECT_FALSE(make_report(alone).healthy);

  // The root cause decides even when it is produced after the Dart finding.
  EXPECT_EQ(ids(consolidate_root_causes({dart, package_compatibility({"get 4.6.5"}, "get", "4.6.6",
                                                                     "get: 4.6.5 -> 4.6.6")})),
            (Lines{"root_dependency_compatibility"}));
  // Information about dependencies creates no root cause, so it does not drop the finding.
  EXPECT_EQ(ids(consolidate_root_causes(
                {dart, issue("dependency_updates_available", "Dependencies", Severity::Info)})),
            (Lines{"run_output_dart", "dependency_updates_available"}));
  // The test is case-sensitive on the unchanged evidence.
  EXPECT_EQ(ids(consolidate_root_causes({issue("run_output_dart", "Dart", Severity::Error,
                                               {"PUB.DEV/x-1.0.0/lib/a.dart: Error:"}),
                                         issue("dependency_resolution", "Dependencies")})),
            (Lines{"root_dependency_compatibility", "run_output_dart"}));
}

// Overrides in use and newer versions held back are notes, not a blocked build.
TEST(RootCausesTest, DependencyNotesStayNotes) {
  // This Info note must come through consolidation unchanged.
  const DoctorIssue overrides =
      issue("dependency_overrides", "Dependencies", Severity::Info, {"dependency_overrides: intl"});
  const DoctorReport report = make_report(consolidate_root_causes({
      overrides,
      issue("android_java_incompatible", "Android"),
      issue("run_output_android", "Android"),
      issue("run_output_build", "Build"),
      issue("dependency_updates_available", "Dependencies", Severity::Info),
      issue("java_compatibility", "Android"),
  }));
  // The concrete android_java_incompatible cause drops the generic Android and build findings; the
  // two info notes follow the errors.
  EXPECT_EQ(ids(report.issues), (Lines{"android_java_incompatible", "java_compatibility",
                                       "dependency_overrides", "dependency_updates_available"}));
  EXPECT_EQ(issue_to_json(report.issues[2]), issue_to_json(overrides));
  // Only the two Java errors count as errors; the notes count as info and add no root.
  EXPECT_EQ(report.errors, 2u);
  EXPECT_EQ(report.info, 2u);

  // A warning about the lock still folds.
  EXPECT_EQ(ids(consolidate_root_causes(
                {overrides, issue("dependency_lock_mismatch", "Dependencies", Severity::Warning)})),
            (Lines{"root_dependency_compatibility", "dependency_overrides"}));
}

}  // namespace
}  // namespace halbor::doctor
