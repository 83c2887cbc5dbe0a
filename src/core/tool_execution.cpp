/*
 * Runs external tools and reads their output, picks out the first meaningful line of a text, and
 * looks programs up on PATH.
 */
#include "core/tool_execution.h"

#include "core/text.h"
#include "platform/file_system.h"
#include "platform/path_lookup.h"
#include "platform/process.h"

namespace halbor::core {

std::optional<std::string> run_tool_output(const std::filesystem::path& program,
                                           const std::vector<std::string>& args) {
  platform::SpawnOptions options;
  options.program = platform::resolve_launcher(program);
  options.args = args;
  auto output = platform::run_captured(std::move(options));
  if (!output) return std::nullopt;
  // Stdout is preferred; stderr is used only when stdout is blank after lossy decoding.
  std::string out = decode_utf8_lossy(output->stdout_bytes);
  if (!is_blank(out)) return out;
  std::string err = decode_utf8_lossy(output->stderr_bytes);
  if (!is_blank(err)) return err;
  // Blank output yields an empty string only on a successful exit; a failed exit with nothing
  // printed gives none.
  if (output->status.success()) return std::string();
  return std::nullopt;
}

std::optional<std::string> first_nonempty_line(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    std::string_view trimmed = trim(line);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  for (auto& candidate : platform::find_all_on_path(name)) {
    // A listed candidate is skipped when it does not exist, and the search goes on to the next
    // PATH entry.
    if (platform::exists(candidate)) return std::move(candidate);
  }
  return std::nullopt;
}

}  // namespace halbor::core
