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

// Whether a lower-cased output line points into a package other than the project's own: a
// path in the pub cache, or a `package:` URI of another name.
bool is_located_in_package(std::string_view lowered_line, std::string_view own_package);

// Whether a lower-cased error line is located in the project's own code: a Dart source
// location ("lib/main.dart:12:7") that is not inside another package.
bool is_own_code_error(std::string_view lowered_line, std::string_view own_package);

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
