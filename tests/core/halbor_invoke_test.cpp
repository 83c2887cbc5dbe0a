// halbor-invoke is the command-line door to the dispatch that scripts and benchmarks use.

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace {

struct InvokeRun {
  int status = -1;
  std::string out;
  std::string err;
};

InvokeRun invoke(const std::string& arguments, const std::string& input = "") {
  halbor::testing::TempDir dir;
  dir.write("in", input);
  const std::string command = std::string(HALBOR_INVOKE_PATH) + " " + arguments + " <" + dir.str() +
                              "/in 2>" + dir.str() + "/err";
  InvokeRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = dir.read("err").value_or("");
  return run;
}

TEST(HalborInvokeTest, OneCallPrintsTheAnswerOrTheErrorValue) {
  InvokeRun ok = invoke(R"(greet '{"name":"Ada"}')");
  EXPECT_EQ(ok.status, 0);
  EXPECT_NE(ok.out.find("Ada"), std::string::npos) << ok.out;

  InvokeRun unknown = invoke("nope '{}'");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "\"Command nope not found\"\n");

  InvokeRun rejected = invoke(R"(resize_terminal '{"terminalId":"1","rows":65536,"cols":1}')");
  EXPECT_EQ(rejected.status, 1);
  EXPECT_EQ(rejected.out,
            "\"invalid args `rows` for command `resize_terminal`: invalid value: integer "
            "`65536`, expected u16\"\n");

  InvokeRun task = invoke("detect_project '[]'");
  EXPECT_EQ(task.status, 1);
  EXPECT_EQ(task.out,
            "\"invalid args `path` for command `detect_project`: command detect_project missing "
            "required key path\"\n");
}

TEST(HalborInvokeTest, StandardInputRunsCallsInOrderInOneProcess) {
  InvokeRun run = invoke("-", "greet {\"name\":\"a\"}\nsleep 5\n\nnope {}\ngreet {\"name\":5}\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, 3), "ok ");
  EXPECT_NE(run.out.find("\nerr \"Command nope not found\"\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nerr \"invalid args `name` for command `greet`: invalid type: "
                         "integer `5`, expected a string\"\n"),
            std::string::npos)
      << run.out;
}

// A search's answer comes in pieces; the tool prints them as the one text of the answer.
TEST(HalborInvokeTest, ASearchAnswerIsPrintedWhole) {
  halbor::testing::TempDir project;
  project.write("a.dart", "x\n  hit one\nhit \"two\" hit\n");
  project.write("b.dart", "none\n");
  const std::string payload = "{\"projectPath\":\"" + project.str() +
                              "\",\"query\":\"hit\",\"caseSensitive\":true,\"wholeWord\":false,"
                              "\"regex\":false,\"filesToInclude\":\"\",\"filesToExclude\":\"\"}";
  const std::string record = "{\"file_path\":\"" + project.str() +
                             "/a.dart\",\"relative_path\":\"a.dart\",\"line_number\":";
  const std::string expected = "[" + record + "2,\"line_text\":\"hit one\",\"match_count\":1}," +
                               record +
                               "3,\"line_text\":\"hit \\\"two\\\" hit\",\"match_count\":2}]";

  InvokeRun one = invoke("search_project '" + payload + "'");
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, expected + "\n");

  InvokeRun lines = invoke("-", "search_project " + payload + "\nsearch_project " + payload + "\n");
  EXPECT_EQ(lines.status, 0);
  EXPECT_EQ(lines.out, "ok " + expected + "\nok " + expected + "\n");
}

}  // namespace
