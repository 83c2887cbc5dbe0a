#include "doctor/analyze_project.h"

#include "core/project_path.h"
#include "core/text.h"
#include "core/tool_discovery.h"
#include "doctor/analysis_steps.h"
#include "platform/file_system.h"

namespace halbor::doctor {
namespace {

// The launcher is <root>/bin/flutter.
std::filesystem::path flutter_sdk_root(const std::filesystem::path& launcher) {
  return launcher.parent_path().parent_path();
}

// The `name` of pubspec.yaml, lower-cased as output lines are compared; empty without one.
std::string package_name(const project::YamlFile& pubspec) {
  if (!pubspec.document) return {};
  const core::YamlValue* name = project::lookup_through_tags(*pubspec.document, "name");
  return name != nullptr && name->is_string() ? core::to_lower_unicode(*name->as_string())
                                              : std::string();
}

}  // namespace

std::expected<DoctorReport, core::CommandError> analyze_project(std::string_view project_path,
                                                                std::string_view output) {
  auto resolved = core::resolve_project_path(project_path);
  if (!resolved) return std::unexpected(resolved.error());
  const std::filesystem::path& project = *resolved;

  // Each file is read once; every step sees the files as they were when the analysis began.
  const project::PubProject pub = project::read_pub_project(project);
  // The project's own pinned SDK comes first, as for every other command about it.
  const core::ToolPaths tools = core::discover_tools(project);
  IssueList issues;
  check_project_structure(project, pub, issues);
  if (platform::exists(project / "android")) {
    const project::AndroidGradleFiles gradle = project::read_android_gradle_files(project);
    check_android_configuration(gradle, issues);
    const SdkGradleFloors floors = tools.flutter
                                       ? read_sdk_gradle_floors(flutter_sdk_root(*tools.flutter))
                                       : SdkGradleFloors{};
    check_android_compatibility(gradle, agp_minimum(floors), issues);
  }
  check_sdk_requirements(pub.pubspec, tools, issues);
  check_dependency_lock(pub, issues);
  const LockVersions& locks = read_lock_versions(pub.lock);
  const DeclaredConstraints constraints = read_declared_constraints(pub.pubspec);
  const std::string own_package = package_name(pub.pubspec);
  analyze_run_output(output, issues, own_package);
  const std::string lowered = core::to_lower_unicode(output);
  analyze_package_compatibility(project, pub.pubspec.text, lowered, locks, constraints, issues,
                                own_package);
  apply_output_text_rules(lowered, issues);
  return make_report(consolidate_root_causes(std::move(issues)));
}

}  // namespace halbor::doctor
