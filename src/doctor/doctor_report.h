#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace halbor::doctor {

enum class Severity { Error, Warning, Info };

// The kinds of fix an issue can propose; the page and the safe fix know them by their text.
enum class FixType {
  None,
  PubGet,
  DependencyUpdate,
  GuidedAgpUpgrade,
  WebDependencyUpdate,
  AndroidConfiguration,
  GradleNetworkRetry,
  WindowsDeveloperMode,
  ManualGradleMigration,
};

// "error", "warning", "info"; "none", "pub_get", "dependency_update", ... as the JSON writes
// them.
std::string_view to_text(Severity severity);
std::string_view to_text(FixType fix_type);
// The fix type written as `text`; none for any other text.
std::optional<FixType> fix_type_from_text(std::string_view text);

// One finding of the doctor, made with designated initializers (`DoctorIssue{.id = ...}`)
// wherever one is built; every member has a default, so an issue names only what it sets.
// Members are in the order of the JSON keys.
struct DoctorIssue {
  std::string id{};
  Severity severity = Severity::Error;
  std::string category{};
  std::string title{};
  std::string message{};
  std::vector<std::string> evidence{};
  std::vector<std::string> affected_packages{};
  std::string recommendation{};
  bool fix_available = false;
  FixType fix_type = FixType::None;
  std::optional<std::string> fix_package{};
  std::optional<std::string> fix_version{};
  std::optional<std::string> fix_command{};
  std::optional<std::string> fix_description{};
  // Nearly every finding asks the user before its fix runs.
  bool requires_confirmation = true;
};

using IssueList = std::vector<DoctorIssue>;

struct DoctorReport {
  bool healthy = true;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::uint64_t info = 0;
  IssueList issues;
};

// Counts severities over the final list; healthy when no error and no warning.
DoctorReport make_report(IssueList issues);

// Every key always written, absent optionals as null, empty lists as [].
core::Json issue_to_json(const DoctorIssue& issue);
core::Json report_to_json(const DoctorReport& report);

}  // namespace halbor::doctor
