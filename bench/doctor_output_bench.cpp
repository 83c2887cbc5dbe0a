// The doctor's reading of a failed run's output: megabytes per second through the output steps
// of the analysis (run-output groups, lower-casing, package patterns, text rules,
// consolidation) against one plain pass over the same text (counting its lines); and the whole
// call as a page or halbor-invoke makes it: the arguments' JSON text read, the project
// analysed, the answer written.
//
//   bench-doctor_output [MEGABYTES]   (default 50)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "app/command_table.h"
#include "core/dispatch.h"
#include "core/json.h"
#include "core/text.h"
#include "doctor/analysis_steps.h"

namespace {

using namespace halbor;
using Clock = std::chrono::steady_clock;

// A long failed Android run: logcat and Gradle lines, one in sixteen an error line, all distinct.
std::string failed_run(std::size_t bytes, std::string_view line_end, bool non_ascii) {
  // The loop tests the size before each line, so the text ends on a whole line and passes `bytes`
  // by at most one line; the 256 spare bytes reserved cover that last line, which is shorter than
  // 256 bytes in every shape.
  std::string text;
  text.reserve(bytes + 256);
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    if (i % 16 == 0) {
      text += fmt::format(
          "../../.pub-cache/hosted/pub.dev/widgets-{}.0.0/lib/src/w{}.dart:{}:7: Error: The getter "
          "'bodyText{}' isn't defined for the class 'TextTheme'.",
          i % 97, i, i % 400, i % 3);
    } else if (i % 16 == 8) {
      text += fmt::format("Exception: Gradle task assembleDebug failed with exit code {}", i);
    } else if (non_ascii) {
      // The CRLF shape switches the filler lines to multi-byte UTF-8 text, so lower-casing meets
      // characters beyond ASCII.
      text += fmt::format("I/flutter (13296): Größe {} \xEF\xBF\xBD Ünterbrechung ΣΟΦΟΣ 🔥", i);
    } else {
      text += fmt::format("D/FlutterGeolocator(13296): location update {} accuracy {}", i, i % 100);
    }
    // The chosen ending goes after every line, so the CR-only text holds no '\n' and the one-pass
    // count below gives 0 lines for it.
    text += line_end;
  }
  return text;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void measure(const char* shape, const std::string& output) {
  // Sizes are reported in MiB, 2^20 bytes.
  const double megabytes = static_cast<double>(output.size()) / (1 << 20);

  auto start = Clock::now();
  // The baseline is a single scan that counts '\n' bytes and does nothing else.
  const auto lines = std::count(output.begin(), output.end(), '\n');
  const double plain = seconds_since(start);

  start = Clock::now();
  doctor::IssueList issues;
  doctor::analyze_run_output(output, issues);
  // step7 times analyze_run_output alone; the timings that follow keep the same start and
  // subtract.
  const double step7 = seconds_since(start);
  const std::string lowered = core::to_lower_unicode(output);
  // Lower-casing time is the elapsed time minus step7.
  const double lowering = seconds_since(start) - step7;
  // This step gets the lowered text, a project path that names no folder and empty remaining
  // arguments.
  doctor::analyze_package_compatibility("/nonexistent", "", lowered, {}, {}, issues);
  doctor::apply_output_text_rules(lowered, issues);
  const doctor::IssueList final_list = doctor::consolidate_root_causes(std::move(issues));
  // analysis runs from the first step to consolidation, lower-casing included, so the printed
  // ratio says how many single passes one analysis costs.
  const double analysis = seconds_since(start);

  std::size_t evidence = 0;
  for (const auto& issue : final_list) evidence += issue.evidence.size();
  std::printf(
      "%-10s %6.1f MB, %8ld lines, %zu issues, %zu evidence lines: analysis %7.1f MB/s, one "
      "pass %8.1f MB/s, ratio %.1fx\n",
      shape, megabytes, static_cast<long>(lines), final_list.size(), evidence, megabytes / analysis,
      megabytes / plain, analysis / plain);
  // The last figure is what is left of analysis once run output and lower-casing are taken out.
  std::printf(
      "%-10s run output %.0f ms, lower-casing %.0f ms, package patterns, text rules and "
      "consolidation %.0f ms\n",
      "", step7 * 1000, lowering * 1000, (analysis - step7 - lowering) * 1000);
}

// Discards every event, so emitting adds nothing to the whole-call timing.
class DroppedEvents final : public core::EventSink {
 public:
  void emit(std::string_view, const core::Json&) override {}
};

// The whole call on a freshly created app, its arguments as JSON text.
void measure_call(const std::string& output) {
  // mkdtemp rewrites the XXXXXX in place, which needs a writable array rather than a string
  // literal.
  char folder[] = "/tmp/halbor-doctor-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  const std::string project = folder;
  // A minimal pubspec, so the folder reads as a Flutter project with nothing else in it.
  std::ofstream(project + "/pubspec.yaml")
      << "name: bench_app\nenvironment:\n  sdk: ^3.5.3\ndependencies:\n  flutter:\n    sdk: "
         "flutter\n";
  // The argument JSON is assembled by hand; append_json_string escapes the project path and the
  // output as JSON strings.
  std::string args = R"({"projectPath":)";
  core::append_json_string(args, project);
  args += R"(,"output":)";
  core::append_json_string(args, output);
  args += "}";

  auto start = Clock::now();
  // The baseline counts '\n' bytes in the argument text as it stands after escaping.
  const auto lines = std::count(args.begin(), args.end(), '\n');
  const double plain = seconds_since(start);

  auto states = app::make_managed_states();
  const core::AppHandle app{std::make_shared<DroppedEvents>(), states.get()};
  start = Clock::now();
  // reading covers parse_json only; whole, taken later from the same start, also includes dispatch
  // and the wait for the answer.
  auto parsed = core::parse_json(args);
  if (!parsed) {
    std::fprintf(stderr, "arguments: %s\n", parsed.error().c_str());
    std::exit(1);
  }
  const double reading = seconds_since(start);
  // The responder fills the promise and get() blocks until it has, so whole includes any work the
  // command does after dispatch_command returns.
  std::promise<core::Answer> promise;
  auto answered = promise.get_future();
  core::CommandInvocation call{"analyze_project_doctor", std::move(*parsed), app,
                               core::Responder([&](core::Answer a) { promise.set_value(a); })};
  if (!core::dispatch_command(app::command_table(), call)) std::exit(1);
  const core::Answer answer = answered.get();
  const double whole = seconds_since(start);
  // The managed states are ended before the project folder is removed.
  app::end_managed_processes(*states);
  std::filesystem::remove_all(project);
  // This measures the argument text, escapes included, rather than the raw output.
  const double megabytes = static_cast<double>(args.size()) / (1 << 20);
  std::printf(
      "whole call %6.1f MB of arguments, %ld lines: %.0f ms (%s, %zu bytes answered; reading the "
      "arguments %.0f ms), %.1f MB/s; one pass %.0f ms, ratio %.1fx\n",
      megabytes, static_cast<long>(lines), whole * 1000, answer.ok ? "ok" : "error",
      answer.json_text.size(), reading * 1000, megabytes / whole, plain * 1000, whole / plain);
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument reads as 0, which gives empty texts.
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  // The shift turns MiB into bytes: the default 50 becomes 52,428,800.
  const std::size_t bytes = megabytes << 20;
  measure("LF", failed_run(bytes, "\n", false));
  measure("CRLF", failed_run(bytes, "\r\n", true));
  measure("CR only", failed_run(bytes, "\r", false));
  // The whole call gets LF text of the same size as the first shape.
  measure_call(failed_run(bytes, "\n", false));
  return 0;
}
