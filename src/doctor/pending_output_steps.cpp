// Steps not built yet find nothing, so the analysis runs with what exists.

#include "doctor/analysis_steps.h"

namespace halbor::doctor {

void analyze_run_output(std::string_view, IssueList&) {}
void analyze_package_compatibility(const std::filesystem::path&, std::string_view,
                                   const LockVersions&, const DeclaredConstraints&, IssueList&) {}
void apply_output_text_rules(std::string_view, IssueList&) {}
IssueList consolidate_root_causes(IssueList issues) { return issues; }

}  // namespace halbor::doctor
