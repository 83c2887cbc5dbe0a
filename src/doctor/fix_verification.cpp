/*
 * Runs flutter pub get and then flutter analyze in a project to verify a fix, sending the tools'
 * output to the app as events. run_streamed starts the tool, reads standard output on the calling
 * thread and standard error on a second thread, emits every kept line, and returns the exit status
 * with the combined text. verify_with_pub_get_and_analyze stops when pub get fails, then runs
 * analyze and judges its result with analyzer_reports_errors. Status events mark each step, and
 * when report_outcome is set the completed or failed events are emitted too.
 */
#include "doctor/fix_verification.h"

#include <array>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/text.h"
#include "core/tool_discovery.h"
#include "platform/io.h"
#include "platform/process.h"
#include "project/flutter_version.h"

namespace halbor::doctor {
namespace {

// The kept lines of a stream: without line ends, neither empty nor invalid UTF-8.
template <class Keep>
void read_lines(const platform::UniqueHandle& stream, Keep keep) {
  // Lines can arrive split across reads: pending holds a partial line until its newline comes, and
  // a last line without a newline is kept after the stream ends.
  std::array<char, 8192> buffer;
  std::string pending;
  const auto take = [&](std::string_view line) {
    // The trailing CR is stripped so that CRLF output gives the same lines as LF output.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || !core::is_valid_utf8(line)) return;
    keep(line);
  };
  while (true) {
    auto read = platform::read_some(stream, buffer);
    // A read error and the end of the stream both end the loop; lines read before that point are
    // still kept.
    if (!read || *read == 0) break;
    pending.append(buffer.data(), *read);
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      take(std::string_view(pending).substr(start, end - start));
    }
    // Only complete lines are erased. Example: after the bytes "ab\ncd", "ab" is kept and pending
    // holds "cd".
    pending.erase(0, start);
  }
  if (!pending.empty()) take(pending);
}

struct ToolRun {
  platform::ExitStatus status;
  std::string output;  // every kept line followed by a line feed
};

enum class RunFailure { Start, Wait };

// Runs the Flutter tool in the project, emitting standard output lines as they come and the
// standard error lines after them. Standard error is drained meanwhile on its own thread, so
// a tool that fills that pipe first never waits on us.
std::expected<ToolRun, std::pair<RunFailure, std::string>> run_streamed(
    const core::AppHandle& app, const std::filesystem::path& flutter,
    const std::filesystem::path& project, std::vector<std::string> args) {
  platform::SpawnOptions options;
  // An SDK's bin folder holds the POSIX script beside the Windows launcher; the lookup lists
  // the script first.
  options.program = platform::resolve_launcher(flutter);
  options.args = std::move(args);
  options.cwd = project;
  auto child = platform::Child::spawn(options);
  // A failure to start is tagged separately from a failure to wait, so the caller can word the two
  // differently.
  if (!child) return std::unexpected(std::pair(RunFailure::Start, child.error().text()));

  ToolRun run;
  std::vector<std::string> error_lines;
  {
    platform::UniqueHandle err = child->take_stderr();
    std::jthread drain([&error_lines, stream = std::move(err)] {
      read_lines(stream, [&](std::string_view line) { error_lines.emplace_back(line); });
    });
    const platform::UniqueHandle out = child->take_stdout();
    // Standard output lines are emitted as they arrive; standard error lines are emitted only
    // after standard output has ended.
    read_lines(out, [&](std::string_view line) {
      run.output.append(line).push_back('\n');
      emit_fix_output(app, line);
    });
  }
  for (const std::string& line : error_lines) {
    run.output.append(line).push_back('\n');
    emit_fix_output(app, line);
  }
  // The wait comes after both streams have been read to their end.
  auto status = child->wait();
  if (!status) return std::unexpected(std::pair(RunFailure::Wait, status.error().text()));
  run.status = *status;
  return run;
}

std::string_view trim_start(std::string_view text) {
  const std::string_view trimmed = core::trim(text);
  // The distance from text.data() to trimmed.data() is the count of leading whitespace, so only
  // that is cut; a blank text gives an empty view.
  return trimmed.empty() ? trimmed : text.substr(trimmed.data() - text.data());
}

}  // namespace

void emit_fix_status(const core::AppHandle& app, std::string_view text) {
  app.emit("safe-fix:status", core::Json(std::string(text)));
}
void emit_fix_output(const core::AppHandle& app, std::string_view line) {
  app.emit("safe-fix:output", core::Json(std::string(line)));
}
void emit_fix_completed(const core::AppHandle& app, std::string_view text) {
  app.emit("safe-fix:completed", core::Json(std::string(text)));
}
void emit_fix_failed(const core::AppHandle& app, std::string_view text) {
  app.emit("safe-fix:failed", core::Json(std::string(text)));
}

// Example: "  error - Undefined name - lib/main.dart:3:5" matches the first test, while a "
// warning - " line matches neither test.
bool analyzer_reports_errors(std::string_view output) {
  // The tool separates its columns with " - " on a console without Unicode and with " • "
  // elsewhere; both mark the severity column.
  for (std::string_view line : core::split_lines(output)) {
    const std::string_view rest = trim_start(line);
    for (std::string_view bullet : {std::string_view("-"), project::kFlutterBullet}) {
      if (rest.starts_with(fmt::format("error {}", bullet)) ||
          line.find(fmt::format(" error {} ", bullet)) != std::string_view::npos) {
        return true;
      }
    }
  }
  return false;
}

std::expected<std::string, std::string> verify_with_pub_get_and_analyze(
    const core::AppHandle& app, const std::filesystem::path& project, bool report_outcome) {
  const auto flutter = core::discover_tools(project).flutter;
  // Without a discovered Flutter SDK nothing runs and no failed event is emitted.
  if (!flutter) return std::unexpected("Flutter SDK was not found.");
  // fail emits the failed event only when report_outcome is set. Start and wait failures below
  // return without going through it, so they never emit that event.
  const auto fail = [&](std::string text) -> std::unexpected<std::string> {
    if (report_outcome) emit_fix_failed(app, text);
    return std::unexpected(std::move(text));
  };

  emit_fix_status(app, "Running flutter pub get...");
  auto pub_get = run_streamed(app, *flutter, project, {"pub", "get"});
  if (!pub_get) {
    const auto& [failure, text] = pub_get.error();
    return std::unexpected(failure == RunFailure::Start
                               ? fmt::format("Failed to start flutter pub get: {}", text)
                               : fmt::format("Failed to wait for flutter pub get: {}", text));
  }
  // A failed pub get stops the check before analyze, and its trimmed output is included in the
  // error text.
  if (!pub_get->status.success()) {
    const std::string_view output = core::trim(pub_get->output);
    return fail(output.empty() ? std::string("flutter pub get failed.")
                               : fmt::format("flutter pub get failed:\n{}", output));
  }

  emit_fix_status(app, "flutter pub get completed successfully.");
  emit_fix_status(app, "Running flutter analyze...");
  auto analyze = run_streamed(app, *flutter, project, {"analyze"});
  if (!analyze) {
    const auto& [failure, text] = analyze.error();
    return std::unexpected(
        failure == RunFailure::Start
            ? fmt::format("flutter pub get succeeded, but flutter analyze could not be started: {}",
                          text)
            : fmt::format("Failed to wait for flutter analyze: {}", text));
  }
  // A non-zero exit from analyze counts as a failure only when its output holds an error line;
  // otherwise the result is reported as warnings/info only.
  const bool clean_exit = analyze->status.success();
  std::string analyzer_text(core::trim(analyze->output));
  if (analyzer_text.empty()) {
    analyzer_text = clean_exit ? "No analyzer output." : "flutter analyze failed without output.";
  }
  const std::string head = fmt::format(
      "SAFE FIX RESULT\n\nflutter pub get:\nCompleted successfully.\n\nflutter analyze:\n{}",
      analyzer_text);
  if (!clean_exit && analyzer_reports_errors(analyze->output)) {
    return fail(
        fmt::format("{}\n\nVerification status: flutter analyze still reports errors.", head));
  }
  const std::string report = fmt::format(
      "{}\n\n{}", head,
      clean_exit ? "Verification status: flutter analyze completed successfully."
                 : "Verification status: flutter analyze completed with warnings/info only.");
  if (report_outcome) emit_fix_completed(app, report);
  return report;
}

}  // namespace halbor::doctor
