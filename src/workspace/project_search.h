#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/answer_stream.h"
#include "core/command_error.h"
#include "core/json.h"
#include "core/regex.h"
#include "workspace/file_walk.h"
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

// How the lines of a file are searched: each alone, or through one search of the whole text
// that finds the same lines (with no carriage return in the text, for patterns with "$").
enum class LineScan { EachLine, WholeText, WholeTextWithoutCarriageReturns };

// A search whose query has passed the checks that need no file (the project folder, the
// pattern), ready to run.
struct PreparedSearch {
  std::filesystem::path root;
  std::optional<core::Regex> line_regex;  // none for a blank query, which finds nothing
  // The pattern over a whole text, where searching it gives the lines' answer.
  std::optional<core::Regex> whole_regex;
  LineScan line_scan = LineScan::WholeText;
  std::string literal;  // a case-sensitive literal query, found by a byte search
  PathFilters filters{"", ""};
};

// Fails with the project path and pattern errors.
[[nodiscard]] std::expected<PreparedSearch, core::CommandError> prepare_project_search(
    const SearchQuery& query);

// Writes the answer to `out` while the files are searched, on several threads: a JSON array
// with one SearchMatch per line of every selected file that holds a match, files in
// candidate order, lines in order ("[]" for a blank query), each file's records where its
// worker wrote them; then ends it. Fails it instead with the walk errors, or when the engine
// gives up on a file.
void run_prepared_search(const PreparedSearch& search, core::AnswerStream& out);

// Both, the answer as one JSON text (in pieces when it is large).
[[nodiscard]] std::expected<core::JsonText, core::CommandError> run_project_search(
    const SearchQuery& query);

}  // namespace halbor::workspace
