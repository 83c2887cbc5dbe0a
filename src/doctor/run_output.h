#pragma once

// The pieces of the run-output step: which lines of a failed run's output report errors,
// what kind of error each is, and the summary issue of each kind.

#include <string>
#include <string_view>
#include <vector>

#include "doctor/doctor_report.h"

namespace halbor::doctor {

struct OutputLineClass {
  std::string_view category;  // "Android", "Web", "Dependencies", "Dart", "Device", "Build",
                              // "Unknown"
  std::string_view label;
};

// The kind of one output line, in any letter case. Pure.
OutputLineClass classify_output_line(std::string_view line);

// The output's error lines: each line trimmed, kept when its lower-cased form carries an
// error marker, then sorted by bytes with duplicates removed. Lines in their own case.
std::vector<std::string> collect_error_lines(std::string_view output);

// The evidence text of an error line of the "Web" kind (the line itself for any other
// text); `line` in its own case.
std::string rewrite_web_line(std::string_view line);

// The summary issue of one kind of error lines; `texts` are sorted and de-duplicated here.
DoctorIssue run_output_issue(std::string_view category, std::vector<std::string> texts);

}  // namespace halbor::doctor
