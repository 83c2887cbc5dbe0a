#include "platform/pty.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/support.h"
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
  const std::string seen = read_until(*reader, "halbor-Windows_NT-done");
  EXPECT_NE(seen.find("halbor-Windows_NT-done"), std::string::npos) << seen;
  shell->terminate();
}

// The workbench's own standard handles as pipes, as when it answers through them, for as long
// as this lives.
class RedirectedStandardHandles {
 public:
  RedirectedStandardHandles() {
    for (auto* pipe : {&input_, &output_}) {
      HANDLE read_end = nullptr;
      HANDLE write_end = nullptr;
      EXPECT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
      pipe->read.reset(win32::as_native(read_end));
      pipe->write.reset(win32::as_native(write_end));
    }
    for (int i = 0; i < 3; ++i) saved_[i] = ::GetStdHandle(kStandard[i]);
    ::SetStdHandle(STD_INPUT_HANDLE, win32::as_handle(input_.read.get()));
    ::SetStdHandle(STD_OUTPUT_HANDLE, win32::as_handle(output_.write.get()));
    ::SetStdHandle(STD_ERROR_HANDLE, win32::as_handle(output_.write.get()));
  }
  ~RedirectedStandardHandles() {
    for (int i = 0; i < 3; ++i) ::SetStdHandle(kStandard[i], saved_[i]);
  }

  // Writes `text` where the workbench reads its input.
  void send(std::string_view text) {
    DWORD wrote = 0;
    EXPECT_TRUE(::WriteFile(win32::as_handle(input_.write.get()), text.data(),
                            static_cast<DWORD>(text.size()), &wrote, nullptr));
  }
  // The bytes still unread in the workbench's input, and those in what it printed.
  DWORD input_left() const { return waiting(input_.read); }
  DWORD printed() const { return waiting(output_.read); }

 private:
  struct Pipe {
    UniqueHandle read;
    UniqueHandle write;
  };
  static constexpr DWORD kStandard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  static DWORD waiting(const UniqueHandle& pipe) {
    DWORD available = 0;
    ::PeekNamedPipe(win32::as_handle(pipe.get()), nullptr, 0, nullptr, &available, nullptr);
    return available;
  }
  Pipe input_;
  Pipe output_;
  HANDLE saved_[3] = {};
};

// A workbench that answers through pipes keeps them to itself: a line meant for it is never
// read by the program on the terminal, and what that program prints never lands in its answers.
TEST(WindowsPty, TheProgramLeavesTheWorkbenchsStandardHandlesAlone) {
  auto pty = Pty::open(PtySize{24, 80});
  ASSERT_TRUE(pty) << pty.error().text();
  auto reader = pty->reader();
  auto writer = pty->take_writer();
  ASSERT_TRUE(reader && writer);
  std::mutex seen_lock;
  std::string seen;
  std::jthread drain([&] {
    char buffer[4096];
    while (true) {
      auto n = reader->read(buffer);
      if (!n || *n == 0) break;
      std::lock_guard hold(seen_lock);
      seen.append(buffer, *n);
    }
  });
  RedirectedStandardHandles workbench;
  const std::string call = "stop_terminal {\"terminalId\":\"a\"}\r\n";
  workbench.send(call);
  // It reads one line from its standard input, prints it and ends.
  PtySpawnOptions options;
  options.program = "cmd.exe";
  options.args = {"/d", "/c", "set /p line= & set line"};
  auto program = pty->spawn(options);
  ASSERT_TRUE(program) << program.error().text();
  std::string typed = "typed\r";
  while (!typed.empty()) {
    auto wrote = writer->write_some(typed);
    ASSERT_TRUE(wrote && *wrote > 0);
    typed.erase(0, *wrote);
  }
  UniqueHandle process(
      win32::as_native(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(program->pid()))));
  ASSERT_TRUE(process.valid());
  EXPECT_EQ(::WaitForSingleObject(win32::as_handle(process.get()), 30000), WAIT_OBJECT_0);
  EXPECT_EQ(workbench.input_left(), call.size());
  EXPECT_EQ(workbench.printed(), 0u);
  // What was typed reached it, and what it printed the terminal.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard hold(seen_lock);
      if (seen.find("line=typed") != std::string::npos) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << seen;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  program->terminate();
  *pty = Pty();
}

// The shell is started from inside the console: a program that cannot start still fails the
// spawn with the system's own error, and leaves nothing running.
TEST(WindowsPty, AProgramThatCannotStartFailsTheSpawnWithTheSystemsError) {
  TempDir dir;
  const auto not_a_program = dir.write("tool.exe", "echo this is text\r\n");
  auto pty = Pty::open(PtySize{24, 80});
  ASSERT_TRUE(pty) << pty.error().text();
  PtySpawnOptions options;
  options.program = not_a_program;
  auto program = pty->spawn(options);
  ASSERT_FALSE(program);
  EXPECT_EQ(program.error().code, ERROR_BAD_EXE_FORMAT) << program.error().text();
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
