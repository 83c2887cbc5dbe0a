#include <fmt/format.h>

#include "doctor/analysis_steps.h"
#include "platform/file_system.h"

namespace halbor::doctor {
namespace {

DoctorIssue structure_issue(std::string id, std::string severity, std::string category,
                            std::string title, std::string message, std::string evidence,
                            std::string recommendation) {
  DoctorIssue issue;
  issue.id = std::move(id);
  issue.severity = std::move(severity);
  issue.category = std::move(category);
  issue.title = std::move(title);
  issue.message = std::move(message);
  issue.evidence = {std::move(evidence)};
  issue.recommendation = std::move(recommendation);
  issue.requires_confirmation = true;
  return issue;
}

}  // namespace

void check_project_structure(const std::filesystem::path& project, const project::PubProject& pub,
                             IssueList& issues) {
  if (pub.pubspec.state == project::YamlFileState::Missing) {
    issues.push_back(structure_issue(
        "missing_pubspec", "error", "Flutter", "Flutter project manifest is missing",
        "pubspec.yaml was not found in the selected project.", "Expected file: pubspec.yaml",
        "Open the root folder of a Flutter project containing pubspec.yaml."));
    return;
  }
  if (pub.lock.state == project::YamlFileState::Missing) {
    DoctorIssue issue = structure_issue(
        "missing_pubspec_lock", "warning", "Dependencies", "Dependency lockfile is missing",
        "pubspec.lock was not found, so the exact resolved dependency versions are unavailable.",
        fmt::format("Expected file: {}", project::lock_file_name(pub)),
        "Run flutter pub get to generate the dependency lockfile.");
    issue.fix_available = true;
    issue.fix_type = "pub_get";
    issue.fix_command = "flutter pub get";
    issue.fix_description =
        "Generate pubspec.lock from the project's current dependency configuration.";
    issues.push_back(std::move(issue));
  }
  if (!platform::exists(project / "android")) {
    issues.push_back(structure_issue(
        "android_module_missing", "info", "Android", "Android platform is not configured",
        "The project does not contain an Android platform directory.",
        "Expected directory: android/",
        "Add Android platform support if this project is intended to build for Android."));
  }
  if (!platform::exists(project / "web")) {
    issues.push_back(structure_issue(
        "web_platform_missing", "info", "Web", "Web platform is not configured",
        "The project does not contain a web platform directory.", "Expected directory: web/",
        "Add Flutter web support if this project is intended to run on the web."));
  }
}

}  // namespace halbor::doctor
