#include "doctor/analyze_project.h"

#include "core/project_path.h"
#include "core/text.h"
#include "doctor/analysis_steps.h"
#include "platform/file_system.h"

namespace halbor::doctor {

std::expected<DoctorReport, core::CommandError> analyze_project(std::string_view project_path,
                                                                std::string_view output) {
  auto resolved = core::resolve_project_path(project_path);
  if (!resolved) return std::unexpected(resolved.error());
  const std::filesystem::path& project = *resolved;

  // Each file is read once; every step sees the files as they were when the analysis began.
  const project::PubProject pub = project::read_pub_project(project);
  IssueList issues;
  check_project_structure(project, pub, issues);
  if (platform::exists(project / "android")) {
    const project::AndroidGradleFiles gradle = project::read_android_gradle_files(project);
    check_android_configuration(gradle, issues);
    check_android_compatibility(project, gradle, issues);
  }
  check_sdk_requirements(pub.pubspec, issues);
  check_dependency_lock(pub, issues);
  const LockVersions locks = read_lock_versions(pub.lock);
  const DeclaredConstraints constraints = read_declared_constraints(pub.pubspec);
  analyze_run_output(output, issues);
  const std::string lowered = core::to_lower_unicode(output);
  analyze_package_compatibility(project, pub.pubspec.text, lowered, locks, constraints, issues);
  apply_output_text_rules(lowered, issues);
  return make_report(consolidate_root_causes(std::move(issues)));
}

}  // namespace halbor::doctor
