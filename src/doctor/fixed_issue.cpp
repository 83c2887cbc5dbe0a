/*
 * Turns constant issue tables into DoctorIssue values and offers a plain substring test. to_issue
 * carries each field over, converts the evidence list element by element, and sets a command or
 * description only when its pointer is non-null.
 */
#include "doctor/fixed_issue.h"

namespace halbor::doctor {

DoctorIssue to_issue(const FixedIssue& fixed) {
  DoctorIssue issue;
  issue.id = fixed.id;
  issue.severity = fixed.severity;
  issue.category = fixed.category;
  issue.title = fixed.title;
  issue.message = fixed.message;
  issue.evidence.assign(fixed.evidence.begin(), fixed.evidence.end());
  issue.recommendation = fixed.recommendation;
  issue.fix_available = fixed.fix_available;
  issue.fix_type = fixed.fix_type;
  if (fixed.fix_command) issue.fix_command = fixed.fix_command;
  if (fixed.fix_description) issue.fix_description = fixed.fix_description;
  issue.requires_confirmation = fixed.requires_confirmation;
  return issue;
}

// An empty needle list gives false, and an empty needle matches any text.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (text.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace halbor::doctor
