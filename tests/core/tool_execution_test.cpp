#include "core/tool_execution.h"

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/temp_project.h"

namespace halbor::core {
namespace {

using testing::TempDir;

struct RunCase {
  const char* name;
  const char* script;
  std::optional<std::string> expected;
};

TEST(RunToolOutputTest, ChoosesTheStreamByExitStatusAndBlankness) {
  const RunCase cases[] = {
      {"stdout on success", "printf 'v1.2\\n'", "v1.2\n"},
      {"stderr when stdout is blank, untrimmed", "printf '  \\n'; printf ' java 17\\n' >&2",
       " java 17\n"},
      {"blank on success is the empty text", "printf '  \\n'", ""},
      {"blank on failure is none", "printf ' \\n'; exit 1", std::nullopt},
      {"failure with a message on stdout", "echo 'bad flag'; exit 1", "bad flag\n"},
      {"failure with a message on stderr", "echo oops >&2; exit 3", "oops\n"},
      {"invalid bytes are replaced", "printf 'a\\377b'",
       "a\xEF\xBF\xBD"
       "b"},
      {"stdin is empty", "cat; echo done", "done\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    auto tool = dir.write_executable("tool", std::string("#!/bin/sh\n") + c.script + "\n");
    EXPECT_EQ(run_tool_output(tool, {}), c.expected) << c.name;
  }
}

TEST(RunToolOutputTest, ArgumentsArriveUnchangedAndUnstartableToolsGiveNone) {
  TempDir dir;
  auto tool =
      dir.write_executable("echo-args", "#!/bin/sh\nfor a; do printf '[%s]' \"$a\"; done\n");
  EXPECT_EQ(run_tool_output(tool, {"-3", "--version", "a b", "$(x)", ""}),
            "[-3][--version][a b][$(x)][]");
  EXPECT_EQ(run_tool_output(dir.path() / "missing.bat", {}), std::nullopt);
  dir.write("not-executable", "#!/bin/sh\necho hi\n");
  EXPECT_EQ(run_tool_output(dir.path() / "not-executable", {}), std::nullopt);
}

TEST(FirstNonemptyLineTest, SkipsBlankLines) {
  EXPECT_EQ(first_nonempty_line("\r\n  \r\n  Flutter 3.24.0 \r\nnext"), "Flutter 3.24.0");
  EXPECT_EQ(first_nonempty_line(""), std::nullopt);
  EXPECT_EQ(first_nonempty_line(" \n\t\n"), std::nullopt);
}

TEST(FindOnPathTest, GivesTheFirstExecutableInPathOrder) {
  TempDir dir;
  dir.write_executable("a/tool", "#!/bin/sh\n");
  dir.write_executable("b/tool", "#!/bin/sh\n");
  dir.write("c/tool", "not executable");
  dir.mkdir("d/tool");
  {
    testing::ScopedPath path({dir.path() / "c", dir.path() / "d", dir.path() / "missing",
                              dir.path() / "b", dir.path() / "a"});
    EXPECT_EQ(find_on_path("tool"), dir.path() / "b" / "tool");
    EXPECT_EQ(find_on_path("absent-tool-name"), std::nullopt);
    EXPECT_EQ(find_on_path("b/tool"), std::nullopt);
  }
  // A relative PATH entry (the current folder) is never searched.
  testing::ScopedEnv path("PATH", std::string(".:") + dir.str() + "/a");
  EXPECT_EQ(find_on_path("tool"), dir.path() / "a" / "tool");
}

}  // namespace
}  // namespace halbor::core
