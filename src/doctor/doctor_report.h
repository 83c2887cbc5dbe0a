#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace halbor::doctor {

// One finding of the doctor. Members are in the order of the JSON keys.
struct DoctorIssue {
  std::string id;
  std::string severity;  // "error", "warning" or "info"
  std::string category;
  std::string title;
  std::string message;
  std::vector<std::string> evidence;
  std::vector<std::string> affected_packages;
  std::string recommendation;
  bool fix_available = false;
  std::string fix_type = "none";
  std::optional<std::string> fix_package;
  std::optional<std::string> fix_version;
  std::optional<std::string> fix_command;
  std::optional<std::string> fix_description;
  bool requires_confirmation = false;
};

using IssueList = std::vector<DoctorIssue>;

struct DoctorReport {
  bool healthy = true;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::uint64_t info = 0;
  IssueList issues;
};

// Counts severities (exact text) over the final list; healthy when no error and no warning.
DoctorReport make_report(IssueList issues);

// Every key always written, absent optionals as null, empty lists as [].
core::Json issue_to_json(const DoctorIssue& issue);
core::Json report_to_json(const DoctorReport& report);

}  // namespace halbor::doctor
