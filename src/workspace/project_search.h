#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.h"
#include "core/json.h"
#include "core/regex.h"
#include "workspace/search_query.h"

namespace halbor::workspace {

// One line with at least one match, within the text of its file.
struct LineMatch {
  std::uint64_t line_number = 0;  // the first line is 1
  std::string_view line_text;     // without its line end, white space trimmed at both ends
  std::uint64_t match_count = 0;
};

// The pattern text of a query: the query itself, or escaped to match literally, wrapped as
// "\b(?:...)\b" for whole words.
std::string search_pattern_text(std::string_view query, const PatternOptions& options);

// The compiled pattern of a query. Fails with "Invalid search expression: {}" and the
// engine's description.
[[nodiscard]] std::expected<core::Regex, core::CommandError> build_search_regex(
    std::string_view query, const PatternOptions& options);

// The text of the failure when the engine gives up on a file (a catastrophic pattern).
std::string search_expression_failure(std::string_view file_path, std::string_view cause);

// The answer of a search as JSON text: an array with one SearchMatch per line of every
// selected file that holds a match, files in candidate order, lines in order; "[]" for an
// empty query. A large answer comes in pieces (each file's records where its worker wrote
// them). Fails with the project path, pattern and walk errors, and when the engine gives up
// on a file. Files are read and searched on several threads.
[[nodiscard]] std::expected<core::JsonText, core::CommandError> run_project_search(
    const SearchQuery& query);

}  // namespace halbor::workspace
