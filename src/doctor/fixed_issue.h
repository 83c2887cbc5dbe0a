#pragma once

// Issues whose every field is a fixed text, written as constant tables by the steps.

#include <initializer_list>
#include <string_view>

#include "doctor/doctor_report.h"

namespace halbor::doctor {

struct FixedIssue {
  const char* id;
  const char* severity;
  const char* category;
  const char* title;
  const char* message;
  std::initializer_list<const char*> evidence;
  const char* recommendation;
  bool fix_available;
  const char* fix_type;
  const char* fix_command;      // null when absent
  const char* fix_description;  // null when absent
  bool requires_confirmation;
};

// The issue with these texts; no affected packages, no fix package or version.
DoctorIssue to_issue(const FixedIssue& fixed);

// Whether `text` contains any of the needles.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles);

}  // namespace halbor::doctor
