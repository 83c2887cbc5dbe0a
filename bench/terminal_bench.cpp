// Terminal output throughput: `cat` of a large file in a shell started by start_terminal,
// until its bytes have reached the event sink as terminal-output events, against the same
// `cat` on a bare pseudo-terminal drained by a minimal read loop, in the same run.
//
//   bench-terminal [MEGABYTES] [ROUNDS]     defaults: 32 MiB, 9 rounds; prints the medians

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/app_handle.h"
#include "platform/environment.h"
#include "workspace/terminal_commands.h"
#include "workspace/terminal_process_state.h"

namespace {

using namespace halbor;
using Clock = std::chrono::steady_clock;

// Counts the bytes of terminal output, taken as the host takes them, keeps the last of them
// to look for a text, and notes the terminal-exit.
class CountingSink final : public core::EventSink {
 public:
  void emit_terminal_output(const core::TerminalOutput& output) override {
    bytes_ += output.bytes.size();
    std::lock_guard lock(mutex_);
    tail_ += output.bytes;
    if (tail_.size() > 4096) tail_.erase(0, tail_.size() - 4096);
    changed_.notify_all();
  }
  void emit(std::string_view, const core::Json&) override {
    std::lock_guard lock(mutex_);
    exited_ = true;
    changed_.notify_all();
  }
  std::size_t take_bytes() { return bytes_.exchange(0); }
  // Waits until the output has shown `text` since the last call.
  bool wait_for_text(std::string_view text, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    const bool seen =
        changed_.wait_for(lock, timeout, [&] { return tail_.find(text) != std::string::npos; });
    tail_.clear();
    return seen;
  }
  bool wait_for_exit(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return exited_; });
  }
  void reset_exit() {
    std::lock_guard lock(mutex_);
    exited_ = false;
  }

 private:
  std::atomic<std::size_t> bytes_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool exited_ = false;
  std::string tail_;
};

struct Run {
  std::size_t bytes = 0;
  double seconds = 0;
  double rate() const { return seconds > 0 ? static_cast<double>(bytes) / seconds : 0; }
};

// The peer: cat on a pty of its own, read 8192 bytes at a time until the other side closes.
Run bare_pty(const std::string& file) {
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  int master = -1;
  const auto start = Clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (pid == 0) {
    ::execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Run run;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.bytes += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::close(master);
  ::waitpid(pid, nullptr, 0);
  return run;
}

// Ours: the user's shell through start_terminal; the shell replaces itself with cat, so the
// terminal-exit marks the end of the file.
Run through_commands(const std::string& file) {
  auto sink = std::make_shared<CountingSink>();
  workspace::TerminalProcessState terminals;
  const core::AppHandle app{sink, nullptr};
  if (auto started = workspace::start_terminal(app, terminals, "bench", std::nullopt, 24, 80);
      !started) {
    std::fprintf(stderr, "start_terminal: %s\n", started.error().message.c_str());
    std::exit(1);
  }
  // Wait until the shell has started and runs commands: it prints a text that only the
  // command's output holds (the echoed command line reads differently), then its prompt.
  // Those bytes are not counted.
  if (auto written = workspace::write_terminal(terminals, "bench", "printf 'READY-%s\\n' BENCH\r");
      !written) {
    std::fprintf(stderr, "write_terminal: %s\n", written.error().message.c_str());
    std::exit(1);
  }
  if (!sink->wait_for_text("READY-BENCH", std::chrono::seconds(60))) {
    std::fprintf(stderr, "the shell did not start\n");
    std::exit(1);
  }
  // The prompt that follows the ready text.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sink->take_bytes();
  const auto start = Clock::now();
  if (auto written = workspace::write_terminal(terminals, "bench", "exec cat " + file + "\r");
      !written) {
    std::fprintf(stderr, "write_terminal: %s\n", written.error().message.c_str());
    std::exit(1);
  }
  if (!sink->wait_for_exit(std::chrono::seconds(120))) {
    std::fprintf(stderr, "the terminal did not end\n");
    std::exit(1);
  }
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.bytes = sink->take_bytes();
  (void)workspace::stop_terminal(terminals, "bench");
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 32;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  if (megabytes <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: bench-terminal [MEGABYTES] [ROUNDS]\n");
    return 2;
  }

  char path[] = "/tmp/halbor-terminal-bench-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) {
    std::perror("mkstemp");
    return 1;
  }
  ::close(fd);
  const std::string file = path;
  {
    // Printable lines of 80 characters, as a build log would be.
    std::string line;
    for (int i = 0; i < 79; ++i) line += static_cast<char>('!' + i % 94);
    line += '\n';
    std::ofstream out(file, std::ios::binary);
    for (long written = 0; written < megabytes * 1024 * 1024; written += 80) out << line;
  }

  std::vector<double> ours, peer, ratios;
  std::size_t our_bytes = 0, peer_bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    const Run a = through_commands(file);
    const Run b = bare_pty(file);
    ours.push_back(a.rate());
    peer.push_back(b.rate());
    // Each pair ran back to back under the same machine load.
    ratios.push_back(a.rate() / b.rate());
    our_bytes = a.bytes;
    peer_bytes = b.bytes;
  }
  ::unlink(file.c_str());

  const double mib = 1024.0 * 1024.0;
  std::printf("shell: %s\n", platform::user_shell().c_str());
  std::printf("file: %ld MiB, %d rounds, medians\n", megabytes, rounds);
  std::printf("start_terminal -> terminal-output events: %8.1f MiB/s (%zu bytes)\n",
              median(ours) / mib, our_bytes);
  std::printf("bare pty read loop:                       %8.1f MiB/s (%zu bytes)\n",
              median(peer) / mib, peer_bytes);
  std::printf("ratio (ours / bare), median of the rounds' ratios: %.2f\n", median(ratios));
  return 0;
}
