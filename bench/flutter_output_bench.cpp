// Forwarding a Flutter run's output: lines per second through forward_flutter_output (split,
// UTF-8 check, de-duplication, one event each) against `wc -l` counting the same lines.
//
//   bench-flutter_output [MEGABYTES]   (default 64)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "core/app_handle.h"
#include "platform/process.h"
#include "workspace/flutter_run_output.h"

namespace {

using namespace halbor;
using Clock = std::chrono::steady_clock;

class CountingEvents final : public core::EventSink {
 public:
  // Each payload is read as a string; its length is summed and the event counted.
  void emit(std::string_view, const core::Json& payload) override {
    bytes_ += payload.get_ref<const std::string&>().size();
    ++count_;
  }
  std::size_t count() const { return count_; }

 private:
  // The benchmark compares only this count, not bytes_, with wc's result.
  std::atomic<std::size_t> count_{0};
  std::size_t bytes_ = 0;
};

// Log lines as a chatty Android run prints them, every line distinct.
void write_log(const std::filesystem::path& file, std::size_t megabytes) {
  // Binary mode writes the "\r\n" endings exactly as given.
  std::ofstream out(file, std::ios::binary);
  const std::size_t target = megabytes << 20;
  std::size_t written = 0;
  // Whole lines are written until the target is reached, so the file passes it by at most one
  // line.
  for (std::size_t i = 0; written < target; ++i) {
    // Every seventh line ends in "\r\n" and holds an emoji; both endings include a single '\n', so
    // each line counts once for wc as well.
    const std::string line =
        i % 7 == 0 ? fmt::format("I/flutter (13296): frame {} took 16.{}ms 🔥\r\n", i, i % 10)
                   : fmt::format("D/FlutterGeolocator(13296): location update {} accuracy {}\n", i,
                                 i % 100);
    out << line;
    written += line.size();
  }
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const auto file = std::filesystem::temp_directory_path() /
                    fmt::format("halbor-bench-flutter-output-{}.log", ::getpid());
  write_log(file, megabytes);

  platform::SpawnOptions count_lines;
  count_lines.program = "wc";
  count_lines.args = {"-l", file.string()};
  // Warm the page cache, then the peer.
  (void)platform::run_captured(count_lines);
  auto start = Clock::now();
  auto peer = platform::run_captured(count_lines);
  const double peer_seconds = seconds_since(start);
  if (!peer || !peer->status.success()) {
    std::fputs("wc -l failed\n", stderr);
    return 1;
  }
  // wc -l prints the count first, and strtoul stops at the space before the file name.
  const std::size_t peer_lines = std::strtoul(peer->stdout_bytes.c_str(), nullptr, 10);

  auto events = std::make_shared<CountingEvents>();
  // The descriptor is moved into forward_flutter_output, which reads it to the end within the
  // timed span.
  platform::UniqueHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  start = Clock::now();
  // No managed states are given; events go to the counting sink.
  workspace::forward_flutter_output(core::AppHandle{events, nullptr},
                                    std::make_shared<workspace::LastOutputLine>(), std::move(fd));
  const double our_seconds = seconds_since(start);
  std::filesystem::remove(file);

  // Every '\n' that wc counts must give exactly one forwarded event, or no timings are printed.
  if (events->count() != peer_lines) {
    std::fprintf(stderr, "line counts differ: %zu forwarded, %zu counted by wc\n", events->count(),
                 peer_lines);
    return 1;
  }
  std::printf("%zu MiB, %zu lines\n", megabytes, peer_lines);
  std::printf("forward_flutter_output: %.3f s (%.1f M lines/s)\n", our_seconds,
              static_cast<double>(peer_lines) / our_seconds / 1e6);
  std::printf("wc -l:                  %.3f s\n", peer_seconds);
  std::printf("ratio (ours / wc -l):   %.2f\n", our_seconds / peer_seconds);
  return 0;
}
