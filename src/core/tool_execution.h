#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halbor::core {

// Runs a tool hidden (own session, empty stdin, the workbench's environment and current
// folder), waits for it with no time limit and gives its decoded output:
//   exit 0: stdout when not blank, else stderr when not blank, else "";
//   other exit: stdout when not blank, else stderr when not blank, else none;
//   cannot start: none.
// The text is untrimmed. Blocks the calling thread; safe on any thread.
std::optional<std::string> run_tool_output(const std::filesystem::path& program,
                                           const std::vector<std::string>& args);

// The first line that is not blank, trimmed; none when there is no such line.
std::optional<std::string> first_nonempty_line(std::string_view text);

// The first executable named `name` on PATH (in PATH order) whose path exists; none when no
// entry qualifies.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

}  // namespace halbor::core
