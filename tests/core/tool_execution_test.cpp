/*
 * Tests running tools and finding them: run_tool_output runs a fake tool and picks its stdout or
 * stderr by exit status and blankness, first_nonempty_line takes the first line with text, and
 * find_on_path searches PATH in order. Each fake tool carries a shell script and a cmd.exe script,
 * and per_system picks the expected text for the running system.
 */
#include "core/tool_execution.h"

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/system_forms.h"
#include "support/temp_project.h"

namespace halbor::core {
namespace {

using testing::per_system;
using testing::TempDir;

struct RunCase {
  const char* name;
  testing::ToolScript script;
  // None means run_tool_output gives no output at all.
  std::optional<std::string> expected;
};

TEST(RunToolOutputTest, ChoosesTheStreamByExitStatusAndBlankness) {
  // cmd.exe ends each echoed line with CRLF and writes the bytes of its code page.
  const RunCase cases[] = {
      {"stdout on success", {"printf 'v1.2\\n'", "echo v1.2"}, per_system("v1.2\n", "v1.2\r\n")},
      {"stderr when stdout is blank, untrimmed",
       {"printf '  \\n'; printf ' java 17\\n' >&2", "echo.  \n>&2 echo. java 17"},
       per_system(" java 17\n", " java 17\r\n")},
      {"blank on success is the empty text", {"printf '  \\n'", "echo.  "}, ""},
      {"blank on failure is none", {"printf ' \\n'; exit 1", "echo. \nexit /b 1"}, std::nullopt},
      {"failure with a message on stdout",
       {"echo 'bad flag'; exit 1", "echo bad flag\nexit /b 1"},
       per_system("bad flag\n", "bad flag\r\n")},
      {"failure with a message on stderr",
       {"echo oops >&2; exit 3", ">&2 echo oops\nexit /b 3"},
       per_system("oops\n", "oops\r\n")},
      {"invalid bytes are replaced",
       {"printf 'a\\377b'",
        "echo a\xFF"
        "b"},
       per_system("a\xEF\xBF\xBD"
                  "b",
                  "a\xEF\xBF\xBD"
                  "b\r\n")},
      {"stdin is empty",
       {"cat; echo done", "set /p line=\necho done"},
       per_system("done\n", "done\r\n")},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Each case writes over the same tool file before running it.
    auto tool = testing::write_tool(dir, "tool", c.script);
    EXPECT_EQ(run_tool_output(tool, {}), c.expected) << c.name;
  }
}

TEST(RunToolOutputTest, ArgumentsArriveUnchangedAndUnstartableToolsGiveNone) {
  TempDir dir;
  auto tool = testing::write_tool(
      dir, "echo-args",
      {"for a; do printf '[%s]' \"$a\"; done",
       // Each argument as it was given, quotes taken off; an empty one is still "".
       "set out=\n:next\nif [%1]==[] goto end\nset out=%out%[%~1]\nshift\ngoto next\n"
       ":end\n<nul set /p \"=%out%\""});
  // Spaces, $(x) and an empty argument reach the tool as given, each between brackets, so nothing
  // is split or expanded.
  EXPECT_EQ(run_tool_output(tool, {"-3", "--version", "a b", "$(x)", ""}),
            "[-3][--version][a b][$(x)][]");
  EXPECT_EQ(run_tool_output(dir.path() / "missing.bat", {}), std::nullopt);
  dir.write("not-executable", "#!/bin/sh\necho hi\n");
  // A file that exists but cannot be run gives none, as a missing one does.
  EXPECT_EQ(run_tool_output(dir.path() / "not-executable", {}), std::nullopt);
}

TEST(FirstNonemptyLineTest, SkipsBlankLines) {
  // Blank lines, with or without carriage returns, are skipped and the line found is trimmed at
  // both ends.
  EXPECT_EQ(first_nonempty_line("\r\n  \r\n  Flutter 3.24.0 \r\nnext"), "Flutter 3.24.0");
  EXPECT_EQ(first_nonempty_line(""), std::nullopt);
  EXPECT_EQ(first_nonempty_line(" \n\t\n"), std::nullopt);
}

TEST(FindOnPathTest, GivesTheFirstExecutableInPathOrder) {
  TempDir dir;
  const auto a_tool = testing::write_tool(dir, "a/tool");
  const auto b_tool = testing::write_tool(dir, "b/tool");
  testing::write_unrunnable_tool(dir, "c/tool", "not executable");
  dir.mkdir("d/" + testing::tool_name("tool"));
  {
    // PATH order c, d, missing, b, a: c's tool cannot be run, d's is a folder and missing does not
    // exist, so b is found before a.
    testing::ScopedPath path({dir.path() / "c", dir.path() / "d", dir.path() / "missing",
                              dir.path() / "b", dir.path() / "a"});
    EXPECT_EQ(find_on_path("tool"), b_tool);
    EXPECT_EQ(find_on_path("absent-tool-name"), std::nullopt);
    // A name with a folder part is not looked up on PATH.
    EXPECT_EQ(find_on_path("b/tool"), std::nullopt);
  }
  // A relative PATH entry (the current folder) is never searched.
  testing::ScopedEnv path("PATH", testing::path_list({".", dir.str() + "/a"}));
  EXPECT_EQ(find_on_path("tool"), a_tool);
}

}  // namespace
}  // namespace halbor::core
