/*
 * Runs one Flutter listing command for the doctor and turns its standard output into JSON. Each
 * failure is reported as a diagnostic line on the process's standard output, and an empty object
 * is returned in its place.
 */
#include "doctor/pub_listing.h"

#include <cstdio>

#include "core/text.h"
#include "core/tool_discovery.h"
#include "platform/process.h"

namespace halbor::doctor {

core::Json run_pub_listing(const std::filesystem::path& project,
                           const std::vector<std::string>& args, const PubListingTexts& texts) {
  const auto flutter = core::discover_tools(project).flutter;
  if (!flutter) {
    write_diagnostic(texts.flutter_not_found);
    return core::Json::object();
  }
  platform::SpawnOptions options;
  // The Windows launcher, not the POSIX script beside it that the lookup lists first.
  options.program = platform::resolve_launcher(*flutter);
  options.args = args;
  options.cwd = project;
  auto captured = platform::run_captured(std::move(options));
  if (!captured) {
    write_diagnostic(std::string(texts.execute_failed_prefix) + captured.error().text() + "\n");
    return core::Json::object();
  }
  const std::string decoded = core::decode_utf8_lossy(captured->stdout_bytes);
  // Trimming first means output of only white space counts as empty and gives an empty object with
  // no parse diagnostic.
  const std::string_view text = core::trim(decoded);
  if (texts.echo_output && !text.empty()) {
    write_diagnostic("STDOUT:\n" + std::string(text) + "\n");
  }
  if (text.empty()) return core::Json::object();
  auto parsed = core::parse_json(text);
  if (!parsed) {
    write_diagnostic(std::string(texts.parse_failed_prefix) + parsed.error() + "\n");
    return core::Json::object();
  }
  return std::move(*parsed);
}

void write_diagnostic(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushing after every write makes each line appear at once instead of waiting in the stdio
  // buffer.
  std::fflush(stdout);
}

}  // namespace halbor::doctor
