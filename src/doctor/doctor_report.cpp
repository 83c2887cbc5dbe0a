/*
 * Turns doctor findings into a report and its JSON. make_report counts the issues by severity and
 * sets healthy. report_to_json writes those counts and then each issue through issue_to_json, and
 * the kFixTypes table converts each FixType to and from its text.
 */
#include "doctor/doctor_report.h"

#include <array>
#include <utility>

namespace halbor::doctor {
namespace {

// Both to_text and fix_type_from_text scan this table, so an enumerator with no row here is
// written as "none" and cannot be parsed back.
constexpr std::array<std::pair<FixType, std::string_view>, 9> kFixTypes{{
    {FixType::None, "none"},
    {FixType::PubGet, "pub_get"},
    {FixType::DependencyUpdate, "dependency_update"},
    {FixType::GuidedAgpUpgrade, "guided_agp_upgrade"},
    {FixType::WebDependencyUpdate, "web_dependency_update"},
    {FixType::AndroidConfiguration, "android_configuration"},
    {FixType::GradleNetworkRetry, "gradle_network_retry"},
    {FixType::WindowsDeveloperMode, "windows_developer_mode"},
    {FixType::ManualGradleMigration, "manual_gradle_migration"},
}};

}  // namespace

std::string_view to_text(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Info:
      return "info";
  }
  // Reached only for a value outside the three enumerators, which is written as "error".
  return "error";
}

std::string_view to_text(FixType fix_type) {
  for (const auto& [type, text] : kFixTypes) {
    if (type == fix_type) return text;
  }
  return "none";
}

std::optional<FixType> fix_type_from_text(std::string_view text) {
  for (const auto& [type, name] : kFixTypes) {
    // The match is exact and case-sensitive: "pub_get" gives PubGet while "PUB_GET" gives none.
    // The text "none" gives FixType::None, not nullopt.
    if (name == text) return type;
  }
  return std::nullopt;
}

DoctorReport make_report(IssueList issues) {
  DoctorReport report;
  for (const auto& issue : issues) {
    switch (issue.severity) {
      case Severity::Error:
        ++report.errors;
        break;
      case Severity::Warning:
        ++report.warnings;
        break;
      case Severity::Info:
        ++report.info;
        break;
    }
  }
  // Info issues alone leave the report healthy: a single info issue gives healthy true with info
  // 1.
  report.healthy = report.errors == 0 && report.warnings == 0;
  // Counts are taken before the list is moved in, and the issues keep their order.
  report.issues = std::move(issues);
  return report;
}

core::Json issue_to_json(const DoctorIssue& issue) {
  core::Json json = core::Json::object();
  json["id"] = issue.id;
  json["severity"] = to_text(issue.severity);
  json["category"] = issue.category;
  json["title"] = issue.title;
  json["message"] = issue.message;
  json["evidence"] = issue.evidence;
  json["affected_packages"] = issue.affected_packages;
  json["recommendation"] = issue.recommendation;
  json["fix_available"] = issue.fix_available;
  json["fix_type"] = to_text(issue.fix_type);
  json["fix_package"] = core::optional_text(issue.fix_package);
  json["fix_version"] = core::optional_text(issue.fix_version);
  json["fix_command"] = core::optional_text(issue.fix_command);
  json["fix_description"] = core::optional_text(issue.fix_description);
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
  // Issues are written in report order, each through issue_to_json.
  for (const auto& issue : report.issues) issues.push_back(issue_to_json(issue));
  json["issues"] = std::move(issues);
  return json;
}

}  // namespace halbor::doctor
