/*
 * Tests forward_flutter_output, which reads a byte stream to its end on the calling thread and
 * emits each line as a "flutter-output" event. It drops a line only when it equals the last line
 * emitted, which is kept in a shared LastOutputLine. Forwarded pairs a recording event sink with
 * one such LastOutputLine. Two forward calls on the same Forwarded model the stdout and stderr of
 * one run. A fresh Forwarded models a new run.
 */
#include "workspace/flutter_run_output.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/system_processes.h"

namespace halbor::workspace {
namespace {

using testing::RecordingEvents;
using testing::stream_of;

// Every event must be named flutter-output, and its payload must be a string.
std::vector<std::string> payloads(const RecordingEvents& events) {
  std::vector<std::string> lines;
  for (const auto& event : events.events()) {
    EXPECT_EQ(event.name, "flutter-output");
    lines.push_back(event.payload.get<std::string>());
  }
  return lines;
}

struct Forwarded {
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  std::shared_ptr<LastOutputLine> last = std::make_shared<LastOutputLine>();

  // Runs the thread body to the end of the stream, on this thread.
  void forward(std::string_view bytes) {
    forward_flutter_output(core::AppHandle{events, nullptr}, last, stream_of(bytes));
  }
  // Lines come from the shared events, so they include lines forwarded by any run that shares
  // them.
  std::vector<std::string> lines() const { return payloads(*events); }
};

TEST(ForwardFlutterOutputTest, SplitsLinesAndDropsARepeatOfTheLastOne) {
  // At 20,000 bytes, this line needs several 8192-byte reads before its LF arrives.
  const std::string long_line(20000, 'x');
  // A line whose four-byte character straddles the 8192-byte reads.
  const std::string straddling = std::string(8190, 'y') + "\xF0\x9F\x94\xA5 done";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
  } const cases[] = {
      {"repeats are dropped, not later returns", "a\na\nb\na\n", {"a", "b", "a"}},
      {"two empty lines are one", "\n\nx\n", {"", "x"}},
      {"CRLF line ends",
       "Launching lib/main.dart...\r\nSyncing files...\r\n",
       {"Launching lib/main.dart...", "Syncing files..."}},
      {"only one CR goes with the LF", "a\r\r\n", {"a\r"}},
      {"a last line without a line end", "first\nlast", {"first", "last"}},
      {"an unterminated last line keeps its CR", "last\r", {"last\r"}},
      {"no output", "", {}},
      {"trailing spaces are kept",
       "Performing hot restart...                 \n",
       {"Performing hot restart...                 "}},
      {"lines longer than a read", long_line + "\nafter\n", {long_line, "after"}},
      {"a character split between reads", straddling + "\n", {straddling}},
      {"a line that is not UTF-8 ends the stream",
       "ok\nI/flutter (4242): caf\xE9\nnever\n",
       {"ok"}},
      {"an invalid last line", "ok\nbad \xFF", {"ok"}},
  };
  for (const auto& c : cases) {
    Forwarded run;
    run.forward(c.bytes);
    EXPECT_EQ(run.lines(), c.expected) << c.name;
  }
}

TEST(ForwardFlutterOutputTest, BothStreamsOfARunShareTheLastLineAndRunsDoNot) {
  Forwarded run;
  run.forward("Lost connection to device.\n");
  // The shared last line is still "Lost connection to device.", so the second stream's first line
  // is dropped.
  run.forward("Lost connection to device.\nApplication finished.\n");
  EXPECT_EQ(run.lines(),
            (std::vector<std::string>{"Lost connection to device.", "Application finished."}));

  Forwarded next_run;
  // next_run shares the events but has its own LastOutputLine, so "Application finished." is
  // emitted again and the count reaches 3.
  next_run.events = run.events;
  next_run.forward("Application finished.\n");
  EXPECT_EQ(run.lines().back(), "Application finished.");
  EXPECT_EQ(run.lines().size(), 3u);
}

TEST(ForwardFlutterOutputTest, UnusableLastLineDropsLinesButReadsToTheEnd) {
  Forwarded run;
  // With the last line unusable, no line can be compared, so none is emitted. The stream is still
  // read to its end.
  run.last->poison_for_testing();
  run.forward("a\nb\n");
  EXPECT_TRUE(run.lines().empty());
}

class FailingEvents final : public core::EventSink {
 public:
  void emit(std::string_view, const core::Json& payload) override {
    // An emit for "boom" throws. The following "two" still arrives, so the forwarder swallows emit
    // failures and keeps going.
    if (payload == "boom") throw std::runtime_error("window gone");
    delivered.push_back(payload.get<std::string>());
  }
  std::vector<std::string> delivered;
};

TEST(ForwardFlutterOutputTest, AFailedEmitDoesNotEndTheStream) {
  auto events = std::make_shared<FailingEvents>();
  forward_flutter_output(core::AppHandle{events, nullptr}, std::make_shared<LastOutputLine>(),
                         stream_of("one\nboom\ntwo\n"));
  EXPECT_EQ(events->delivered, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace halbor::workspace
