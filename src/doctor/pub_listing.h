#pragma once

// The doctor's auxiliary runs of the Flutter tool's JSON listings (`pub deps --json`,
// `pub outdated --json`) and the diagnostic lines they leave on the standard output.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace halbor::doctor {

// The diagnostic texts of one listing; each prefix is followed by the cause and a line feed.
struct PubListingTexts {
  std::string_view flutter_not_found;  // a whole line
  std::string_view execute_failed_prefix;
  std::string_view parse_failed_prefix;
  bool echo_output = false;  // write "STDOUT:\n{text}\n" before parsing
};

// Runs the Flutter launcher found by discovery for the project (its pinned SDK first) in the
// project folder with `args`, reads both streams to their end and parses the trimmed standard
// output as JSON. The exit status and standard error are not looked at. Every failure (no
// Flutter, cannot start, empty output, not JSON) gives an empty object; all but the empty
// output write their diagnostic line. Blocks until the tool ends; never fails.
core::Json run_pub_listing(const std::filesystem::path& project,
                           const std::vector<std::string>& args, const PubListingTexts& texts);

// Writes the text to the process's standard output at once (diagnostics nobody sees in the
// workbench; a terminal or a log catches them).
void write_diagnostic(std::string_view text);

}  // namespace halbor::doctor
