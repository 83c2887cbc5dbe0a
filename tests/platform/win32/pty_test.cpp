#include "platform/pty.h"

#include <chrono>
#include <thread>
#include <windows.h>

#include <gtest/gtest.h>

#include "support/temp_project.h"
#include "wine.h"

namespace halbor::platform {
namespace {

using testing::TempDir;

// Reads the terminal's output until it holds `needle` or the stream ends.
std::string read_until(PtyReader& reader, std::string_view needle) {
  std::string seen;
  char buffer[4096];
  while (seen.find(needle) == std::string::npos) {
    auto n = reader.read(buffer);
    if (!n || *n == 0) break;
    seen.append(buffer, *n);
  }
  return seen;
}

TEST(WindowsPty, TheInterpreterRunsInAPseudoConsoleAndEchoesWhatIsTyped) {
  TempDir dir;
  auto pty = Pty::open(PtySize{24, 80});
  ASSERT_TRUE(pty) << pty.error().text();
  PtySpawnOptions options;
  options.program = "cmd.exe";
  options.cwd = dir.path();
  auto shell = pty->spawn(options);
  ASSERT_TRUE(shell) << shell.error().text();
  auto reader = pty->reader();
  auto writer = pty->take_writer();
  ASSERT_TRUE(reader && writer);
  EXPECT_FALSE(pty->take_writer());
  std::string typed = "echo halbor-%OS%-done\r";
  while (!typed.empty()) {
    auto wrote = writer->write_some(typed);
    ASSERT_TRUE(wrote && *wrote > 0);
    typed.erase(0, *wrote);
  }
  DWORD mode = 0;
  if (testing::running_under_wine() &&
      !::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    GTEST_SKIP() << "Wine gives a pseudo console's program the workbench's own standard handles "
                    "when the workbench has no console of its own";
  }
  const std::string seen = read_until(*reader, "halbor-Windows_NT-done");
  EXPECT_NE(seen.find("halbor-Windows_NT-done"), std::string::npos) << seen;
  shell->terminate();
}

TEST(WindowsPty, ResizeReachesThePseudoConsole) {
  auto pty = Pty::open(PtySize{0, 0});
  ASSERT_TRUE(pty) << pty.error().text();
  auto resized = pty->resize(PtySize{40, 120});
  if (!resized && testing::running_under_wine() && resized.error().code == E_NOTIMPL) {
    GTEST_SKIP() << "Wine's ResizePseudoConsole answers E_NOTIMPL";
  }
  EXPECT_TRUE(resized) << resized.error().text();
}

TEST(WindowsPty, ReleasingThePtyEndsItsReaders) {
  auto pty = Pty::open(PtySize{24, 80});
  ASSERT_TRUE(pty);
  PtySpawnOptions options;
  options.program = "cmd.exe";
  auto shell = pty->spawn(options);
  ASSERT_TRUE(shell);
  auto reader = pty->reader();
  ASSERT_TRUE(reader);
  std::jthread drain([&] {
    char buffer[4096];
    while (true) {
      auto n = reader->read(buffer);
      if (!n || *n == 0) break;
    }
  });
  shell->terminate();
  *pty = Pty();
  drain.join();
  SUCCEED();
}

}  // namespace
}  // namespace halbor::platform
