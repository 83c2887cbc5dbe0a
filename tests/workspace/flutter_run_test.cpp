/*
 * Tests the run_flutter_project, flutter_hot_reload, flutter_hot_restart and stop_flutter_project
 * commands end to end, against a fake flutter tool that is the only thing on PATH. The fake tool
 * writes a record of its pid, working folder and arguments when it starts. record() waits for that
 * record and then deletes it, so each later start is seen on its own. A run's lines reach the test
 * as "flutter-output" events, and an end the run reaches by itself arrives as "flutter-exit" with
 * a code and a success flag. The cases cover the order of checks, a single registered run, exit
 * status, stopping the tool and everything it started, and per-stream handling of invalid UTF-8,
 * repeated lines and floods.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "platform/process.h"
#include "support/fake_tools.h"
#include "support/system_forms.h"
#include "support/system_gaps.h"
#include "support/system_processes.h"
#include "support/temp_project.h"
#include "workspace/flutter_process_state.h"

namespace halbor::workspace {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::ScopedEnv;
using testing::ScopedPath;
using testing::TempDir;
namespace fs = std::filesystem;

// Polls every 10 ms until done() holds, and returns false once the timeout (20 s by default) has
// passed. Callers decide whether that is a failure.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

using testing::leaves_a_trace;
using testing::live_group_members;
using testing::live_processes_in;

// getline removes the LF, and the check below removes a CR left before it.
std::vector<std::string> lines_of_file(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The Windows stand-in's batch file ends its lines with CRLF.
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// What the fake tool wrote about itself: its pid, its folder and its arguments.
struct Record {
  // The defaults of -1 and empty strings are what a record with other than three lines produces.
  long pid = -1;
  std::string folder;
  std::string args;
};

// The desktop the fake tool runs on: Linux here, Windows there.
const std::string kDesktop = testing::per_system("linux", "windows");

// The start-up lines of the fake tool on the desktop, as the page receives them.
const std::vector<std::string> kDesktopStartup = {
    testing::per_system("Launching lib/main.dart on Linux in debug mode...",
                        "Launching lib\\main.dart on Windows in debug mode..."),
    testing::per_system(
        "Building Linux application...                                      9.8s",
        "Building Windows application...                                      9.8s"),
    testing::per_system("✓ Built build/linux/x64/debug/bundle/fixture_app",
                        "✓ Built build\\windows\\x64\\runner\\Debug\\fixture_app.exe"),
    testing::per_system("Syncing files to device Linux...                                  64ms",
                        "Syncing files to device Windows...                                  64ms"),
    "",
    "Flutter run key commands.",
    "r Hot reload. 🔥🔥🔥",
    "R Hot restart.",
    "h List all available interactive commands.",
    "d Detach (terminate \"flutter run\" but leave application running).",
    "c Clear the screen",
    "q Quit (terminate the application on the device).",
    "",
    testing::per_system(
        "A Dart VM Service on Linux is available at: http://127.0.0.1:38231/dGhpcyBpcyBmYWtl=/",
        "A Dart VM Service on Windows is available at: http://127.0.0.1:38231/dGhpcyBpcyBmYWtl=/"),
    testing::per_system("The Flutter DevTools debugger and profiler on Linux is available at: "
                        "http://127.0.0.1:9101?uri=http://127.0.0.1:38231/dGhpcyBpcyBmYWtl=/",
                        "The Flutter DevTools debugger and profiler on Windows is available at: "
                        "http://127.0.0.1:9101?uri=http://127.0.0.1:38231/dGhpcyBpcyBmYWtl=/"),
};

class FlutterRunTest : public ::testing::Test {
 protected:
  // Deleting the file after reading it means the next call waits for the next start. Without that,
  // it would reread this one.
  Record record() {
    EXPECT_TRUE(wait_until([&] { return fs::exists(record_file_); })) << "the tool never started";
    auto lines = lines_of_file(record_file_);
    fs::remove(record_file_);
    // A malformed record gives the defaults instead of throwing from stol.
    if (lines.size() != 3) return {};
    return Record{std::stol(lines[0]), lines[1], lines[2]};
  }

  std::vector<std::string> output() {
    std::vector<std::string> lines;
    for (const auto& event : d_.events().events()) {
      if (event.name == "flutter-output") lines.push_back(event.payload.get<std::string>());
    }
    return lines;
  }

  bool saw(const std::string& line) { return saw(line, d_); }
  // The static overload lets a test wait on the events of a Dispatcher other than d_.
  static bool saw(const std::string& line, Dispatcher& dispatcher) {
    return dispatcher.events().wait_for([&](const testing::RecordingEvents::Event& event) {
      return event.name == "flutter-output" && event.payload == line;
    });
  }

  bool saw_exit() {
    return d_.events().wait_for(
        [](const testing::RecordingEvents::Event& event) { return event.name == "flutter-exit"; });
  }

  int exits() {
    int count = 0;
    // The bool adds as 0 or 1.
    for (const auto& event : d_.events().events()) count += event.name == "flutter-exit";
    return count;
  }

  // Builds run arguments for the given device, or for the desktop by default.
  Json run(const std::string& device = kDesktop) {
    return Json{{"projectPath", project_.str()}, {"deviceId", device}};
  }

  TempDir project_;
  TempDir scratch_;
  fs::path record_file_ = scratch_.path() / "record";
  ScopedEnv flutter_root_{"FLUTTER_ROOT", std::nullopt};
  ScopedPath path_{{testing::fake_tools_dir()}};
  // The record path is built from scratch_, which is declared above, so it exists before this
  // variable is set.
  ScopedEnv record_{"HALBOR_FAKE_RUN_RECORD", record_file_.string()};
  Dispatcher d_;
};

TEST_F(FlutterRunTest, StreamsTheRunAnswersKeysAndQuitsOnQ) {
  // Started from a link, where the system makes one, the run's folder is the canonical one.
  fs::path start = project_.path();
  if (!testing::symlink_gap()) {
    start = scratch_.path() / "link";
    fs::create_symlink(project_.path(), start);
  }
  EXPECT_EQ(d_.ok("run_flutter_project", {{"projectPath", start.string()}, {"deviceId", kDesktop}}),
            "Flutter project started");
  const Record tool = record();
  EXPECT_EQ(tool.folder, project_.str());
  // The tool gets three arguments: run, -d and the device id.
  EXPECT_EQ(tool.args, "[run][-d][" + kDesktop + "]");
  // Waiting for the last start-up line before sending keys keeps the reload output after the whole
  // start-up in the expected list.
  ASSERT_TRUE(saw(kDesktopStartup.back()));

  EXPECT_EQ(d_.ok("flutter_hot_reload", Json::object()), "Hot reload triggered");
  ASSERT_TRUE(saw(
      "Reloaded 1 of 701 libraries in 312ms (compile: 41 ms, reload: 120 ms, reassemble: 98 ms)."));
  EXPECT_EQ(d_.ok("flutter_hot_restart", Json::object()), "Hot restart triggered");
  ASSERT_TRUE(saw("Restarted application in 1,204ms."));

  EXPECT_EQ(d_.ok("stop_flutter_project", Json::object()), "Flutter project stopped");
  // Reaped by the stop: no zombie is left.
  EXPECT_FALSE(leaves_a_trace(tool.pid));
  ASSERT_TRUE(saw("Application finished."));

  std::vector<std::string> expected = kDesktopStartup;
  expected.insert(expected.end(),
                  {"Performing hot reload...                                               ",
                   "Reloaded 1 of 701 libraries in 312ms (compile: 41 ms, reload: 120 ms, "
                   "reassemble: 98 ms).",
                   "Performing hot restart...                                       ",
                   "Restarted application in 1,204ms.", "Application finished."});
  // The whole sequence is compared exactly. This covers the start-up, the echo of each key's
  // command, the key's result, and the final line.
  EXPECT_EQ(output(), expected);

  // The stop removed the run, so a second stop finds nothing.
  EXPECT_EQ(d_.err("stop_flutter_project", Json::object()),
            "No Flutter project is currently running");
}

TEST_F(FlutterRunTest, DeviceIdReachesTheToolAsOneUnchangedArgument) {
  // An empty id and one full of shell syntax must each arrive as one argument, exactly as given.
  const std::pair<std::string, std::string> cases[] = {
      {"", "[run][-d][]"},
      {" emulator 5554; $(touch x) ", "[run][-d][ emulator 5554; $(touch x) ]"},
  };
  int ended = 0;
  for (const auto& [device, args] : cases) {
    EXPECT_EQ(d_.ok("run_flutter_project", run(device)), "Flutter project started");
    EXPECT_EQ(record().args, args);
    EXPECT_TRUE(saw("No supported devices found with name or id matching '" + device + "'."));
    // The tool refuses the device and ends by itself.
    EXPECT_TRUE(wait_until([&] { return exits() == ended + 1; }));
    ++ended;
  }
  // No file x was created, so the text was never run by a shell.
  EXPECT_FALSE(fs::exists(project_.path() / "x"));
}

TEST_F(FlutterRunTest, ChecksTheStateThenTheFolderThenTheSdk) {
  const Json bad_folder = {{"projectPath", (project_.path() / "missing").string()},
                           {"deviceId", kDesktop}};
  // The folder is checked before the SDK: with no tools on PATH, a bad folder still gives the
  // folder error.
  EXPECT_EQ(d_.err("run_flutter_project", bad_folder), "Project path is not a directory.");
  {
    ScopedPath no_tools({});
    EXPECT_EQ(d_.err("run_flutter_project", bad_folder), "Project path is not a directory.");
    EXPECT_EQ(d_.err("run_flutter_project", run()),
              "Flutter SDK not found. Add Flutter to PATH, set FLUTTER_ROOT, or configure the "
              "project Flutter SDK.");
  }
  // With no run registered, every command that needs one reports that none is running.
  for (const char* command :
       {"stop_flutter_project", "flutter_hot_reload", "flutter_hot_restart"}) {
    EXPECT_EQ(d_.err(command, Json::object()), "No Flutter project is currently running")
        << command;
  }

  EXPECT_EQ(d_.ok("run_flutter_project", run()), "Flutter project started");
  const Record first = record();
  // Once a run is registered, the state is checked first, so even a bad folder gets "already
  // running".
  EXPECT_EQ(d_.err("run_flutter_project", bad_folder), "Flutter project is already running");
  EXPECT_EQ(d_.err("run_flutter_project", run()), "Flutter project is already running");
  // The refused calls started nothing.
  EXPECT_FALSE(fs::exists(record_file_));
  // The first run is still alive after the refused calls.
  EXPECT_TRUE(leaves_a_trace(first.pid));
  EXPECT_EQ(d_.ok("stop_flutter_project", Json::object()), "Flutter project stopped");
}

TEST_F(FlutterRunTest, OfTwoOverlappingStartsOnlyOneIsRegistered) {
  // Commands never overlap on the event loop; the second look at the state holds even so,
  // and the tool it refuses is not left running.
  core::Answer answers[2];
  // Two threads call at once. Exactly one start must succeed, and the loser must leave no process
  // behind.
  std::thread first([&] { answers[0] = d_.call("run_flutter_project", run()); });
  std::thread second([&] { answers[1] = d_.call("run_flutter_project", run()); });
  first.join();
  second.join();
  std::multiset<std::string> texts;
  for (const auto& answer : answers) texts.insert(Json::parse(answer.json_text).get<std::string>());
  EXPECT_EQ(texts, (std::multiset<std::string>{"Flutter project is already running",
                                               "Flutter project started"}));
  EXPECT_EQ(d_.ok("stop_flutter_project", Json::object()), "Flutter project stopped");
  // Once everything has ended, no process is left with the project as its working folder.
  EXPECT_TRUE(wait_until([&] { return live_processes_in(project_.path()) == 0; }));
}

TEST_F(FlutterRunTest, ALauncherThatCannotStartIsReported) {
  TempDir sdk;
  testing::write_unexecutable_tool(sdk, "bin/flutter");
  ScopedEnv root("FLUTTER_ROOT", sdk.str());
  EXPECT_EQ(
      d_.err("run_flutter_project", run()),
      "Failed to start Flutter: " + testing::error_text("Permission denied (os error 13)", 2));
  // A failed launch registers nothing, so stop finds no run.
  EXPECT_EQ(d_.err("stop_flutter_project", Json::object()),
            "No Flutter project is currently running");
}

TEST_F(FlutterRunTest, ADeviceIdThatNoArgumentCanCarryIsRefused) {
  EXPECT_EQ(
      d_.err("run_flutter_project", run(std::string("linux\0 --release", 16))),
      "Failed to start Flutter: " + testing::error_text("Invalid argument (os error 22)", 87));
  // The refusal happens before the tool starts, so no record is written.
  EXPECT_FALSE(fs::exists(record_file_));
}

TEST_F(FlutterRunTest, AnUnusableStateIsReportedByEveryCommand) {
  // Poisoning the child slot makes every command fail to read the state, and nothing is started.
  d_.states().get<workspace::FlutterProcessState>().child->poison_for_testing();
  EXPECT_EQ(d_.err("run_flutter_project", run()), "Failed to access Flutter process state");
  for (const char* command :
       {"stop_flutter_project", "flutter_hot_reload", "flutter_hot_restart"}) {
    EXPECT_EQ(d_.err(command, Json::object()), "Failed to access Flutter process state") << command;
  }
  EXPECT_FALSE(fs::exists(record_file_));
}

TEST_F(FlutterRunTest, ARunThatFailsByItselfIsReportedAfterItsLastLineAndMakesWayForTheNext) {
  ScopedEnv failing("HALBOR_FAKE_RUN", "gradle-error");
  EXPECT_EQ(d_.ok("run_flutter_project", run("emulator-5554")), "Flutter project started");
  const Record tool = record();
  ASSERT_TRUE(saw_exit());
  // Reaped by the report: no zombie is left.
  EXPECT_FALSE(leaves_a_trace(tool.pid));

  const auto events = d_.events().events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "flutter-exit");
  // The last event is the exit, code 1 and not a success, and it comes after every output line.
  EXPECT_EQ(events.back().payload, (Json{{"code", 1}, {"success", false}}));
  EXPECT_EQ(exits(), 1);
  const std::vector<std::string> lines = output();
  const std::string launching =
      testing::per_system("Launching lib/main.dart on sdk gphone64 x86 64 in debug mode...",
                          "Launching lib\\main.dart on sdk gphone64 x86 64 in debug mode...");
  for (const char* line :
       {launching.c_str(), "FAILURE: Build failed with an exception.",
        "* What went wrong:", "BUILD FAILED in 14s",
        "Running Gradle task 'assembleDebug'...                             14.9s",
        "Error: Gradle task assembleDebug failed with exit code 1"}) {
    // These lines are only looked up, so their order and anything between them are not checked.
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }

  // The ended run no longer blocks a new one, and the new one is reported in its turn.
  EXPECT_EQ(d_.ok("run_flutter_project", run("emulator-5554")), "Flutter project started");
  // The second gradle-error run also ends by itself, which brings the exit count to two.
  ASSERT_TRUE(wait_until([&] { return exits() == 2; }));
  // The ended child stays registered until a stop removes it.
  EXPECT_EQ(d_.ok("stop_flutter_project", Json::object()), "Flutter project stopped");
  EXPECT_EQ(d_.err("stop_flutter_project", Json::object()),
            "No Flutter project is currently running");
}

TEST_F(FlutterRunTest, TheEndOfARunCarriesItsExitStatus) {
  struct Case {
    const char* name;
    const char* behaviour;  // HALBOR_FAKE_RUN
    std::string device;
    bool killed;  // ended from outside: by SIGKILL, on Windows by TerminateProcess (status 1)
    Json payload;
  };
  // Each case uses its own Dispatcher, so events().back() belongs to that case alone.
  const Case cases[] = {
      {"the app was closed", "app-closed", kDesktop, false, {{"code", 0}, {"success", true}}},
      {"no such device", "", "pixel-9", false, {{"code", 1}, {"success", false}}},
      {"killed", "", kDesktop, true,
       Json::parse(testing::per_system(R"({"code":null,"success":false})",
                                       R"({"code":1,"success":false})"))},
  };
  for (const Case& c : cases) {
    Dispatcher dispatcher;
    ScopedEnv behaviour("HALBOR_FAKE_RUN", c.behaviour);
    EXPECT_EQ(dispatcher.ok("run_flutter_project", run(c.device)), "Flutter project started")
        << c.name;
    const Record tool = record();
    if (c.killed) {
      // The kill is sent only after start-up, so the run is cut off mid-run rather than ending by
      // itself.
      ASSERT_TRUE(saw(kDesktopStartup.back(), dispatcher)) << c.name;
      testing::kill_process(tool.pid);
    }
    ASSERT_TRUE(dispatcher.events().wait_for([](const auto& event) {
      return event.name == "flutter-exit";
    })) << c.name;
    const auto events = dispatcher.events().events();
    EXPECT_EQ(events.back().name, "flutter-exit") << c.name;
    EXPECT_EQ(events.back().payload, c.payload) << c.name;
  }
}

TEST_F(FlutterRunTest, AStoppedRunIsNotReportedAsEnded) {
  EXPECT_EQ(d_.ok("run_flutter_project", run()), "Flutter project started");
  ASSERT_TRUE(saw(kDesktopStartup.back()));
  EXPECT_EQ(d_.ok("stop_flutter_project", Json::object()), "Flutter project stopped");
  ASSERT_TRUE(saw("Application finished."));
  // Longer than the watcher takes to notice an end.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(exits(), 0);
}

TEST_F(FlutterRunTest, StopKillsAToolThatIgnoresQuitWithEverythingItStarted) {
  const fs::path helper_file = scratch_.path() / "helper";
  ScopedEnv stubborn("HALBOR_FAKE_RUN_IGNORE_QUIT", "1");
  ScopedEnv helper("HALBOR_FAKE_RUN_HELPER", helper_file.string());
  EXPECT_EQ(d_.ok("run_flutter_project", run()), "Flutter project started");
  const Record tool = record();
  ASSERT_TRUE(saw(kDesktopStartup.back()));
  // The fake tool's helper writes its own pid on the first line of helper_file.
  const long helper_pid = std::stol(lines_of_file(helper_file).at(0));
  ASSERT_TRUE(leaves_a_trace(helper_pid));

  EXPECT_EQ(d_.ok("stop_flutter_project", Json::object()), "Flutter project stopped");
  EXPECT_FALSE(leaves_a_trace(tool.pid));
  // Every member of the tool's process group is gone, which includes the helper.
  EXPECT_TRUE(wait_until([&] { return live_group_members(tool.pid) == 0; }));
  EXPECT_FALSE(leaves_a_trace(helper_pid));
  // It was killed, so it never said goodbye.
  const auto lines = output();
  // The tool ignored the quit and was killed, so its farewell line never came.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Application finished."), lines.end());
}

TEST_F(FlutterRunTest, StopAfterQuitEndsWhatTheToolLeftBehind) {
  const fs::path helper_file = scratch_.path() / "helper";
  ScopedEnv helper("HALBOR_FAKE_RUN_HELPER", helper_file.string());
  EXPECT_EQ(d_.ok("run_flutter_project", run()), "Flutter project started");
  const Record tool = record();
  ASSERT_TRUE(saw(kDesktopStartup.back()));
  const long helper_pid = std::stol(lines_of_file(helper_file).at(0));

  EXPECT_EQ(d_.ok("stop_flutter_project", Json::object()), "Flutter project stopped");
  EXPECT_FALSE(leaves_a_trace(tool.pid));
  // Here the tool quit by itself, yet the helper it started must still be ended by the stop.
  EXPECT_TRUE(wait_until([&] { return live_group_members(tool.pid) == 0; }));
  EXPECT_FALSE(leaves_a_trace(helper_pid));
  // The helper held the output pipes; with it gone, the last line comes through.
  EXPECT_TRUE(saw("Application finished."));
}

TEST_F(FlutterRunTest, ALineThatIsNotUtf8EndsOnlyItsStream) {
  const std::pair<const char*, const char*> cases[] = {{"stdout", "stderr"}, {"stderr", "stdout"}};
  // Each round puts the invalid line on one stream. The other stream must keep flowing, and only
  // the bad stream stops.
  for (const auto& [bad, good] : cases) {
    ScopedEnv invalid("HALBOR_FAKE_RUN_INVALID_UTF8", bad);
    const auto before = output().size();
    EXPECT_EQ(d_.ok("run_flutter_project", run()), "Flutter project started");
    (void)record();
    EXPECT_TRUE(saw(std::string("I/flutter (4242): ") + good + " goes on")) << bad;
    EXPECT_EQ(d_.ok("stop_flutter_project", Json::object()), "Flutter project stopped");
    const auto all = output();
    // before skips the lines of earlier rounds, so only this round's lines are searched.
    const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before),
                                         all.end());
    // Neither the bad stream's line after the invalid one nor its later "goes on" line may arrive.
    const std::string never[] = {"I/flutter (4242): after the bad line",
                                 std::string("I/flutter (4242): ") + bad + " goes on"};
    for (const std::string& line : never) {
      EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << bad << ": " << line;
    }
  }
}

TEST_F(FlutterRunTest, RepeatedLinesReachThePageOnce) {
  ScopedEnv repeat("HALBOR_FAKE_RUN_REPEAT", "1");
  EXPECT_EQ(d_.ok("run_flutter_project", run()), "Flutter project started");
  ASSERT_TRUE(saw(kDesktopStartup.back()));
  // The start-up list itself has two empty lines that are not next to each other, so both are
  // kept. Only back-to-back repeats are dropped.
  EXPECT_EQ(output(), kDesktopStartup);
  EXPECT_EQ(d_.ok("stop_flutter_project", Json::object()), "Flutter project stopped");
}

TEST_F(FlutterRunTest, AFloodOfOutputArrivesWholeOnBothStreams) {
  constexpr int kLines = 20000;
  // Each stream carries 20,000 prefixed lines, counted separately below.
  ScopedEnv flood("HALBOR_FAKE_RUN_FLOOD", std::to_string(kLines));
  EXPECT_EQ(d_.ok("run_flutter_project", run()), "Flutter project started");
  auto count = [&](std::string_view prefix) {
    int n = 0;
    for (const auto& line : output()) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  };
  EXPECT_TRUE(wait_until([&] {
    return count("I/flutter (4242): frame ") == kLines &&
           count("W/Choreographer(4242): skipped frames ") == kLines;
  }));
  // A hot reload still works after the flood, so the key path to the tool survived it.
  EXPECT_EQ(d_.ok("flutter_hot_reload", Json::object()), "Hot reload triggered");
  EXPECT_TRUE(saw("Performing hot reload...                                               "));
  EXPECT_EQ(d_.ok("stop_flutter_project", Json::object()), "Flutter project stopped");
}

}  // namespace
}  // namespace halbor::workspace
