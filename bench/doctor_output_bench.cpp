// The doctor's reading of a failed run's output: megabytes per second through the output steps
// of the analysis (run-output groups, lower-casing, package patterns, text rules,
// consolidation) against one plain pass over the same text (counting its lines).
//
//   bench-doctor_output [MEGABYTES]   (default 50)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "core/text.h"
#include "doctor/analysis_steps.h"

namespace {

using namespace halbor;
using Clock = std::chrono::steady_clock;

// A long failed Android run: logcat and Gradle lines, one in sixteen an error line, all distinct.
std::string failed_run(std::size_t bytes, std::string_view line_end, bool non_ascii) {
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
      text += fmt::format("I/flutter (13296): Größe {} \xEF\xBF\xBD Ünterbrechung ΣΟΦΟΣ 🔥", i);
    } else {
      text += fmt::format("D/FlutterGeolocator(13296): location update {} accuracy {}", i, i % 100);
    }
    text += line_end;
  }
  return text;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void measure(const char* shape, const std::string& output) {
  const double megabytes = static_cast<double>(output.size()) / (1 << 20);

  auto start = Clock::now();
  const auto lines = std::count(output.begin(), output.end(), '\n');
  const double plain = seconds_since(start);

  start = Clock::now();
  doctor::IssueList issues;
  doctor::analyze_run_output(output, issues);
  const double step7 = seconds_since(start);
  const std::string lowered = core::to_lower_unicode(output);
  const double lowering = seconds_since(start) - step7;
  doctor::analyze_package_compatibility("/nonexistent", "", lowered, {}, {}, issues);
  doctor::apply_output_text_rules(lowered, issues);
  const doctor::IssueList final_list = doctor::consolidate_root_causes(std::move(issues));
  const double analysis = seconds_since(start);

  std::size_t evidence = 0;
  for (const auto& issue : final_list) evidence += issue.evidence.size();
  std::printf(
      "%-10s %6.1f MB, %8ld lines, %zu issues, %zu evidence lines: analysis %7.1f MB/s, one "
      "pass %8.1f MB/s, ratio %.1fx\n",
      shape, megabytes, static_cast<long>(lines), final_list.size(), evidence, megabytes / analysis,
      megabytes / plain, analysis / plain);
  std::printf(
      "%-10s run output %.0f ms, lower-casing %.0f ms, package patterns, text rules and "
      "consolidation %.0f ms\n",
      "", step7 * 1000, lowering * 1000, (analysis - step7 - lowering) * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  const std::size_t bytes = megabytes << 20;
  measure("LF", failed_run(bytes, "\n", false));
  measure("CRLF", failed_run(bytes, "\r\n", true));
  measure("CR only", failed_run(bytes, "\r", false));
  return 0;
}
