/*
 * Tests the terminal commands (start, write, resize, stop and the default directory) through the
 * dispatcher, each test with its own TerminalFixture that points the home variable at a fresh
 * folder and sets the shell. Commands are typed as text ending in a carriage return. Results are
 * read back from terminal-output events by waiting for marker text that the command assembles from
 * pieces, so the shell's echo of the typed line cannot match it. Commands come in POSIX and
 * Windows forms through per_system, and tests that need a system feature skip or narrow their
 * checks when a gap helper reports it missing.
 */
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "core/tool_execution.h"
#include "platform/environment.h"
#include "support/system_gaps.h"
#include "workspace/terminal_fixture.h"
#include "workspace/terminal_process_state.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace halbor::testing {
namespace {

using core::Json;

#ifdef _WIN32
// A constant rather than only the macro, so plain if statements can add POSIX-only cases while
// both branches still compile.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Prints the shell's folder between markers that its own echo of the command cannot show.
const std::string kPrintFolder = per_system("printf '<%s>\\n' \"$(pwd -P)\"\r", "echo ^<%CD%^>\r");

// Why the shell cannot print its terminal's size here, if it cannot.
std::optional<std::string> size_gap() {
#ifdef _WIN32
  // prints_size has no other way to read the console size on Windows, so its absence is a gap.
  if (!core::find_on_path("mode")) {
    return "Wine has no mode.com, the command that prints the console's size";
  }
#endif
  return std::nullopt;
}

// Has the shell print its terminal's size, and waits until it shows `rows` and `cols`.
bool prints_size(TerminalFixture& terminal, const std::string& id, int rows, int cols) {
#ifdef _WIN32
  // mode con prints Lines and Columns among other settings; the regex needs both numbers, and the
  // \b stops cols 8 from matching Columns: 80.
  terminal.write(id, "mode con\r");
  const std::regex size("Lines:\\s+" + std::to_string(rows) + "\\s+Columns:\\s+" +
                        std::to_string(cols) + "\\b");
  // Searches shown rather than output, so the pseudo console's escape sequences between the words
  // cannot break the match.
  return TerminalFixture::poll_until([&] { return std::regex_search(terminal.shown(id), size); },
                                     std::chrono::seconds(10));
#else
  // stty size prints rows then columns; the typed echo shows $(stty size) literally, so only the
  // real answer can read <24 80>.
  terminal.write(id, "echo \"<$(stty size)>\"\r");
  return terminal.wait_for_output(id,
                                  "<" + std::to_string(rows) + " " + std::to_string(cols) + ">");
#endif
}

class TerminalShellTest : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Shells, TerminalShellTest, ::testing::ValuesIn(terminal_shells()),
                         [](const auto& info) {
                           // Names each instance by the shell's file stem, so /bin/bash becomes
                           // bash and cmd.exe becomes cmd.
                           return std::filesystem::path(info.param).stem().string();
                         });

TEST_P(TerminalShellTest, TypedCommandRunsAndItsOutputArrivesAsRawBytes) {
  TerminalFixture terminal(GetParam());
  // false means no shell was live under this id, so a new one was started.
  EXPECT_EQ(terminal.start("t1"), Json(false));
  // The shell echoes what is typed; only the command's own output joins the two halves.
  terminal.write("t1", per_system("echo hel''lo; printf '\\377\\001\\n'\r", "echo hel^lo\r"));
  // hel''lo and hel^lo echo as typed but print hello, so only real output matches; printf adds two
  // raw bytes that are not text, and the terminal turns each \n into \r\n.
  ASSERT_TRUE(terminal.wait_for_output("t1", per_system("hello\r\n\xff\x01\r\n", "hello\r\n")))
      << terminal.output("t1");

  // Every event so far must be output for t1, with terminal_id as the first key and data an array
  // of 1 to 8192 byte values rather than a string.
  for (const auto& event : terminal.dispatcher().events().events()) {
    ASSERT_EQ(event.name, "terminal-output");
    ASSERT_EQ(event.payload.size(), 2u);
    EXPECT_EQ(event.payload.begin().key(), "terminal_id");
    EXPECT_EQ(event.payload["terminal_id"], "t1");
    const Json& data = event.payload["data"];
    ASSERT_TRUE(data.is_array());
    EXPECT_GE(data.size(), 1u);
    EXPECT_LE(data.size(), 8192u);
    for (const auto& byte : data) ASSERT_TRUE(byte.is_number_unsigned() && byte <= 255) << byte;
  }
}

TEST_P(TerminalShellTest, StopEndsTheShellAndEverythingStartedInIt) {
  TerminalFixture terminal(GetParam());
  ASSERT_EQ(terminal.start("t1"), Json(false));
#ifdef _WIN32
  // A command left running, which runs a program of its own.
  terminal.write("t1", "cmd /d /c ping -n 1000 127.0.0.1\r");
  // Waiting for all four processes makes sure stop has a whole tree to end, not just the shell.
  ASSERT_TRUE(
      TerminalFixture::poll_until([] { return live_descendants() >= 4; }, std::chrono::seconds(10)))
      << "the shell, its starter, the command and its program: " << live_descendants();
  EXPECT_EQ(terminal.dispatcher().ok("stop_terminal", {{"terminalId", "t1"}}), Json(nullptr));
  // On Windows the end of the tree is polled for up to five seconds, where the POSIX branch checks
  // right after stop.
  EXPECT_TRUE(
      TerminalFixture::poll_until([] { return live_descendants() == 0; }, std::chrono::seconds(5)))
      << live_descendants();
#else
  // A job, a job that ignores the hang-up of a closing terminal, and a command left running.
  terminal.write("t1", "sleep 1000 & echo \"<\"\"job:$!>\"\r");
  // trap '' HUP makes the sleep ignore the hang-up, so closing the terminal alone cannot end it;
  // exec keeps the printed pid that of the sleep itself.
  terminal.write("t1", "(trap '' HUP; exec sleep 1001) & echo \"<\"\"deaf:$!>\"\r");
  // $$ inside sh -c is that sh, which exec turns into sleep 1002, so the printed number is the
  // running command's pid.
  terminal.write("t1", "sh -c 'echo \"<\"\"running:$$>\"; exec sleep 1002'\r");
  // The split quotes keep the echo of each typed line from containing <job:, so marked_number
  // reads only the printed pid.
  const long job = terminal.marked_number("t1", "job");
  const long deaf = terminal.marked_number("t1", "deaf");
  const long running = terminal.marked_number("t1", "running");
  ASSERT_GT(job, 0) << terminal.output("t1");
  ASSERT_GT(deaf, 0) << terminal.output("t1");
  ASSERT_GT(running, 0) << terminal.output("t1");

  EXPECT_EQ(terminal.dispatcher().ok("stop_terminal", {{"terminalId", "t1"}}), Json(nullptr));
  // Checked right after stop answers, with no polling, so stop must have ended all three by then.
  for (long pid : {job, deaf, running}) EXPECT_FALSE(process_alive(pid)) << pid;
  EXPECT_EQ(live_children(), 0);
#endif

  ASSERT_TRUE(terminal.wait_for_exit("t1"));
  const auto events = terminal.dispatcher().events().events();
  EXPECT_EQ(events.back().name, "terminal-exit") << "nothing follows the exit";
  // Exactly one exit event, although the shell was stopped rather than exiting itself.
  EXPECT_EQ(terminal.exits("t1"), 1);
  // After stop, a write fails as it does for an id that never started.
  EXPECT_EQ(terminal.dispatcher().err("write_terminal", {{"terminalId", "t1"}, {"data", "x"}}),
            "Terminal is not running");

  // The id is free again.
  EXPECT_EQ(terminal.start("t1"), Json(false));
  // The new shell starts in home, so this is a fresh shell and not the stopped one.
  terminal.write("t1", kPrintFolder);
  EXPECT_TRUE(terminal.wait_for_output("t1", "<" + terminal.home().str() + ">"));
}

TEST(TerminalCommandsTest, StartingALiveIdAnswersTrueAndChangesNothing) {
  TerminalFixture terminal;
  const auto other = terminal.home().mkdir("other");
  EXPECT_EQ(terminal.start("t1"), Json(false));
  // true for a live id; the folder and size checks below show the first shell kept its home folder
  // and 24 by 80, not other and 10 by 10.
  EXPECT_EQ(terminal.start("t1", other.string(), 10, 10), Json(true));
  // Counted after the second start, so a second process would show here.
  EXPECT_EQ(live_children(), 1) << "one shell";
  terminal.write("t1", kPrintFolder);
  EXPECT_TRUE(terminal.wait_for_output("t1", "<" + terminal.home().str() + ">\r\n"));
  if (!size_gap()) {
    EXPECT_TRUE(prints_size(terminal, "t1", 24, 80)) << terminal.output("t1");
  }
  // Ids are exact texts.
  EXPECT_EQ(terminal.start("T1"), Json(false));
  EXPECT_EQ(live_children(), 2);
}

TEST(TerminalCommandsTest, WorkingFolderIsAGivenFolderElseHome) {
  TerminalFixture terminal;
  const std::string home = terminal.home().str();
  const auto folder = terminal.home().mkdir("project");
  // Windows drops a name's trailing blanks, never its leading ones.
  const auto spaced = terminal.home().mkdir(per_system("with blank ", " with blank"));
  const auto file = terminal.home().write("notes.txt", "x");
  const auto link = terminal.home().path() / "link";
  const bool links = !symlink_gap();
  if (links) std::filesystem::create_directory_symlink(folder, link);
  // Blank, non-folder and missing values fall back to home, while a real folder with a blank at
  // one end is used untrimmed.
  const struct {
    const char* name;
    Json cwd;
    std::string expected;
  } cases[] = {
      {"null", nullptr, home},
      {"empty", "", home},
      {"blanks", " \t ", home},
      {"a file", file.string(), home},
      {"missing", (terminal.home().path() / "missing").string(), home},
      {"a folder", folder.string(), folder.string()},
      // The command interpreter shows the folder by the name it was entered by.
      {"a link to a folder", link.string(), per_system(folder.string(), link.string())},
      {"untrimmed", spaced.string(), spaced.string()},
  };
  // Each case gets its own id t0, t1 and so on, since no shell is stopped between cases and a live
  // id would answer true.
  int n = 0;
  for (const auto& c : cases) {
    // Without links the link case is skipped, found by comparing its cwd with the link path.
    if (!links && c.cwd == link.string()) continue;
    const std::string id = "t" + std::to_string(n++);
    ASSERT_EQ(terminal.start(id, c.cwd), Json(false)) << c.name;
    terminal.write(id, kPrintFolder);
    EXPECT_TRUE(terminal.wait_for_output(id, "<" + c.expected + ">\r\n"))
        << c.name << ": " << terminal.output(id);
  }
}

TEST(TerminalCommandsTest, WithoutHomeTheShellStartsInTheWorkbenchFolder) {
  TerminalFixture terminal;
  ScopedEnv no_home(TerminalFixture::home_variable(), std::nullopt);
  ASSERT_EQ(terminal.start("t1"), Json(false));
  terminal.write("t1", kPrintFolder);
  // pwd -P resolves links, so POSIX expects the canonical folder; the command interpreter shows
  // the path as entered, so Windows compares with current_path unchanged.
  const auto here = per_system(std::filesystem::canonical(std::filesystem::current_path()).string(),
                               std::filesystem::current_path().string());
  EXPECT_TRUE(terminal.wait_for_output("t1", "<" + here + ">\r\n")) << terminal.output("t1");
}

TEST(TerminalCommandsTest, SizeFollowsStartAndResizeWithZeroRaisedToOne) {
  TerminalFixture terminal;
  ASSERT_EQ(terminal.start("t1", nullptr, 0, 0), Json(false));
  auto& calls = terminal.dispatcher();
  // 70000 is above the 16-bit range of rows, so the arguments are rejected before any shell
  // starts.
  EXPECT_EQ(calls.err("start_terminal",
                      {{"terminalId", "t2"}, {"cwd", nullptr}, {"rows", 70000}, {"cols", 80}}),
            "invalid args `rows` for command `start_terminal`: invalid value: integer `70000`, "
            "expected u16");
  EXPECT_EQ(live_children(), 1) << "nothing started";
  // Skipped only after the argument check, so that check runs everywhere.
  if (auto gap = size_gap()) GTEST_SKIP() << *gap;

  // The 0 by 0 given at start shows as 1 by 1.
  ASSERT_TRUE(prints_size(terminal, "t1", 1, 1)) << terminal.output("t1");
  EXPECT_EQ(calls.ok("resize_terminal", {{"terminalId", "t1"}, {"rows", 30}, {"cols", 100}}),
            Json(nullptr));
  EXPECT_TRUE(prints_size(terminal, "t1", 30, 100)) << terminal.output("t1");
  // Only the zero is raised: rows 0 becomes 1 while cols 7 stays 7.
  EXPECT_EQ(calls.ok("resize_terminal", {{"terminalId", "t1"}, {"rows", 0}, {"cols", 7}}),
            Json(nullptr));
  EXPECT_TRUE(prints_size(terminal, "t1", 1, 7)) << terminal.output("t1");
}

TEST(TerminalCommandsTest, UnknownIds) {
  TerminalFixture terminal;
  auto& calls = terminal.dispatcher();
  // For an unknown id only write fails; resize and stop answer null and, as the event check shows,
  // send nothing.
  EXPECT_EQ(calls.err("write_terminal", {{"terminalId", "never"}, {"data", "ls\r"}}),
            "Terminal is not running");
  EXPECT_EQ(calls.ok("resize_terminal", {{"terminalId", "never"}, {"rows", 1}, {"cols", 1}}),
            Json(nullptr));
  EXPECT_EQ(calls.ok("stop_terminal", {{"terminalId", "never"}}), Json(nullptr));
  EXPECT_TRUE(calls.events().events().empty());
}

TEST(TerminalCommandsTest, AShellThatExitsByItselfStaysUntilStopped) {
  TerminalFixture terminal;
  ASSERT_EQ(terminal.start("t1"), Json(false));
  terminal.write("t1", "exit\r");
  ASSERT_TRUE(terminal.wait_for_exit("t1"));
  // The exit event has been seen, yet the id is still taken.
  EXPECT_EQ(terminal.start("t1"), Json(true)) << "still in the map; nothing started";
  EXPECT_EQ(live_children(), 0);
  // Resizing an entry whose shell has ended still answers null.
  EXPECT_EQ(
      terminal.dispatcher().ok("resize_terminal", {{"terminalId", "t1"}, {"rows", 5}, {"cols", 5}}),
      Json(nullptr));

  // Stop removes the entry; the exit event came when the shell ended, so the count stays at one.
  EXPECT_EQ(terminal.dispatcher().ok("stop_terminal", {{"terminalId", "t1"}}), Json(nullptr));
  EXPECT_EQ(terminal.exits("t1"), 1);
  EXPECT_EQ(terminal.start("t1"), Json(false));
  EXPECT_EQ(live_children(), 1);
}

TEST(TerminalCommandsTest, AShellThatCannotStartLeavesTheIdFree) {
  TerminalFixture terminal;
  struct Case {
    const char* name;
    std::string variable;
    std::string value;
    std::string error;
  };
  // The error text differs by system, the Windows one coming from error code 267.
  std::vector<Case> cases{
      {"missing home folder", TerminalFixture::home_variable(),
       (terminal.home().path() / "gone").string(),
       error_text("No such file or directory (os error 2)", 267 /* ERROR_DIRECTORY */)},
  };
  // The Windows shell is the command interpreter whatever SHELL says.
  if (!kWindows) {
    cases.push_back(
        {"missing shell", "SHELL", "/nonexistent/shell", "No such file or directory (os error 2)"});
  }
  for (const auto& c : cases) {
    {
      // The broken variable lives only inside this block, so the write below and the next case run
      // with the fixture's values.
      ScopedEnv broken(c.variable, c.value);
      EXPECT_EQ(terminal.dispatcher().err(
                    "start_terminal",
                    {{"terminalId", "t1"}, {"cwd", nullptr}, {"rows", 24}, {"cols", 80}}),
                "Failed to start shell: " + c.error)
          << c.name;
    }
    // A failed start leaves no entry, so the id acts as if it never started.
    EXPECT_EQ(terminal.dispatcher().err("write_terminal", {{"terminalId", "t1"}, {"data", "x"}}),
              "Terminal is not running")
        << c.name;
  }
  EXPECT_TRUE(terminal.dispatcher().events().events().empty());
  // Once the variables are restored the same id starts normally.
  EXPECT_EQ(terminal.start("t1"), Json(false));
}

TEST(TerminalCommandsTest, LargeOutputComesInReadsOfAtMost8192Bytes) {
  TerminalFixture terminal;
  ASSERT_EQ(terminal.start("t1"), Json(false));
#ifdef _WIN32
  // The console draws what it is given line by line: 3,000 lines of 78 letters.
  const std::string line(78, 'x');
  // A typed for loop takes %i with one percent sign, unlike a script.
  terminal.write("t1", "for /l %i in (1,1,3000) do @echo " + line + "\r");
  terminal.write("t1", "echo ^<done^>\r");
  ASSERT_TRUE(terminal.wait_for_output("t1", "<done>", std::chrono::seconds(60)));
  const std::string shown = terminal.shown("t1");
  std::size_t lines = 0;
  // Counts whole lines only, each followed by \r\n, however the console split its drawing of them.
  for (auto at = shown.find(line + "\r\n"); at != std::string::npos;
       at = shown.find(line + "\r\n", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 3000u);
#else
  // 300000 letters, far more than one 8192-byte read, with the marker printed after them so
  // waiting for it means all have arrived.
  terminal.write("t1", "head -c 300000 /dev/zero | tr '\\0' x; echo '<'done'>'\r");
  ASSERT_TRUE(terminal.wait_for_output("t1", "<done>"));
  EXPECT_NE(terminal.output("t1").find(std::string(300000, 'x')), std::string::npos);
#endif
  // The bound is checked on every event, on both systems.
  std::size_t largest = 0;
  for (const auto& event : terminal.dispatcher().events().events()) {
    largest = std::max(largest, event.payload["data"].size());
  }
  EXPECT_LE(largest, 8192u);
}

#ifdef _WIN32
TEST(TerminalCommandsTest, APasteIntoAProgramThatIsNotReadingAnswersAtOnceAndArrivesWhole) {
  TerminalFixture terminal;
  ASSERT_EQ(terminal.start("t1"), Json(false));
  // Two seconds after it is started, the script reads the pasted lines one by one.
  constexpr int kLines = 2048;
  // The file reading appears only after the pause, so its absence below shows the paste was
  // answered while nothing was reading it.
  terminal.home().write("paste.cmd",
                        "@echo off\r\n"
                        "setlocal enabledelayedexpansion\r\n"
                        "echo ^<ready^>\r\n"
                        "ping -n 3 127.0.0.1 > nul\r\n"
                        "type nul > reading\r\n"
                        "for /l %%i in (1,1," +
                            std::to_string(kLines) +
                            ") do (\r\n"
                            "  set /p line=\r\n"
                            "  echo !line!>> pasted\r\n"
                            ")\r\n");
  terminal.write("t1", "paste.cmd\r");
  ASSERT_TRUE(terminal.wait_for_output("t1", "<ready>")) << terminal.output("t1");
  std::string paste;
  std::string lines;
  // Seven-digit numbers from 0000000 to 0002047; each pasted line ends in \r as Enter does, and
  // the script writes it back with \r\n.
  for (int line = 0; line < kLines; ++line) {
    char numbered[16];
    std::snprintf(numbered, sizeof numbered, "%07d", line);
    paste += numbered + std::string("\r");
    lines += numbered + std::string("\r\n");
  }
  terminal.write("t1", paste);
  // Typed after the paste, so read once the paste has been.
  terminal.write("t1", "echo ^<done^>\r");
  // A command answered while the paste is still unread: the live id answers true at once.
  EXPECT_EQ(terminal.start("t1"), Json(true));
  EXPECT_FALSE(std::filesystem::exists(terminal.home().path() / "reading"))
      << "the commands were answered before the program began to read";
  ASSERT_TRUE(terminal.wait_for_output("t1", "<done>", std::chrono::seconds(60)));
  EXPECT_EQ(terminal.home().read("pasted"), lines);
}
#else
TEST(TerminalCommandsTest, APasteIntoAProgramThatIsNotReadingAnswersAtOnceAndArrivesWhole) {
  TerminalFixture terminal;
  ASSERT_EQ(terminal.start("t1"), Json(false));
  // Raw and silent, so every byte reaches the program as it was sent and none comes back.
  terminal.write("t1",
                 "stty raw -echo; echo '<'ready'>'; sleep 2; : > reading; "
                 "head -c 1048591 > pasted; stty sane; echo '<'done'>'\r");
  ASSERT_TRUE(terminal.wait_for_output("t1", "<ready>")) << terminal.output("t1");
  std::string paste;
  // 131072 lines of 8 bytes make 1048576; with the 15 bytes of <end of paste>\n that is exactly
  // the 1048591 head reads, so head ends on the last byte.
  for (int line = 0; line < 131072; ++line) {
    char numbered[16];
    std::snprintf(numbered, sizeof numbered, "%07d\n", line);
    paste += numbered;
  }
  terminal.write("t1", paste);
  terminal.write("t1", "<end of paste>\n");
  // Sent while the paste is still unread, and it must still answer.
  EXPECT_EQ(terminal.dispatcher().ok("resize_terminal",
                                     {{"terminalId", "t1"}, {"rows", 30}, {"cols", 90}}),
            Json(nullptr));
  EXPECT_FALSE(std::filesystem::exists(terminal.home().path() / "reading"))
      << "the commands were answered before the program began to read";
  ASSERT_TRUE(terminal.wait_for_output("t1", "<done>", std::chrono::seconds(60)));
  EXPECT_EQ(terminal.home().read("pasted"), paste + "<end of paste>\n");
}
#endif

TEST(TerminalCommandsTest, ALockLeftUnusableFailsEveryTerminalCommand) {
  TerminalFixture terminal;
  // Leaves the lock on the session map unusable before any command runs.
  terminal.dispatcher()
      .states()
      .get<workspace::TerminalProcessState>()
      .sessions.poison_for_testing();
  const struct {
    const char* name;
    Json payload;
  } cases[] = {
      {"start_terminal", {{"terminalId", "t1"}, {"cwd", nullptr}, {"rows", 24}, {"cols", 80}}},
      {"write_terminal", {{"terminalId", "t1"}, {"data", "x"}}},
      {"resize_terminal", {{"terminalId", "t1"}, {"rows", 24}, {"cols", 80}}},
      {"stop_terminal", {{"terminalId", "t1"}}},
  };
  for (const auto& c : cases) {
    // Every one of the four commands answers the same error instead of acting.
    EXPECT_EQ(terminal.dispatcher().err(c.name, c.payload), "Failed to access terminal state")
        << c.name;
  }
  // The failed start launched no shell.
  EXPECT_EQ(live_children(), 0);
  // This command still answers with home despite the unusable lock.
  EXPECT_EQ(terminal.dispatcher().ok("get_default_terminal_directory", Json::object()),
            Json(terminal.home().str()));
}

TEST(TerminalCommandsTest, DefaultDirectoryIsHomeElseTheAccountsFolder) {
  const auto account = platform::account_home_directory();
  ASSERT_TRUE(account) << "this machine's account has a home folder";
  struct Case {
    const char* name;
    std::optional<std::string> home;
    std::string expected;
  };
  // A set variable is used as given; unset or empty falls back to the account's folder.
  std::vector<Case> cases{
      {"set", per_system("/srv/ann", "C:\\Users\\ann"), per_system("/srv/ann", "C:\\Users\\ann")},
      {"unset", std::nullopt, account->string()},
      {"empty", "", account->string()},
  };
  // A Windows variable holds UTF-16, never other bytes.
  if (!kWindows) {
    // 0xff is not valid UTF-8, so the answer carries the replacement character, encoded as EF BF
    // BD, in its place.
    cases.push_back({"not UTF-8",
                     "/srv/\xff"
                     "ann",
                     "/srv/\xEF\xBF\xBD"
                     "ann"});
  }
  for (const auto& c : cases) {
    ScopedEnv home(TerminalFixture::home_variable(), c.home);
    // A fresh Dispatcher per case, without the fixture, so the home variable is only this case's
    // value.
    Dispatcher calls;
    EXPECT_EQ(calls.ok("get_default_terminal_directory", Json::object()), Json(c.expected))
        << c.name;
  }
}

}  // namespace
}  // namespace halbor::testing
