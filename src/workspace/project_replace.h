#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.h"
#include "core/json.h"
#include "workspace/search_query.h"

namespace halbor::workspace {

// The change of one file, held in memory while a replace runs.
struct FileReplacement {
  std::filesystem::path path;  // as the walk produced it
  std::string relative_path;
  std::string old_text;
  std::string new_text;
  std::uint64_t match_count = 0;
};

// One changed file in the answer.
struct ReplaceResult {
  std::string file_path;
  std::string relative_path;
  std::uint64_t match_count = 0;
};

// Replaces every match of the search pattern in every selected file: computes all new texts
// first, then writes the changed files one by one (each save whole or not at all), then
// reads each back. A failed write puts back the files written before it and fails with
// "Replace failed for {}: {}. Changes were rolled back."; a read-back that fails or differs
// puts back every changed file and fails with "Verification failed for {}. Changes were
// rolled back.". When a file cannot be put back, the text ends "Rolling back failed for: "
// and those files instead. Files whose real path lies outside the project are left out.
// With the query's `regex` false the replacement is inserted as it is; otherwise it is a template
// (see ReplacementTemplate). Gives the applied changes in candidate order.
[[nodiscard]] std::expected<std::vector<FileReplacement>, core::CommandError> run_project_replace(
    const SearchQuery& query, std::string_view replacement);

std::vector<ReplaceResult> to_replace_results(const std::vector<FileReplacement>& replacements);
core::Json serialize_replace_results(const std::vector<ReplaceResult>& results);

// For tests: called on the command's thread after the write phase and before the read-back,
// where another program could change a file. Empty (the default) does nothing.
void set_before_verification_hook(std::function<void()> hook);

}  // namespace halbor::workspace
