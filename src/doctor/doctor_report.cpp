#include "doctor/doctor_report.h"

namespace halbor::doctor {
namespace {

core::Json optional_text(const std::optional<std::string>& value) {
  return value ? core::Json(*value) : core::Json(nullptr);
}

}  // namespace

DoctorReport make_report(IssueList issues) {
  DoctorReport report;
  for (const auto& issue : issues) {
    if (issue.severity == "error") ++report.errors;
    if (issue.severity == "warning") ++report.warnings;
    if (issue.severity == "info") ++report.info;
  }
  report.healthy = report.errors == 0 && report.warnings == 0;
  report.issues = std::move(issues);
  return report;
}

core::Json issue_to_json(const DoctorIssue& issue) {
  core::Json json = core::Json::object();
  json["id"] = issue.id;
  json["severity"] = issue.severity;
  json["category"] = issue.category;
  json["title"] = issue.title;
  json["message"] = issue.message;
  json["evidence"] = issue.evidence;
  json["affected_packages"] = issue.affected_packages;
  json["recommendation"] = issue.recommendation;
  json["fix_available"] = issue.fix_available;
  json["fix_type"] = issue.fix_type;
  json["fix_package"] = optional_text(issue.fix_package);
  json["fix_version"] = optional_text(issue.fix_version);
  json["fix_command"] = optional_text(issue.fix_command);
  json["fix_description"] = optional_text(issue.fix_description);
  json["requires_confirmation"] = issue.requires_confirmation;
  return json;
}

core::Json report_to_json(const DoctorReport& report) {
  core::Json json = core::Json::object();
  json["healthy"] = report.healthy;
  json["errors"] = report.errors;
  json["warnings"] = report.warnings;
  json["info"] = report.info;
  core::Json issues = core::Json::array();
  for (const auto& issue : report.issues) issues.push_back(issue_to_json(issue));
  json["issues"] = std::move(issues);
  return json;
}

}  // namespace halbor::doctor
