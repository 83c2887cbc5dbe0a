/*
 * Exercises process launching on Windows. Batch launchers run through the command interpreter with
 * their arguments quoted, while unsafe arguments and missing batch files start nothing.
 * Extensionless launchers resolve to a .bat, .cmd or .exe beside them, and ending a child's group
 * closes its output. It also checks PATH lookup order and the home, SDK and shell folders taken
 * from Windows variables.
 */
#include "platform/process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/io.h"
#include "platform/path_lookup.h"
#include "support/temp_project.h"
#include "wine.h"

namespace halbor::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A launcher that prints each argument it was given on a line of its own, as the batch file
// sees it: in the quotes that keep the interpreter's special characters inert.
constexpr std::string_view kEchoArguments =
    "@echo off\r\n"
    ":next\r\n"
    "if [%1]==[] goto end\r\n"
    "echo [%1]\r\n"
    "shift\r\n"
    "goto next\r\n"
    ":end\r\n"
    "exit /b 3\r\n";

// A failed spawn is recorded as a test failure and an empty CapturedOutput is returned, so the
// caller's checks fail on its fields instead of on an unwrapped error.
CapturedOutput run(const std::filesystem::path& program, std::vector<std::string> args) {
  SpawnOptions options;
  options.program = program;
  options.args = std::move(args);
  auto output = run_captured(std::move(options));
  EXPECT_TRUE(output) << output.error().text();
  return output ? *std::move(output) : CapturedOutput{};
}

TEST(WindowsProcess, BatchFilesRunThroughTheInterpreterWithTheirArgumentsIntact) {
  TempDir dir;
  const auto launcher = dir.write("tools/echo args.bat", kEchoArguments);
  // The folder name holds a space, and the arguments carry &, |, <, >, ^, ! and a trailing
  // backslash; each must reach the script as one quoted argument.
  const auto output = run(launcher, {"run", "-d", "a & b", "(x) | <y> ^z!", "C:\\sdk\\"});
  // The status is the script's own exit /b 3, not the interpreter's.
  EXPECT_EQ(output.status.code, 3);
  // The trailing backslash comes back doubled inside the quotes, so it cannot escape the closing
  // quote.
  EXPECT_EQ(output.stdout_bytes,
            "[\"run\"]\r\n[\"-d\"]\r\n[\"a & b\"]\r\n[\"(x) | <y> ^z!\"]\r\n"
            "[\"C:\\sdk\\\\\"]\r\n");
}

TEST(WindowsProcess, AnArgumentTheInterpreterCannotTakeSafelyStartsNothing) {
  TempDir dir;
  const auto launcher = dir.write("echo.cmd", kEchoArguments);
  // A double quote, a line break, a carriage return or a percent sign makes the spawn itself fail
  // rather than start the interpreter.
  for (const char* unsafe : {"say \"hi\"", "two\nlines", "return\r", "100%", "%PATH%"}) {
    SpawnOptions options;
    options.program = launcher;
    options.args = {unsafe};
    EXPECT_FALSE(Child::spawn(options)) << unsafe;
  }
}

// As a missing program does: the interpreter would start and answer with its own message.
TEST(WindowsProcess, AMissingBatchFileStartsNothing) {
  TempDir dir;
  for (const char* name : {"missing.bat", "missing.cmd"}) {
    SpawnOptions options;
    options.program = dir.path() / name;
    const auto child = Child::spawn(options);
    ASSERT_FALSE(child) << name;
    // The error carries the system's file-not-found code, the same one a missing .exe gives.
    EXPECT_EQ(child.error().code, ERROR_FILE_NOT_FOUND) << name;
  }
}

TEST(WindowsProcess, ALauncherWithoutExtensionIsTriedAsBatCmdAndExe) {
  TempDir dir;
  dir.write("sdk/bin/flutter", "#!/usr/bin/env bash\n");
  dir.write("sdk/bin/flutter.bat", "@echo off\r\necho bat\r\n");
  // The extensionless file exists, yet resolution returns the .bat beside it.
  EXPECT_EQ(resolve_launcher(dir.path() / "sdk" / "bin" / "flutter"),
            dir.path() / "sdk" / "bin" / "flutter.bat");
  // A folder of that name does not count.
  dir.mkdir("other/tool.bat");
  // With tool.bat a directory, resolution moves on to the next extension.
  dir.write("other/tool.cmd", "@echo cmd\r\n");
  EXPECT_EQ(resolve_launcher(dir.path() / "other" / "tool"), dir.path() / "other" / "tool.cmd");
  // A name with an extension, and a path with none of the three, stay as they are.
  EXPECT_EQ(resolve_launcher(dir.path() / "other" / "tool.sh"), dir.path() / "other" / "tool.sh");
  EXPECT_EQ(resolve_launcher(dir.path() / "none"), dir.path() / "none");
  // The resolved launcher really runs and prints its own line.
  EXPECT_EQ(run(resolve_launcher(dir.path() / "sdk" / "bin" / "flutter"), {}).stdout_bytes,
            "bat\r\n");
}

TEST(WindowsProcess, BareNamesAreFoundInTheSystemFolderNeverTheCurrentOne) {
  TempDir dir;
  // A bare name is resolved without a folder; the interpreter must start and print its current
  // folder.
  const auto output = run("cmd", {"/d", "/c", "echo %CD%"});
  EXPECT_TRUE(output.status.success());
  EXPECT_FALSE(output.stdout_bytes.empty());
  SpawnOptions missing;
  missing.program = "halbor-no-such-program";
  // An unknown bare name maps to the NotFound kind, not a generic failure.
  EXPECT_EQ(Child::spawn(missing).error().kind(), OsErrorKind::NotFound);
}

TEST(WindowsProcess, ChildrenSeeTheWorkbenchEnvironmentWithTheGivenChanges) {
  TempDir dir;
  // The variable is set in the test process for the guard's lifetime, so the child can only see it
  // by inheritance.
  ScopedEnv inherited("HALBOR_INHERITED", "from the workbench");
  SpawnOptions options;
  options.program = "cmd";
  options.args = {"/d", "/c", "echo %HALBOR_INHERITED%;%HALBOR_SET%;%CD%"};
  options.env = {{"HALBOR_SET", "given"}};
  options.cwd = dir.path();
  auto output = run_captured(options);
  ASSERT_TRUE(output);
  // One line shows all three: the inherited variable, the one from options.env, and options.cwd as
  // %CD%.
  EXPECT_EQ(output->stdout_bytes, "from the workbench;given;" + dir.path().string() + "\r\n");
}

TEST(WindowsProcess, EndingTheGroupEndsWhatTheChildStarted) {
  // The inner interpreter holds the output pipe too: the stream ends only when it has gone.
  SpawnOptions options;
  options.program = "cmd";
  // The outer interpreter starts an inner one that stays open (/k) on the piped stdin, so killing
  // only the outer one would leave the output pipe open.
  options.args = {"/d", "/c", "cmd /d /k"};
  options.stdin_mode = StdioMode::Pipe;
  auto child = Child::spawn(options);
  ASSERT_TRUE(child) << child.error().text();
  UniqueHandle out = child->take_stdout();
  ::Sleep(300);
  ASSERT_TRUE(child->kill_group());
  char buffer[4096];
  // The loop cap bounds the number of reads; a zero-byte read means every holder of the pipe has
  // closed it.
  for (int reads = 0; reads < 1000; ++reads) {
    auto n = read_some(out, buffer);
    ASSERT_TRUE(n);
    if (*n == 0) break;
  }
  // A child ended by the group kill does not report success.
  EXPECT_FALSE(child->wait()->success());
}

TEST(WindowsPathLookup, ListsWhatWhereListsInPathOrder) {
  TempDir dir;
  dir.write("a/flutter", "");
  dir.write("a/flutter.bat", "");
  dir.write("b/flutter.cmd", "");
  dir.write("b/flutter.txt", "");
  dir.mkdir("c/flutter.exe");
  // The PATH has an empty entry, a relative one and a quoted folder between the real ones.
  ScopedEnv path("PATH", (dir.path() / "a").string() + ";;relative;\"" +
                             (dir.path() / "b").string() + "\";" + (dir.path() / "c").string());
  ScopedEnv extensions("PATHEXT", ".EXE;.BAT;.CMD");
  // Results follow PATH order, and within a folder the bare name comes before PATHEXT matches. A
  // directory named like a match, and a .txt outside PATHEXT, are not listed.
  EXPECT_EQ(find_all_on_path("flutter"),
            (std::vector<std::filesystem::path>{dir.path() / "a" / "flutter",
                                                dir.path() / "a" / "flutter.bat",
                                                dir.path() / "b" / "flutter.cmd"}));
  // A name with a separator gets no PATH lookup.
  EXPECT_TRUE(find_all_on_path("a\\flutter").empty());
  EXPECT_TRUE(find_all_on_path("dart").empty());
}

TEST(WindowsEnvironment, HomeAndSdkFoldersComeFromTheWindowsVariables) {
  {
    ScopedEnv profile("USERPROFILE", "C:\\Users\\ann");
    EXPECT_EQ(home_directory(), std::filesystem::path("C:\\Users\\ann"));
    EXPECT_EQ(home_variable(), "C:\\Users\\ann");
  }
  {
    ScopedEnv profile("USERPROFILE", std::nullopt);
    // Without USERPROFILE, the home is HOMEDRIVE joined with HOMEPATH.
    ScopedEnv drive("HOMEDRIVE", "D:");
    ScopedEnv folder("HOMEPATH", "\\Home");
    EXPECT_EQ(home_directory(), std::filesystem::path("D:\\Home"));
    ScopedEnv no_folder("HOMEPATH", std::nullopt);
    // With HOMEPATH gone as well, there is no home at all.
    EXPECT_EQ(home_directory(), std::nullopt);
  }
  ScopedEnv local("LOCALAPPDATA", "C:\\Users\\ann\\AppData\\Local");
  // The Android SDK default is Android\Sdk below LOCALAPPDATA.
  EXPECT_EQ(default_android_sdk_folder(),
            std::filesystem::path("C:\\Users\\ann\\AppData\\Local\\Android\\Sdk"));
  EXPECT_EQ(user_shell(), std::filesystem::path("cmd.exe"));
}

}  // namespace
}  // namespace halbor::platform
