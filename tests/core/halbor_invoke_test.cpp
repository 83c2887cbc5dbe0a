// halbor-invoke is the command-line door to the dispatch that scripts and benchmarks use.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "platform/io.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "support/fake_tools.h"
#include "support/system_forms.h"
#include "support/system_gaps.h"
#include "support/system_processes.h"
#include "support/temp_project.h"

#ifndef _WIN32
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

namespace {

struct InvokeRun {
  int status = -1;
  std::string out;
  std::string err;
};

// How the calls reach the tool's standard input: a file (read whole, its size known at once)
// or a pipe that they are written into.
enum class Input { File, Pipe };

// Everything a stream gives until its writers have gone.
std::string read_whole(const halbor::platform::UniqueHandle& stream) {
  std::string text;
  char buffer[65536];
  while (auto got = halbor::platform::read_some(stream, buffer)) {
    if (*got == 0) break;
    text.append(buffer, *got);
  }
  return text;
}

// The tool started with `args` as they are, no shell between, `input` on its standard input.
InvokeRun invoke(const std::vector<std::string>& args, const std::string& input = "",
                 Input from = Input::File) {
  halbor::testing::TempDir dir;
  halbor::platform::SpawnOptions options;
  options.program = halbor::testing::invoke_path();
  options.args = args;
  options.stdin_mode = halbor::platform::StdioMode::Pipe;
  if (from == Input::File) {
    // The child inherits the test's own standard input, pointed at the file while it starts.
    const std::string file = halbor::platform::path_string(dir.write("in", input));
    if (std::freopen(file.c_str(), "rb", stdin) == nullptr) ADD_FAILURE() << "cannot open " << file;
    options.stdin_mode = halbor::platform::StdioMode::Inherit;
  }
  auto child = halbor::platform::Child::spawn(options);
  if (from == Input::File) {
    // The file's folder can then go (Windows removes no file that is open).
    (void)std::freopen(halbor::testing::per_system("/dev/null", "NUL").c_str(), "rb", stdin);
  }
  InvokeRun run;
  if (!child) {
    ADD_FAILURE() << "cannot start " << halbor::testing::invoke_path();
    return run;
  }
  std::thread writer([&] {
    if (from == Input::Pipe) (void)halbor::platform::write_all(child->stdin_pipe(), input);
    child->stdin_pipe().reset();
  });
  const halbor::platform::UniqueHandle err = child->take_stderr();
  std::thread err_reader([&] { run.err = read_whole(err); });
  run.out = read_whole(child->take_stdout());
  writer.join();
  err_reader.join();
  if (auto status = child->wait(); status && status->signal == 0) run.status = status->code;
  return run;
}

// JSON text of a string.
std::string json_string(const std::string& text) {
  return halbor::core::to_json_text(halbor::core::Json(text));
}

TEST(HalborInvokeTest, OneCallPrintsTheAnswerOrTheErrorValue) {
  InvokeRun ok = invoke({"greet", R"({"name":"Ada"})"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_NE(ok.out.find("Ada"), std::string::npos) << ok.out;

  InvokeRun unknown = invoke({"nope", "{}"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "\"Command nope not found\"\n");

  InvokeRun rejected = invoke({"resize_terminal", R"({"terminalId":"1","rows":65536,"cols":1})"});
  EXPECT_EQ(rejected.status, 1);
  EXPECT_EQ(rejected.out,
            "\"invalid args `rows` for command `resize_terminal`: invalid value: integer "
            "`65536`, expected u16\"\n");

  // The same text as the window's for arguments that are not JSON.
  InvokeRun garbled = invoke({"greet", R"({"name":)"});
  EXPECT_EQ(garbled.status, 1);
  EXPECT_EQ(garbled.out.rfind("\"invalid JSON arguments: ", 0), 0u) << garbled.out;

  InvokeRun task = invoke({"detect_project", "[]"});
  EXPECT_EQ(task.status, 1);
  EXPECT_EQ(task.out,
            "\"invalid args `path` for command `detect_project`: command detect_project missing "
            "required key path\"\n");
}

TEST(HalborInvokeTest, StandardInputRunsCallsInOrderInOneProcess) {
  for (const Input from : {Input::File, Input::Pipe}) {
    InvokeRun run =
        invoke({"-"}, "greet {\"name\":\"a\"}\nsleep 5\n\nnope {}\ngreet {\"name\":5}\n", from);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, 3), "ok ");
    EXPECT_NE(run.out.find("\nerr \"Command nope not found\"\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nerr \"invalid args `name` for command `greet`: invalid type: "
                           "integer `5`, expected a string\"\n"),
              std::string::npos)
        << run.out;
  }
  // Many calls, the last one without a line end, from a file read whole and through a pipe.
  std::string calls;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    calls += "greet {\"name\":\"n" + std::to_string(i) + "\"}\r\n";
    expected += "ok \"Hello, n" + std::to_string(i) + "! Welcome to Halbor Studio.\"\n";
  }
  calls += "nope {}";
  expected += "err \"Command nope not found\"\n";
  for (const Input from : {Input::File, Input::Pipe}) {
    InvokeRun run = invoke({"-"}, calls, from);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out == expected) << (from == Input::Pipe) << " " << run.out.substr(0, 300);
  }
}

// A search's answer comes in pieces; the tool prints them as the one text of the answer.
TEST(HalborInvokeTest, ASearchAnswerIsPrintedWhole) {
  halbor::testing::TempDir project;
  project.write("a.dart", "x\n  hit one\nhit \"two\" hit\n");
  project.write("b.dart", "none\n");
  const std::string payload = "{\"projectPath\":" + json_string(project.str()) +
                              ",\"query\":\"hit\",\"caseSensitive\":true,\"wholeWord\":false,"
                              "\"regex\":false,\"filesToInclude\":\"\",\"filesToExclude\":\"\"}";
  const std::string file =
      halbor::platform::path_string(halbor::testing::verbatim(project.path() / "a.dart"));
  const std::string record = "{\"file_path\":" + json_string(file) + ",\"relative_path\":" +
                             json_string(halbor::testing::relative_form("a.dart")) +
                             ",\"line_number\":";
  const std::string expected = "[" + record + "2,\"line_text\":\"hit one\",\"match_count\":1}," +
                               record +
                               "3,\"line_text\":\"hit \\\"two\\\" hit\",\"match_count\":2}]";

  InvokeRun one = invoke({"search_project", payload});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, expected + "\n");

  InvokeRun lines =
      invoke({"-"}, "search_project " + payload + "\nsearch_project " + payload + "\n");
  EXPECT_EQ(lines.status, 0);
  EXPECT_EQ(lines.out, "ok " + expected + "\nok " + expected + "\n");
}

// A file's text leaves the tool escaped a block at a time and comes back through a call's
// argument unescaped: both ways, every byte is what the JSON writer and reader make of it,
// for texts larger than a block and for the contents that need escapes.
TEST(HalborInvokeTest, AFileReadAndWrittenKeepsEveryByte) {
  halbor::testing::TempDir project;
  project.write("pubspec.yaml", "name: shop_app\nenvironment:\n  sdk: ^3.5.3\n");
  std::string log;
  while (log.size() < (std::size_t{1} << 20)) {
    log += "I/flutter (13296): frame rendered in 16 ms\n\tat \"main.dart\" C:\\src\\app\r\n";
    log += "E/flutter: \x1b[31m\xE2\x9C\x97 failed\x1b[0m caf\xC3\xA9 \xF0\x9F\x94\xA5\x01\x1f\n";
  }
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty.txt", ""},
      {"lib/main.dart",
       "import 'package:flutter/material.dart';\n\nvoid main() => runApp(const Text(\"caf\xC3\xA9 "
       "\\\\ \\\"\"));\n"},
      {"controls.txt", std::string("\0\x01\b\f\n\r\t\x1f\x7f/", 11)},
      // Longer than a block of the answer, with an escape every few dozen bytes.
      {"build.log", log},
      // One run without escapes longer than a block.
      {"long_line.txt", std::string(600000, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    project.write(c.name, c.text);
    const std::string read_args = halbor::core::to_json_text(
        halbor::core::Json{{"projectPath", project.str()}, {"filePath", c.name}});
    const std::string answer = halbor::core::to_json_text(halbor::core::Json(c.text));

    InvokeRun one = invoke({"read_project_file", read_args});
    EXPECT_EQ(one.status, 0) << c.name;
    EXPECT_TRUE(one.out == answer + "\n") << c.name;

    const std::string copy = std::string(c.name) + ".copy";
    const std::string write_args = halbor::core::to_json_text(halbor::core::Json{
        {"projectPath", project.str()}, {"filePath", copy}, {"content", c.text}});
    for (const Input from : {Input::File, Input::Pipe}) {
      std::filesystem::remove(project.path() / copy);
      InvokeRun lines = invoke({"-"},
                               "read_project_file " + read_args + "\nwrite_project_file " +
                                   write_args + "\nread_project_file " + read_args + "\n",
                               from);
      EXPECT_EQ(lines.status, 0) << c.name;
      EXPECT_TRUE(lines.out == "ok " + answer + "\nok null\nok " + answer + "\n") << c.name;
      EXPECT_TRUE(project.read(copy) == c.text) << c.name << " piped " << (from == Input::Pipe);
    }
  }

  // A file that is not UTF-8 is refused as before.
  project.write("latin1.txt", "caf\xE9\n");
  InvokeRun latin1 = invoke(
      {"read_project_file", halbor::core::to_json_text(halbor::core::Json{
                                {"projectPath", project.str()}, {"filePath", "latin1.txt"}})});
  EXPECT_EQ(latin1.status, 1);
  EXPECT_EQ(latin1.out, "\"Failed to read file: stream did not contain valid UTF-8\"\n");
}

// The number a file holds once it is there (the first line); -1 when it never came.
long number_in(const std::filesystem::path& file) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    std::ifstream in(file);
    long number = -1;
    if (in >> number && number > 0) return number;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

bool ends_soon(long pid) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (halbor::testing::process_alive(pid)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A halbor-invoke reading calls from its input, told to open a terminal in `work` that is
// given `typed` and to run `project` on `device`; none when it cannot be started or told.
std::optional<halbor::platform::Child> invoke_with_terminal_and_run(
    const halbor::testing::TempDir& work, const std::filesystem::path& project,
    const std::string& typed, const std::string& device) {
  halbor::platform::SpawnOptions options;
  options.program = halbor::testing::invoke_path();
  options.args = {"-"};
  options.stdin_mode = halbor::platform::StdioMode::Pipe;
  options.stdout_mode = halbor::platform::StdioMode::Null;
  options.stderr_mode = halbor::platform::StdioMode::Null;
  auto invoke = halbor::platform::Child::spawn(options);
  if (!invoke) return std::nullopt;
  const std::string calls =
      "start_terminal " +
      halbor::core::to_json_text(halbor::core::Json{
          {"terminalId", "t1"}, {"cwd", work.str()}, {"rows", 24}, {"cols", 80}}) +
      "\nwrite_terminal " +
      halbor::core::to_json_text(halbor::core::Json{{"terminalId", "t1"}, {"data", typed}}) +
      "\nrun_flutter_project " +
      halbor::core::to_json_text(
          halbor::core::Json{{"projectPath", project.string()}, {"deviceId", device}}) +
      "\n";
  if (!halbor::platform::write_all(invoke->stdin_pipe(), calls)) return std::nullopt;
  return std::move(*invoke);
}

// However the process ends, the Flutter tool and the terminal's shell end with it; what the
// user detached from the terminal on purpose lives on.
TEST(HalborInvokeTest, WhatItStartedEndsWithItWhateverEndsIt) {
#ifdef _WIN32
  // Windows ends a process one way, and has nothing to detach from a console with.
  using halbor::testing::ScopedEnv;
  halbor::testing::ScopedPath path({halbor::testing::fake_tools_dir()});
  ScopedEnv flutter_root("FLUTTER_ROOT", std::nullopt);
  ScopedEnv hangs("HALBOR_FAKE_RUN_IGNORE_QUIT", "1");
  halbor::testing::TempDir work;
  const auto project = work.mkdir("app");
  ScopedEnv record("HALBOR_FAKE_RUN_RECORD", (work.path() / "run").string());

  // The stand-in's helper writes the id of the interpreter that runs it: the terminal's shell.
  const std::string typed =
      "\"" + std::string(std::getenv("HALBOR_FAKE_FLUTTER")) + "\" parent shell\r";
  auto invoke = invoke_with_terminal_and_run(work, project, typed, "windows");
  ASSERT_TRUE(invoke);
  const long shell_pid = number_in(work.path() / "shell");
  const long tool = number_in(work.path() / "run");
  ASSERT_GT(shell_pid, 0);
  ASSERT_GT(tool, 0);

  halbor::testing::kill_process(invoke->pid());
  ASSERT_TRUE(invoke->wait());
  EXPECT_TRUE(ends_soon(tool)) << "the Flutter tool";
  EXPECT_TRUE(ends_soon(shell_pid)) << "the terminal's shell";
  for (long pid : {tool, shell_pid}) halbor::testing::kill_process(pid);
#else
  using halbor::testing::ScopedEnv;
  halbor::testing::ScopedPath path({halbor::testing::fake_tools_dir()});
  ScopedEnv flutter_root("FLUTTER_ROOT", std::nullopt);
  ScopedEnv shell("SHELL", "/bin/sh");
  ScopedEnv hangs("HALBOR_FAKE_RUN_IGNORE_QUIT", "1");
  // SIGQUIT and SIGSEGV would leave a core file behind.
  rlimit core_limit{};
  ::getrlimit(RLIMIT_CORE, &core_limit);
  const rlimit previous_core_limit = core_limit;
  core_limit.rlim_cur = 0;
  ::setrlimit(RLIMIT_CORE, &core_limit);
  for (int signal : {SIGKILL, SIGQUIT, SIGUSR1, SIGSEGV}) {
    SCOPED_TRACE(strsignal(signal));
    halbor::testing::TempDir work;
    const auto project = work.mkdir("app");
    ScopedEnv record("HALBOR_FAKE_RUN_RECORD", (work.path() / "run").string());

    const std::string typed =
        "echo $$ > shell; "
        "setsid sh -c 'echo $$ > detached; exec sleep 1000' </dev/null >/dev/null 2>&1 & "
        "nohup sh -c 'echo $$ > nohup; exec sleep 1001' </dev/null >/dev/null 2>&1 &\r";
    auto invoke = invoke_with_terminal_and_run(work, project, typed, "linux");
    ASSERT_TRUE(invoke);

    const long shell_pid = number_in(work.path() / "shell");
    const long detached = number_in(work.path() / "detached");
    const long nohup = number_in(work.path() / "nohup");
    const long tool = number_in(work.path() / "run");
    ASSERT_GT(shell_pid, 0);
    ASSERT_GT(detached, 0);
    ASSERT_GT(nohup, 0);
    ASSERT_GT(tool, 0);

    ASSERT_EQ(::kill(invoke->pid(), signal), 0);
    ASSERT_TRUE(invoke->wait());
    EXPECT_TRUE(ends_soon(tool)) << "the Flutter tool";
    EXPECT_TRUE(ends_soon(shell_pid)) << "the terminal's shell";
    EXPECT_TRUE(halbor::testing::process_alive(detached)) << "setsid";
    EXPECT_TRUE(halbor::testing::process_alive(nohup)) << "nohup";
    for (long pid : {detached, nohup, tool, shell_pid}) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  ::setrlimit(RLIMIT_CORE, &previous_core_limit);
#endif
}

}  // namespace
