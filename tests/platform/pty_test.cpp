/*
 * Tests the pseudo-terminal layer by running /bin/sh scripts through Terminal. Terminal opens a
 * Pty, spawns the script on it, and starts a thread that appends everything it reads to a
 * mutex-guarded string and wakes waiters on a condition variable. Tests then wait for expected
 * text or for the end of the stream. Helpers read /proc stat to check a process's session, group
 * and liveness. write_everything keeps calling write_some until all data is written, the pty is
 * released, or a write fails.
 */
#include "platform/pty.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <expected>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/expected_matchers.h"
#include "support/temp_project.h"

namespace halbor::platform {
namespace {

using namespace std::chrono_literals;

// Fields of /proc/PID/stat after the command: state, parent, process group, session. None
// when the process is gone.
struct Stat {
  char state;
  long ppid, pgrp, session;
};
// Cuts the line at the last ')' because the command name between parentheses may itself hold
// spaces or parentheses; "123 (sh) S 1 123 123 ..." gives state 'S', parent 1, group 123, session
// 123.
std::optional<Stat> stat_of(long pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // A file that cannot be read, as for a process that is gone, yields none.
  if (!std::getline(file, line)) return std::nullopt;
  const auto close = line.rfind(')');
  Stat stat{};
  if (close == std::string::npos ||
      std::sscanf(line.c_str() + close + 1, " %c %ld %ld %ld", &stat.state, &stat.ppid, &stat.pgrp,
                  &stat.session) != 4) {
    return std::nullopt;
  }
  return stat;
}
// Alive and not a zombie (a killed orphan may wait a while for its new parent to reap it).
bool alive(long pid) {
  auto stat = stat_of(pid);
  // 'Z' and 'X' are the zombie and dead state letters, so a process that only waits to be reaped
  // counts as not alive.
  return stat && stat->state != 'Z' && stat->state != 'X';
}

// Every byte of `data` through `writer`, in as many writes as it takes; the first failure or
// release (0) otherwise.
std::expected<std::size_t, OsError> write_everything(PtyWriter& writer, std::string_view data) {
  std::size_t total = 0;
  while (total < data.size()) {
    auto n = writer.write_some(data.substr(total));
    // A failure or a release is passed back as it is and the count so far is dropped: for 10
    // bytes, a first write of 6 and then a 0 returns 0, not 6.
    if (!n || *n == 0) return n;
    total += *n;
  }
  return total;
}

// A program on a pseudo-terminal with a thread that collects everything it prints.
class Terminal {
 public:
  // Failures are recorded through EXPECT_OK and leave the object only partly set up: without a pty
  // nothing is spawned and no thread starts, so the destructor skips the join.
  explicit Terminal(std::string script, PtySize size = {}) {
    auto pty = Pty::open(size);
    EXPECT_OK(pty);
    if (!pty) return;
    pty_ = std::move(*pty);
    PtySpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", std::move(script)};
    auto process = pty_.spawn(options);
    EXPECT_OK(process);
    if (process) process_ = std::move(*process);
    auto reader = pty_.reader();
    EXPECT_OK(reader);
    if (!reader) return;
    // The thread owns the moved-in reader; the lock is taken only after read returns, so a blocked
    // read never holds back wait_for or output.
    thread_ = std::thread([this, reader = std::move(*reader)]() mutable {
      char buffer[8192];
      for (;;) {
        auto n = reader.read(buffer);
        std::lock_guard lock(mutex_);
        // An error counts like the end of the stream: ended_ is set, waiters are woken and the
        // thread stops.
        if (!n || *n == 0) {
          ended_ = true;
          changed_.notify_all();
          return;
        }
        output_.append(buffer, *n);
        changed_.notify_all();
      }
    });
  }
  // Order matters: the program is ended first, then the pty is replaced by an empty one so the
  // reader's blocked read returns, and only then is the thread joined.
  ~Terminal() {
    process_.terminate();
    pty_ = Pty();
    if (thread_.joinable()) thread_.join();
  }

  Pty& pty() { return pty_; }
  PtyProcess& process() { return process_; }

  // True once the output holds `text`.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return output_.find(text) != std::string::npos; });
  }
  bool wait_for_end(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ended_; });
  }
  std::string output() {
    std::lock_guard lock(mutex_);
    return output_;
  }
  // The number printed right after `label`, once it is there; -1 when it never came.
  long number_after(const std::string& label) {
    if (!wait_for(label) || !wait_for("\n")) return -1;
    const std::string text = output();
    // Parses from just after the first occurrence of the label up to the first non-digit, so
    // "job:4242\r\n" gives 4242.
    return std::strtol(text.c_str() + text.find(label) + label.size(), nullptr, 10);
  }

 private:
  Pty pty_;
  PtyProcess process_;
  std::thread thread_;
  // Guards output_ and ended_, which the reader thread writes and the test thread reads; changed_
  // is notified after each append and at the end.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool ended_ = false;
};

TEST(PtyTest, TypedLineComesBackAsEchoAndAnswer) {
  Terminal terminal("read line; echo \"got:$line\"");
  auto writer = terminal.pty().take_writer();
  ASSERT_OK(writer);
  // Enter is a carriage return, as a terminal sends it.
  auto written = write_everything(*writer, "hello\r");
  ASSERT_OK(written);
  // Five letters and the carriage return.
  EXPECT_EQ(*written, 6u);
  EXPECT_TRUE(terminal.wait_for("got:hello\r\n")) << terminal.output();
  // The terminal echoes the typed carriage return as CR LF before the program answers, so the echo
  // starts the output.
  EXPECT_EQ(terminal.output().find("hello\r\n"), 0u) << "typed text is echoed first";
  EXPECT_FALSE(terminal.pty().take_writer()) << "the writer is handed out once";
}

TEST(PtyTest, ProgramLeadsItsSessionOnTheTerminalAndGetsNothingElse) {
  // A descriptor without close-on-exec must not reach the program.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  Terminal terminal(
      "echo \"fds:$(ls /proc/self/fd | sort -n | tr '\\n' ' ')\"; "
      "[ \"$(ps -o sid= -p $$ | tr -d ' ')\" = \"$$\" ] && echo leader; "
      "[ \"$(ps -o tpgid= -p $$ | tr -d ' ')\" = \"$$\" ] && echo foreground; "
      "[ \"$(tty)\" = \"$(readlink /proc/self/fd/0)\" ] && echo on-tty; "
      "(exec 3</dev/tty) && echo controlling; "
      "echo \"term:$TERM\"; stty -a | grep -o -w -- '-\\?iutf8'; echo done");
  ::close(leaked);
  ASSERT_TRUE(terminal.wait_for("done\r\n")) << terminal.output();
  const std::string out = terminal.output();
  // 0, 1, 2 and the folder ls reads.
  EXPECT_NE(out.find("fds:0 1 2 3 \r\n"), std::string::npos) << out;
  // The newline before iutf8 makes the entry match iutf8 on its own line, not the tail of -iutf8,
  // so the UTF-8 input flag must be on; TERM is xterm-256color without the options asking for it.
  for (const char* line : {"leader\r\n", "foreground\r\n", "on-tty\r\n", "controlling\r\n",
                           "term:xterm-256color\r\n", "\niutf8\r\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " missing in " << out;
  }
}

TEST(PtyTest, SizeIsSetAtOpenAndResizeSignalsTheProgram) {
  Terminal terminal(
      "trap 'echo winch; stty size' WINCH; stty size; echo ready; "
      "while :; do sleep 0.05; done",
      PtySize{0, 0});
  ASSERT_TRUE(terminal.wait_for("ready")) << terminal.output();
  // Asked for 0 by 0, stty size reports rows then columns as 1 1.
  EXPECT_EQ(terminal.output().find("1 1\r\n"), 0u) << "0 is raised to 1: " << terminal.output();
  ASSERT_OK(terminal.pty().resize(PtySize{30, 100}));
  // The resize raises SIGWINCH in the program, whose trap prints the new rows and columns.
  EXPECT_TRUE(terminal.wait_for("winch\r\n30 100\r\n")) << terminal.output();
}

TEST(PtyTest, StreamEndsWhenTheProgramExits) {
  // \377 is the single byte 0xFF, which must come through unchanged.
  Terminal terminal("printf 'bye\\377'");
  ASSERT_TRUE(terminal.wait_for_end()) << terminal.output();
  EXPECT_EQ(terminal.output(), "bye\xff");
}

TEST(PtyTest, ReleasingThePtyEndsTheStreamWhileTheProgramStillRuns) {
  // It ignores the hang-up that closing the terminal sends, so it keeps the other side open.
  Terminal terminal("trap '' HUP; echo started; exec sleep 1000");
  ASSERT_TRUE(terminal.wait_for("started"));
  // Assigning an empty Pty releases the terminal while the program keeps running.
  terminal.pty() = Pty();
  EXPECT_TRUE(terminal.wait_for_end());
  // The program survives because it ignores the hang-up.
  EXPECT_TRUE(alive(terminal.process().pid()));
}

TEST(PtyTest, TerminateEndsEveryProcessOfTheSessionAndReapsTheProgram) {
  // With job control each background job gets a process group of its own; one of them
  // ignores the hang-up a closing terminal sends.
  Terminal terminal(
      "set -m; sleep 1001 & echo \"job:$!\"; "
      "(trap '' HUP; sleep 1002 & echo \"nested:$!\"; wait) & "
      "echo started; exec sleep 1003");
  const long job = terminal.number_after("job:");
  const long nested = terminal.number_after("nested:");
  ASSERT_TRUE(terminal.wait_for("started"));
  const int leader = terminal.process().pid();
  ASSERT_GT(job, 0);
  ASSERT_GT(nested, 0);
  for (long pid : {job, nested}) {
    const auto stat = stat_of(pid);
    ASSERT_TRUE(stat);
    // Both run in the session the program leads, so the program's pid is their session id.
    EXPECT_EQ(stat->session, leader);
    EXPECT_NE(stat->pgrp, leader) << "job control puts each job in its own group";
  }

  terminal.process().terminate();
  EXPECT_FALSE(alive(leader));
  EXPECT_FALSE(alive(job));
  EXPECT_FALSE(alive(nested));
  int raw = 0;
  // ECHILD means no child of that pid is left to reap.
  EXPECT_EQ(::waitpid(leader, &raw, WNOHANG), -1) << "the program was reaped";
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(terminal.wait_for_end()) << "nothing holds the terminal any more";
  terminal.process().terminate();  // a second call does nothing
}

TEST(PtyTest, AWriteWaitsForAProgramThatDoesNotReadUntilThePtyIsReleased) {
  std::string lines;
  // 20000 lines of 20 bytes, 400000 bytes in all, which the program never reads.
  for (int i = 0; i < 20000; ++i) lines += "a line nobody reads\n";
  auto terminal = std::make_unique<Terminal>("echo started; exec sleep 1000");
  ASSERT_TRUE(terminal->wait_for("started"));
  auto writer = terminal->pty().take_writer();
  ASSERT_OK(writer);
  std::optional<std::expected<std::size_t, OsError>> result;
  std::thread writing([&] { result = write_everything(*writer, lines); });
  std::this_thread::sleep_for(200ms);  // long enough for the buffers to fill; not a verdict
  // Releasing the pty while the writer is blocked makes write_some return 0.
  terminal->pty() = Pty();
  writing.join();
  ASSERT_TRUE(result);
  ASSERT_OK(*result);
  EXPECT_EQ(**result, 0u) << "released, not failed and not done";
}

TEST(PtyTest, AWriteFailsOnceNobodyIsLeftToRead) {
  Terminal terminal("exit 0");
  ASSERT_TRUE(terminal.wait_for_end());
  auto writer = terminal.pty().take_writer();
  ASSERT_OK(writer);
  // With the program gone, writing 1048576 bytes fails with the system's input/output error
  // instead of reporting a release.
  auto written = write_everything(*writer, std::string(1 << 20, 'x'));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "Input/output error (os error 5)");
}

TEST(PtyTest, SpawnFailsForAMissingProgramOrFolder) {
  auto pty = Pty::open({});
  ASSERT_OK(pty);
  PtySpawnOptions options;
  options.program = "/nonexistent/shell";
  auto missing = pty->spawn(options);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);

  options.program = "/bin/sh";
  options.cwd = "/nonexistent/folder";
  auto no_folder = pty->spawn(options);
  ASSERT_FALSE(no_folder);
  // A missing folder comes back as ENOENT from spawn, just like a missing program.
  EXPECT_EQ(no_folder.error().code, ENOENT);
}

TEST(PtyTest, ProgramGetsFolderAndEnvironment) {
  testing::TempDir dir;
  auto pty = Pty::open({});
  ASSERT_OK(pty);
  auto reader = pty->reader();
  ASSERT_OK(reader);
  PtySpawnOptions options;
  // A bare program name, which still starts here.
  options.program = "sh";
  options.args = {"-c", "echo \"$(pwd)|$HALBOR_X|$TERM\""};
  options.cwd = dir.path();
  // TERM given here replaces the default xterm-256color.
  options.env = {{"HALBOR_X", "a b"}, {"TERM", "dumb"}};
  auto process = pty->spawn(options);
  ASSERT_OK(process);
  std::string out;
  char buffer[256];
  // Reads until 0, which comes once the short program exits.
  for (;;) {
    auto n = reader->read(buffer);
    ASSERT_OK(n);
    if (*n == 0) break;
    out.append(buffer, *n);
  }
  // The terminal turns the program's newline into CR LF.
  EXPECT_EQ(out, dir.str() + "|a b|dumb\r\n");
}

}  // namespace
}  // namespace halbor::platform
