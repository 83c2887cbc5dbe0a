/*
 * Records structural findings for a Flutter project from the manifest states already loaded into
 * the pub project and from the presence of the android and web folders. A missing pubspec ends the
 * check with a single error. Otherwise a missing lock adds a warning that carries a pub get fix,
 * and each missing platform folder adds an informational issue.
 */
#include <fmt/format.h>

#include "doctor/analysis_steps.h"
#include "platform/file_system.h"

namespace halbor::doctor {

void check_project_structure(const std::filesystem::path& project, const project::PubProject& pub,
                             IssueList& issues) {
  if (pub.pubspec.state == project::YamlFileState::Missing) {
    issues.push_back(DoctorIssue{
        .id = "missing_pubspec",
        .severity = Severity::Error,
        .category = "Flutter",
        .title = "Flutter project manifest is missing",
        .message = "pubspec.yaml was not found in the selected project.",
        .evidence = {"Expected file: pubspec.yaml"},
        .recommendation = "Open the root folder of a Flutter project containing pubspec.yaml.",
    });
    return;
  }
  // The evidence names the lock through lock_file_name, so it shows whatever name that returns for
  // this project, even though the message text says pubspec.lock.
  if (pub.lock.state == project::YamlFileState::Missing) {
    issues.push_back(DoctorIssue{
        .id = "missing_pubspec_lock",
        .severity = Severity::Warning,
        .category = "Dependencies",
        .title = "Dependency lockfile is missing",
        .message = "pubspec.lock was not found, so the exact resolved dependency versions are "
                   "unavailable.",
        .evidence = {fmt::format("Expected file: {}", project::lock_file_name(pub))},
        .recommendation = "Run flutter pub get to generate the dependency lockfile.",
        .fix_available = true,
        .fix_type = FixType::PubGet,
        .fix_command = "flutter pub get",
        .fix_description =
            "Generate pubspec.lock from the project's current dependency configuration.",
    });
  }
  if (!platform::exists(project / "android")) {
    issues.push_back(DoctorIssue{
        .id = "android_module_missing",
        .severity = Severity::Info,
        .category = "Android",
        .title = "Android platform is not configured",
        .message = "The project does not contain an Android platform directory.",
        .evidence = {"Expected directory: android/"},
        .recommendation =
            "Add Android platform support if this project is intended to build for Android.",
    });
  }
  // web_platform_missing is the one Web finding that consolidate_root_causes keeps apart instead
  // of folding it into the web root cause.
  if (!platform::exists(project / "web")) {
    issues.push_back(DoctorIssue{
        .id = "web_platform_missing",
        .severity = Severity::Info,
        .category = "Web",
        .title = "Web platform is not configured",
        .message = "The project does not contain a web platform directory.",
        .evidence = {"Expected directory: web/"},
        .recommendation = "Add Flutter web support if this project is intended to run on the web.",
    });
  }
}

}  // namespace halbor::doctor
