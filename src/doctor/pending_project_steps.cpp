// Steps not built yet find nothing, so the analysis runs with what exists.

#include "doctor/analysis_steps.h"

namespace halbor::doctor {

void check_project_structure(const std::filesystem::path&, IssueList&) {}
void check_dependency_lock(const std::filesystem::path&, IssueList&) {}
LockVersions read_lock_versions(const std::filesystem::path&) { return {}; }
DeclaredConstraints read_declared_constraints(const std::filesystem::path&) { return {}; }
void check_android_configuration(const std::filesystem::path&, IssueList&) {}
void check_android_compatibility(const std::filesystem::path&, IssueList&) {}
void check_sdk_requirements(const std::filesystem::path&, IssueList&) {}

}  // namespace halbor::doctor
