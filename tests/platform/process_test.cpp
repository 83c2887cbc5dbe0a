#include "platform/process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/expected_matchers.h"
#include "support/system_processes.h"
#include "support/temp_project.h"

namespace halbor::platform {
namespace {

using testing::process_alive;

SpawnOptions shell(std::string script) {
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", std::move(script)};
  return options;
}

TEST(ProcessTest, ChildRunsHiddenWithOnlyItsStandardStreams) {
  // An extra descriptor without close-on-exec must not reach the child.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  auto output = run_captured(
      shell("ls /proc/self/fd | sort -n | tr '\\n' ' '; echo; "
            "if [ \"$(ps -o sid= -p $$ | tr -d ' ')\" = \"$$\" ]; then echo leader; fi; "
            "(exec 3</dev/tty) 2>/dev/null && echo tty || echo no-tty; "
            "cat; echo end"));
  ::close(leaked);
  ASSERT_OK(output);
  // 0, 1, 2 and the descriptor ls itself opens to read /proc/self/fd.
  EXPECT_EQ(output->stdout_bytes, "0 1 2 3 \nleader\nno-tty\nend\n");
  EXPECT_TRUE(output->status.success());
}

TEST(ProcessTest, FolderEnvironmentAndExitStatus) {
  testing::TempDir dir;
  SpawnOptions options = shell("pwd; echo \"$HALBOR_X\"; exit 7");
  options.cwd = dir.path();
  options.env = {{"HALBOR_X", "value with spaces"}};
  auto output = run_captured(options);
  ASSERT_OK(output);
  EXPECT_EQ(output->stdout_bytes, dir.str() + "\nvalue with spaces\n");
  EXPECT_EQ(output->status.code, 7);
  EXPECT_FALSE(output->status.success());
}

TEST(ProcessTest, AMissingProgramFailsToStart) {
  SpawnOptions options;
  options.program = "/nonexistent/tool";
  auto child = Child::spawn(options);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().code, ENOENT);
  options.program = "halbor-no-such-program";
  EXPECT_FALSE(Child::spawn(options));
}

TEST(ProcessTest, AnArgumentWithANulByteIsRefusedNotCut) {
  auto child = Child::spawn(shell(std::string("touch cut\0rest", 14)));
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().text(), "Invalid argument (os error 22)");
}

TEST(ProcessTest, KillGroupEndsTheChildAndWhatItStarted) {
  SpawnOptions options = shell("sleep 60 & echo $!; wait");
  auto child = Child::spawn(options);
  ASSERT_OK(child);
  UniqueHandle out = child->take_stdout();
  std::string text;
  char buffer[64];
  while (text.find('\n') == std::string::npos) {
    const ssize_t n = ::read(out.get(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    text.append(buffer, static_cast<std::size_t>(n));
  }
  const pid_t grandchild = std::stoi(text);
  ASSERT_TRUE(process_alive(grandchild));
  auto running = child->try_wait();
  ASSERT_OK(running);
  EXPECT_FALSE(running->has_value());

  ASSERT_OK(child->kill_group());
  auto status = child->wait();
  ASSERT_OK(status);
  EXPECT_EQ(status->signal, SIGKILL);
  for (int i = 0; i < 100 && process_alive(grandchild); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(process_alive(grandchild));
}

TEST(ProcessTest, AChildOutlivesTheThreadThatStartedIt) {
  // The kernel's signal for a parent's death follows the thread that forked, not the process.
  std::optional<Child> child;
  std::thread([&] {
    auto started = Child::spawn(shell("exec sleep 60"));
    ASSERT_OK(started);
    child = std::move(*started);
  }).join();
  ASSERT_TRUE(child);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a signal to land
  EXPECT_TRUE(process_alive(child->pid()));
}

TEST(ProcessTest, DestroyingARunningChildKillsIt) {
  pid_t pid = -1;
  {
    auto child = Child::spawn(shell("sleep 60"));
    ASSERT_OK(child);
    pid = child->pid();
  }
  EXPECT_FALSE(process_alive(pid));
}

TEST(ProcessTest, BothStreamsAreDrainedTogether) {
  // More than a pipe's buffer on each stream: reading one after the other would deadlock.
  auto output =
      run_captured(shell("i=0; while [ $i -lt 3000 ]; do echo 'out line of some length here'; "
                         "echo 'err line of some length here' >&2; i=$((i+1)); done"));
  ASSERT_OK(output);
  EXPECT_EQ(output->stdout_bytes.size(), 3000u * 29);
  EXPECT_EQ(output->stderr_bytes.size(), 3000u * 29);
}

// A child that goes quiet is stopped after the idle limit; one that keeps printing is not.
TEST(ProcessTest, AnIdleLimitStopsAQuietChild) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::string script;
    bool stopped;
    std::string out;
    int signal;
  };
  const Case cases[] = {
      // SIGTERM first, so the child can clean up and say so.
      {"cleans up on TERM", "trap 'echo cleaned; exit 3' TERM; echo started; sleep 30 & wait", true,
       "started\ncleaned\n", 0},
      // One that ignores the request is killed when the grace is over.
      {"ignores TERM", "trap '' TERM; echo started; while :; do sleep 1; done", true, "started\n",
       SIGKILL},
      // Output now and then resets the limit, for longer than the limit in all.
      {"keeps printing", "for i in 1 2 3 4 5 6; do echo $i; sleep 0.1; done", false,
       "1\n2\n3\n4\n5\n6\n", 0},
  };
  for (const auto& c : cases) {
    auto output = run_captured(shell(c.script), milliseconds(400));
    ASSERT_OK(output);
    EXPECT_EQ(output->stopped_idle, c.stopped) << c.name;
    EXPECT_EQ(output->stdout_bytes, c.out) << c.name;
    EXPECT_EQ(output->status.signal, c.signal) << c.name;
    if (c.signal == 0) {
      EXPECT_EQ(output->status.code, c.stopped ? 3 : 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace halbor::platform
