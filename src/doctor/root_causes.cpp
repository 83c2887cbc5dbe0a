// Root-cause consolidation: folds the Web and dependency findings into one issue each, drops
// generic findings that a concrete cause explains, and puts the root causes first.

#include <algorithm>
#include <optional>

#include "core/text.h"
#include "doctor/analysis_steps.h"

namespace halbor::doctor {
namespace {

// True for the concrete Android causes, matched by id or by title text, so any Android finding
// titled about a too-old Android Gradle plugin also counts.
bool is_specific_android_cause(const DoctorIssue& issue) {
  if (issue.category != "Android") return false;
  for (std::string_view id : {"agp_version_too_old", "agp_gradle_incompatible",
                              "android_java_incompatible", "flutter_gradle_migration_required"}) {
    if (issue.id == id) return true;
  }
  return core::to_lower_unicode(issue.title).find("android gradle plugin version is too old") !=
         std::string::npos;
}

// Recognizes the run-output Android group and similarly broad findings, which consolidation drops
// once a specific Android cause exists.
bool is_generic_android_issue(const DoctorIssue& issue) {
  return issue.id == "run_output_android" ||
         core::to_lower_unicode(issue.title) == "android build configuration issue" ||
         core::to_lower_unicode(issue.message)
                 .find("gradle or android gradle plugin reported a build failure") !=
             std::string::npos;
}

// Information about dependencies (overrides in use, newer versions held back) blocks nothing,
// so only warnings and errors are folded into the blocking root cause.
bool folds_into_dependency_root(const DoctorIssue& issue) {
  return issue.category == "Dependencies" && issue.severity != Severity::Info;
}

// A lock that is missing (or too large to read) is fixed by pub get, and `flutter run`
// resolves dependencies itself; it blocks the build only beside a real dependency failure.
bool is_missing_lock(const DoctorIssue& issue) {
  return issue.id == "missing_pubspec_lock" || issue.id == "dependency_lock_missing" ||
         issue.id == "dependency_lock_unreadable";
}

// A missing or unreadable lock alone does not create the dependency root, so it cannot cause Dart
// findings to be dropped either.
bool shows_dependency_failure(const DoctorIssue& issue) {
  return folds_into_dependency_root(issue) && !is_missing_lock(issue);
}

bool mentions_pub_cache_package(const DoctorIssue& issue) {
  return std::ranges::any_of(issue.evidence, [](const std::string& line) {
    // Evidence pointing into the pub.dev cache marks a finding as located inside a downloaded
    // package.
    return line.find("pub.dev/") != std::string::npos;
  });
}

// Returns the text up to its first white space, judged by what core::trim removes: the word ends
// at the first position whose suffix trim shortens at the front, so "get 4.6.5" gives "get".
std::string_view first_word(std::string_view text) {
  text = core::trim(text);
  for (std::size_t end = 0; end < text.size(); ++end) {
    const std::string_view rest = text.substr(end);
    if (core::trim(rest).data() != rest.data()) return text.substr(0, end);
  }
  return text;
}

DoctorIssue new_web_root() {
  return DoctorIssue{
      .id = "root_web_compatibility",
      .severity = Severity::Error,
      .category = "Root Cause",
      .title = "Flutter web compatibility issue detected",
      .message =
          "Flutter web packages are using APIs that are incompatible with the current "
          "Flutter web SDK.",
      .recommendation =
          "Update the affected web packages to versions compatible with the "
          "installed Flutter SDK, then verify the web build.",
      .fix_type = FixType::WebDependencyUpdate,
      .fix_description = "Determine compatible web package versions before changing the project.",
  };
}

DoctorIssue new_dependency_root() {
  return DoctorIssue{
      .id = "root_dependency_compatibility",
      .severity = Severity::Error,
      .category = "Root Cause",
      .title = "Dependency compatibility is blocking the build",
      .message =
          "One or more resolved dependency versions use APIs that are incompatible with the "
          "current Flutter/Dart SDK.",
      .recommendation =
          "Review the affected package versions and apply only targeted, compatible "
          "dependency updates. Avoid blindly upgrading the entire dependency graph.",
  };
}

// Every web merge resets the fix fields, so the single web root never carries a ready fix,
// whatever the folded issues offered.
void merge_into_web_root(DoctorIssue& root, DoctorIssue& issue) {
  for (auto& line : issue.evidence) {
    if (!core::is_blank(line)) root.evidence.push_back(std::move(line));
  }
  for (auto& package : issue.affected_packages)
    root.affected_packages.push_back(std::move(package));
  root.fix_available = false;
  root.fix_type = FixType::WebDependencyUpdate;
  root.fix_package.reset();
  root.fix_version.reset();
  root.fix_command.reset();
}

void merge_into_dependency_root(DoctorIssue& root, DoctorIssue& issue) {
  for (auto& line : issue.evidence) {
    // Evidence mentioning platformViewRegistry and packages named url_launcher_web or
    // google_sign_in_web stay out of the dependency root; first_word lets "url_launcher_web 6.0.0"
    // still match by name.
    if (!core::is_blank(line) &&
        core::to_lower_unicode(line).find("platformviewregistry") == std::string::npos) {
      root.evidence.push_back(std::move(line));
    }
  }
  for (auto& package : issue.affected_packages) {
    const std::string_view name = first_word(package);
    if (name != "url_launcher_web" && name != "google_sign_in_web") {
      root.affected_packages.push_back(std::move(package));
    }
  }
  // Only the first folded issue with a complete dependency update (package and version present)
  // lends its fix to the root; later ones add evidence only.
  if (!root.fix_available && issue.fix_available && issue.fix_type == FixType::DependencyUpdate &&
      issue.fix_package && issue.fix_version) {
    root.fix_available = true;
    root.fix_type = FixType::DependencyUpdate;
    root.fix_package = std::move(issue.fix_package);
    root.fix_version = std::move(issue.fix_version);
    root.fix_command = std::move(issue.fix_command);
    root.fix_description = std::move(issue.fix_description);
  }
}

}  // namespace

IssueList consolidate_root_causes(IssueList issues) {
  // Both flags are computed over the whole list before the loop, so a finding's fate does not
  // depend on whether the deciding issue comes before or after it.
  const bool specific_android_cause = std::ranges::any_of(issues, is_specific_android_cause);
  // A Dart finding inside a package is explained by the dependency root cause, and only
  // dropped when that root cause is reported.
  const bool dependency_root_created = std::ranges::any_of(issues, shows_dependency_failure);
  bool missing_lock_kept = false;

  std::optional<DoctorIssue> dependency_root;
  std::optional<DoctorIssue> web_root;
  IssueList android_issues;
  IssueList other_issues;
  for (auto& issue : issues) {
    // Each finding ends up in exactly one place: a root cause, the Android list, the other list,
    // or dropped.
    if (issue.category == "Web") {
      if (issue.id == "web_platform_missing") {
        other_issues.push_back(std::move(issue));
      } else {
        if (!web_root) web_root = new_web_root();
        merge_into_web_root(*web_root, issue);
      }
    } else if (issue.category == "Dependencies") {
      // With a real dependency failure present, a missing-lock finding takes the ordinary path
      // below and folds into the root unless it is Info.
      if (is_missing_lock(issue) && !dependency_root_created) {
        // Both the structure and the lock check report the one missing file: keep the first.
        if (!missing_lock_kept) other_issues.push_back(std::move(issue));
        missing_lock_kept = true;
      } else if (folds_into_dependency_root(issue)) {
        if (!dependency_root) dependency_root = new_dependency_root();
        merge_into_dependency_root(*dependency_root, issue);
      } else {
        other_issues.push_back(std::move(issue));
      }
    } else if (issue.category == "Dart") {
      if (!(dependency_root_created && mentions_pub_cache_package(issue))) {
        other_issues.push_back(std::move(issue));
      }
    } else if (issue.category == "Build") {
      // Once a specific Android cause exists, every Build finding is dropped, not only generic
      // ones.
      if (!specific_android_cause) other_issues.push_back(std::move(issue));
    } else if (issue.category == "Android") {
      if (!(specific_android_cause && is_generic_android_issue(issue))) {
        android_issues.push_back(std::move(issue));
      }
    } else {
      other_issues.push_back(std::move(issue));
    }
  }

  IssueList final_list;
  // Final order is the dependency root, the web root, the Android findings, then everything else,
  // each list in input order.
  for (auto* root : {&dependency_root, &web_root}) {
    if (!*root) continue;
    // Merged evidence and packages are sorted and deduplicated, so repeats from several folded
    // issues appear once.
    core::sort_unique((*root)->evidence);
    core::sort_unique((*root)->affected_packages);
    final_list.push_back(std::move(**root));
  }
  for (auto& issue : android_issues) final_list.push_back(std::move(issue));
  for (auto& issue : other_issues) final_list.push_back(std::move(issue));
  return final_list;
}

}  // namespace halbor::doctor
