#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.h"
#include "core/json.h"
#include "core/regex.h"

namespace halbor::workspace {

// One line with at least one match.
struct SearchMatch {
  std::string file_path;      // canonical project folder joined with the names below it
  std::string relative_path;  // below the project folder, "/" between the parts
  std::uint64_t line_number = 0;
  std::string line_text;  // without its line end, white space trimmed at both ends
  std::uint64_t match_count = 0;
};

// The pattern text of a query: the query itself, or escaped to match literally, wrapped as
// "\b(?:...)\b" for whole words.
std::string search_pattern_text(std::string_view query, bool whole_word, bool regex);

// The compiled pattern of a query. Fails with "Invalid search expression: {}" and the
// engine's description.
[[nodiscard]] std::expected<core::Regex, core::CommandError> build_search_regex(
    std::string_view query, bool case_sensitive, bool whole_word, bool regex);

// The text of the failure when the engine gives up on a file (a catastrophic pattern).
std::string search_expression_failure(std::string_view file_path, std::string_view cause);

// Every line of every selected file that holds a match, files in candidate order, lines in
// order. Fails with the project path, pattern and walk errors, and when the engine gives up.
[[nodiscard]] std::expected<std::vector<SearchMatch>, core::CommandError> run_project_search(
    std::string_view project_path, std::string_view query, bool case_sensitive, bool whole_word,
    bool regex, std::string_view files_to_include, std::string_view files_to_exclude);

core::Json serialize_search_matches(const std::vector<SearchMatch>& matches);

}  // namespace halbor::workspace
