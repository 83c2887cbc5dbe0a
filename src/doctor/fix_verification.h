#pragma once

// Proof that a project is sound after a safe fix: `flutter pub get`, then `flutter analyze`,
// every output line streamed as a "safe-fix:output" event.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_handle.h"

namespace halbor::doctor {

// Runs both tools in `project` (used as given) with the Flutter tool that discovery prefers
// for it, emitting "safe-fix:status" and "safe-fix:output" events as it goes; with
// `report_outcome` also the final "safe-fix:completed" or "safe-fix:failed". Gives the
// verification report, or the error text. Blocks until both tools have ended.
[[nodiscard]] std::expected<std::string, std::string> verify_with_pub_get_and_analyze(
    const core::AppHandle& app, const std::filesystem::path& project, bool report_outcome);

// Whether analyzer output holds an error line ("error - ..." or "error • ..." at the start
// of a line, or the same between blanks anywhere in it).
bool analyzer_reports_errors(std::string_view output);

// The four events of a safe fix, each carrying one text.
void emit_fix_status(const core::AppHandle& app, std::string_view text);
void emit_fix_output(const core::AppHandle& app, std::string_view line);
void emit_fix_completed(const core::AppHandle& app, std::string_view text);
void emit_fix_failed(const core::AppHandle& app, std::string_view text);

}  // namespace halbor::doctor
