#include "host/event_hub.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"

namespace halbor::host {
namespace {

using core::Json;

// Windows as the hub sees them: which events each page listens to, the calls it was handed
// and the evaluations not yet finished. Everything runs on the test's thread, which plays the
// main thread.
class FakeWindows {
 public:
  std::map<std::string, std::set<std::string, std::less<>>> listened;
  struct Evaluation {
    std::string label;
    PageCall call;
    std::function<void()> done;
  };
  std::vector<Evaluation> evaluations;
  std::vector<std::function<void()>> posted;

  std::shared_ptr<EventHub> make_hub(EventHub::Clock clock = {}) {
    EventHub::Windows windows;
    windows.listening = [this](std::string_view event) {
      std::vector<std::string> labels;
      for (const auto& [label, events] : listened) {
        if (events.contains(event)) labels.push_back(label);
      }
      return labels;
    };
    windows.call = [this](const std::string& label, const PageCall& call,
                          std::function<void()> done) {
      std::lock_guard lock(mutex_);
      evaluations.push_back({label, call, std::move(done)});
    };
    return std::make_shared<EventHub>(
        std::move(windows),
        [this](std::function<void()> run) {
          std::lock_guard lock(mutex_);
          posted.push_back(std::move(run));
        },
        std::move(clock));
  }

  // Runs the scheduled deliveries and lets every page finish its call; gives the calls.
  std::vector<Evaluation> run_pages() {
    std::vector<Evaluation> finished;
    for (;;) {
      std::vector<std::function<void()>> runs;
      std::vector<Evaluation> ready;
      {
        std::lock_guard lock(mutex_);
        runs.swap(posted);
        ready.swap(evaluations);
      }
      if (runs.empty() && ready.empty()) return finished;
      for (auto& run : runs) run();
      for (auto& evaluation : ready) {
        evaluation.done();
        finished.push_back(std::move(evaluation));
      }
    }
  }

 private:
  std::mutex mutex_;
};

std::string decode_base64(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    value = (value << 6) | static_cast<unsigned>(kDigits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return bytes;
}

// The bytes of terminal `terminal_id` that the calls hand to the page, in order, whether as
// text or as base64.
std::string output_in(const std::vector<FakeWindows::Evaluation>& evaluations,
                      const std::string& terminal_id) {
  std::string bytes;
  for (const auto& evaluation : evaluations) {
    const std::string& body = evaluation.call.body;
    for (std::size_t at = body.find("window.__halbor.emitOutput"); at != std::string::npos;
         at = body.find("window.__halbor.emitOutput", at + 1)) {
      const bool text = body.compare(at, 30, "window.__halbor.emitOutputText") == 0;
      const std::size_t open = body.find('(', at);
      const std::string id = "\"terminal-output\",\"" + terminal_id + "\",";
      if (body.compare(open + 1, id.size(), id) != 0) continue;
      const std::size_t from = open + 1 + id.size();
      const std::string name = body.substr(from, body.find(')', from) - from);
      for (const auto& [argument, value] : evaluation.call.arguments) {
        if (argument == name) bytes += text ? value : decode_base64(value);
      }
    }
  }
  return bytes;
}

// A call's arguments as they are named.
std::map<std::string, std::string> arguments_of(const PageCall& call) {
  return {call.arguments.begin(), call.arguments.end()};
}

TEST(EventHub, WritesEachEventAsAStatementAndEachOutputAsAnArgumentForThePage) {
  EXPECT_EQ(event_script("flutter-output", Json("say \"hi\"\u2028</script>")),
            R"(window.__halbor.emit("flutter-output",JSON.parse("\"say \\\"hi\\\")"
            "\u2028"
            R"(</script>\""));)");
  EXPECT_EQ(event_script("terminal-exit", Json{{"terminal_id", "t1"}}),
            R"(window.__halbor.emit("terminal-exit",JSON.parse("{\"terminal_id\":\"t1\"}"));)");
  EXPECT_EQ(output_statement("terminal-output", "t\"1", "d0"),
            R"(window.__halbor.emitOutput("terminal-output","t\"1",d0);)");
  EXPECT_EQ(output_statement("terminal-output", "t1", "d3", true),
            R"(window.__halbor.emitOutputText("terminal-output","t1",d3);)");
  const struct {
    std::string bytes;
    std::string base64;
  } outputs[] = {
      {"", ""},
      {"h", "aA=="},
      {"hi", "aGk="},
      {"hi!", "aGkh"},
      {std::string("\0\xff\x80\x1b[0m", 7), "AP+AG1swbQ=="},
  };
  for (const auto& [bytes, base64] : outputs) {
    EXPECT_EQ(to_base64(bytes), base64) << base64;
  }
}

// Output travels as its text only when the page's engine can take it as a string and encode it
// back to the very same bytes; anything else goes as base64.
TEST(EventHub, SendsOutputAsTextOnlyWhenItIsWholeUtf8WithoutNul) {
  const struct {
    const char* name;
    std::string bytes;
    bool text;
  } cases[] = {
      {"empty", "", true},
      {"plain with escapes", "\x1b[32mok\x1b[0m\r\n", true},
      {"two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
      {"last code point", "\xf4\x8f\xbf\xbf", true},
      {"cut after its first byte", "caf\xc3", false},
      {"cut inside a four-byte one", "\xf0\x9f\x98", false},
      {"NUL", std::string("a\0b", 3), false},
      {"lone continuation", "\x80", false},
      {"overlong", "\xc0\xaf", false},
      {"overlong of three", "\xe0\x80\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"Latin-1", "caf\xe9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_text(c.bytes), c.text) << c.name;
    const OutputArgument argument = output_argument(c.bytes);
    EXPECT_EQ(argument.text, c.text) << c.name;
    EXPECT_EQ(argument.value, c.text ? c.bytes : to_base64(c.bytes)) << c.name;
  }
}

TEST(EventHub, GivesEachWindowOneCallAtATimeInOrderJoiningATerminalsOutput) {
  FakeWindows windows;
  windows.listened["main"] = {"terminal-output", "terminal-exit", "flutter-output"};
  windows.listened["second"] = {"flutter-output"};
  auto hub = windows.make_hub();

  hub->emit_terminal_output({"t1", "hi"});
  hub->emit("flutter-output", Json("Launching lib/main.dart"));
  hub->emit_terminal_output({"t1", "!"});
  ASSERT_EQ(windows.posted.size(), 1u);  // one delivery for the batch
  windows.posted.front()();
  windows.posted.clear();
  ASSERT_EQ(windows.evaluations.size(), 2u);
  EXPECT_EQ(windows.evaluations[0].label, "main");
  EXPECT_EQ(windows.evaluations[0].call.body,
            output_statement("terminal-output", "t1", "d0", true) +
                event_script("flutter-output", Json("Launching lib/main.dart")) +
                output_statement("terminal-output", "t1", "d1", true));
  EXPECT_EQ(arguments_of(windows.evaluations[0].call),
            (std::map<std::string, std::string>{{"d0", "hi"}, {"d1", "!"}}));
  EXPECT_EQ(windows.evaluations[1].label, "second");
  EXPECT_EQ(windows.evaluations[1].call.body,
            event_script("flutter-output", Json("Launching lib/main.dart")));
  EXPECT_TRUE(windows.evaluations[1].call.arguments.empty());

  // While the page runs its call, what follows an event waits, a terminal's output joined.
  auto first = std::move(windows.evaluations);
  windows.evaluations.clear();
  hub->emit("flutter-output", Json("Syncing files"));
  hub->emit_terminal_output({"t1", "ab"});
  hub->emit_terminal_output({"t1", "cd"});
  hub->emit_terminal_output({"t2", "x"});
  hub->emit("terminal-exit", Json{{"terminal_id", "t1"}});
  for (auto& run : std::exchange(windows.posted, {})) run();
  EXPECT_TRUE(windows.evaluations.empty());
  first[0].done();
  ASSERT_EQ(windows.evaluations.size(), 1u);
  EXPECT_EQ(windows.evaluations[0].call.body,
            event_script("flutter-output", Json("Syncing files")) +
                output_statement("terminal-output", "t1", "d0", true) +
                output_statement("terminal-output", "t2", "d1", true) +
                event_script("terminal-exit", Json{{"terminal_id", "t1"}}));
  EXPECT_EQ(arguments_of(windows.evaluations[0].call),
            (std::map<std::string, std::string>{{"d0", "abcd"}, {"d1", "x"}}));

  // An event emitted as JSON goes as it is, whatever its name: only a terminal's own output
  // is flow-controlled.
  windows.evaluations[0].done();
  windows.evaluations.clear();
  const Json odd{{"terminal_id", "t1"}, {"data", {300}}};
  hub->emit("terminal-output", odd);
  EXPECT_EQ(windows.run_pages().at(0).call.body, event_script("terminal-output", odd));
}

// An echo must not wait behind another terminal's flood: while the page runs a call, a
// terminal that the window is hardly behind on goes on in a call of its own, but never a
// flooding one, nor output behind an event that still waits.
TEST(EventHub, LetsAQuietTerminalPassACallInFlightButNeitherAFloodNorWhatFollowsAnEvent) {
  FakeWindows windows;
  windows.listened["main"] = {"terminal-output", "flutter-output"};
  auto hub = windows.make_hub();
  const std::string flood(5000, 'f');
  hub->emit_terminal_output({"t1", flood});
  windows.run_pages();
  for (auto& run : std::exchange(windows.posted, {})) run();

  hub->emit_terminal_output({"t1", flood});
  windows.posted.front()();
  windows.posted.clear();
  ASSERT_EQ(windows.evaluations.size(), 1u);
  auto bulk = std::move(windows.evaluations);
  windows.evaluations.clear();

  hub->emit_terminal_output({"t1", "more"});
  hub->emit_terminal_output({"t2", "x"});
  hub->emit("flutter-output", Json("Reloaded"));
  hub->emit_terminal_output({"t3", "z"});
  for (auto& run : std::exchange(windows.posted, {})) run();
  // The window is far behind on t1; t3 follows the event.
  ASSERT_EQ(windows.evaluations.size(), 1u);
  EXPECT_EQ(windows.evaluations[0].call.body,
            output_statement("terminal-output", "t2", "d0", true));
  EXPECT_EQ(output_in(windows.evaluations, "t2"), "x");
  auto quick = std::move(windows.evaluations);
  windows.evaluations.clear();

  // One quick call at a time: t2's next output waits for it.
  hub->emit_terminal_output({"t2", "y"});
  for (auto& run : std::exchange(windows.posted, {})) run();
  EXPECT_TRUE(windows.evaluations.empty());
  quick[0].done();
  EXPECT_TRUE(windows.evaluations.empty());  // behind the event now

  bulk[0].done();
  ASSERT_EQ(windows.evaluations.size(), 1u);
  EXPECT_EQ(windows.evaluations[0].call.body,
            output_statement("terminal-output", "t1", "d0", true) +
                event_script("flutter-output", Json("Reloaded")) +
                output_statement("terminal-output", "t3", "d1", true) +
                output_statement("terminal-output", "t2", "d2", true));
  EXPECT_EQ(output_in(windows.evaluations, "t1"), "more");
}

TEST(EventHub, AfterCloseDropsNewEventsAndDeliversNothingOfWhatWasQueued) {
  FakeWindows windows;
  windows.listened["main"] = {"terminal-exit"};
  auto hub = windows.make_hub();
  hub->emit("terminal-exit", Json{{"terminal_id", "t1"}});
  hub->close();
  hub->emit("terminal-exit", Json{{"terminal_id", "t2"}});
  EXPECT_TRUE(windows.run_pages().empty());

  // A delivery scheduled before the last owner let go does nothing afterwards, and neither
  // does a page that finishes its call late.
  auto late = windows.make_hub();
  late->emit("terminal-exit", Json{{"terminal_id", "t3"}});
  windows.posted.front()();
  windows.posted.clear();
  late->emit("terminal-exit", Json{{"terminal_id", "t4"}});
  late.reset();
  EXPECT_EQ(windows.run_pages().size(), 1u);
}

constexpr std::size_t kChunk = 8192;
// Past 2 MiB unacknowledged the next emit waits: 256 reads make exactly 2 MiB.
constexpr int kHeld = 257;

std::string flood_bytes(int chunks) {
  std::string all(static_cast<std::size_t>(chunks) * kChunk, '\0');
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>(i * 7 % 251);
  return all;
}

// A terminal's output thread, emitting `bytes` in reads of 8 KiB.
class Flood {
 public:
  Flood(std::shared_ptr<EventHub> hub, std::string bytes) {
    thread_ = std::thread([this, hub = std::move(hub), bytes = std::move(bytes)] {
      for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        hub->emit_terminal_output({"t1", bytes.substr(at, kChunk)});
        ++emitted;
      }
    });
  }
  ~Flood() { thread_.join(); }

  std::atomic<int> emitted = 0;

 private:
  std::thread thread_;
};

// Runs the pages, keeping their calls in `seen`, until `done` holds; false when that takes
// far too long.
template <class Condition>
bool pump(FakeWindows& windows, std::vector<FakeWindows::Evaluation>& seen, Condition done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    for (auto& evaluation : windows.run_pages()) seen.push_back(std::move(evaluation));
    std::this_thread::yield();
  }
  return true;
}

// Gives the flood time to run on if it were not held, then tells whether it stayed put.
bool stays_held(FakeWindows& windows, std::vector<FakeWindows::Evaluation>& seen,
                const Flood& flood) {
  const int before = flood.emitted;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pump(windows, seen, [] { return true; });
  for (auto& evaluation : windows.run_pages()) seen.push_back(std::move(evaluation));
  return flood.emitted == before;
}

TEST(EventHub, HoldsAFloodingTerminalWhileAWindowIsTwoMegabytesBehind) {
  FakeWindows windows;
  windows.listened["main"] = {"terminal-output"};
  windows.listened["idle"] = {"flutter-output"};  // hears no terminal, so holds none back
  auto hub = windows.make_hub();
  const std::string bytes = flood_bytes(300);
  std::vector<FakeWindows::Evaluation> seen;
  {
    Flood flood(hub, bytes);
    ASSERT_TRUE(pump(windows, seen, [&] { return flood.emitted >= kHeld; }));
    EXPECT_TRUE(stays_held(windows, seen, flood));
    EXPECT_EQ(flood.emitted, kHeld);

    // Still more than 1.5 MiB behind: the terminal stays held.
    hub->acknowledge("main", "t1", 400 * 1024);
    EXPECT_TRUE(stays_held(windows, seen, flood));
    // Below it, the terminal goes on; the page keeps up from here.
    hub->acknowledge("main", "t1", 200 * 1024);
    std::size_t acknowledged = 600 * 1024;
    std::size_t counted = 0;  // calls of `seen` whose bytes are in `delivered`
    std::size_t delivered = 0;
    ASSERT_TRUE(pump(windows, seen, [&] {
      for (; counted < seen.size(); ++counted) {
        delivered += output_in({seen[counted]}, "t1").size();
      }
      if (delivered > acknowledged) {
        hub->acknowledge("main", "t1", delivered - acknowledged);
        acknowledged = delivered;
      }
      return flood.emitted == 300;
    }));
  }
  for (auto& evaluation : windows.run_pages()) seen.push_back(std::move(evaluation));
  EXPECT_EQ(output_in(seen, "t1"), bytes);
}

// Once the page's pace is known, a terminal waits when the page is more than a short while of
// writing behind: a page that writes slowly holds it back at a smaller backlog than one that
// keeps up, and never below the least backlog.
TEST(EventHub, HoldsATerminalBackByThePaceOfItsPage) {
  constexpr std::size_t kStep = 64 * 1024;  // what the page acknowledges at a time
  const struct {
    const char* name;
    std::chrono::milliseconds per_step;
    std::size_t least_behind;
    std::size_t most_behind;
  } cases[] = {
      {"slow page", std::chrono::milliseconds(100), kTerminalBacklogLeast,
       kTerminalBacklogLeast + kChunk},
      {"fast page", std::chrono::milliseconds(2), kTerminalBacklogPause,
       kTerminalBacklogPause + kChunk},
  };
  for (const auto& c : cases) {
    FakeWindows windows;
    windows.listened["main"] = {"terminal-output"};
    std::chrono::steady_clock::time_point now{};
    auto hub = windows.make_hub([&] { return now; });
    std::vector<FakeWindows::Evaluation> seen;
    std::size_t acknowledged = 0;
    const auto behind = [&] { return output_in(seen, "t1").size() - acknowledged; };
    {
      Flood flood(hub, flood_bytes(600));
      ASSERT_TRUE(pump(windows, seen, [&] { return flood.emitted >= kHeld; })) << c.name;
      ASSERT_TRUE(stays_held(windows, seen, flood)) << c.name;
      // The page writes at its pace until the terminal goes on again.
      for (int step = 0; flood.emitted == kHeld && step < 64; ++step) {
        now += c.per_step;
        hub->acknowledge("main", "t1", kStep);
        acknowledged += kStep;
        stays_held(windows, seen, flood);
      }
      ASSERT_GT(flood.emitted, kHeld) << c.name;
      // Then the page stops writing: how far behind it is once the terminal waits again.
      for (int round = 0; round < 50 && !stays_held(windows, seen, flood); ++round) {
      }
      EXPECT_GT(behind(), c.least_behind) << c.name;
      EXPECT_LE(behind(), c.most_behind) << c.name;
      hub->close();
    }
  }
}

TEST(EventHub, LetsAHeldTerminalGoWhenItsWindowShowsANewPageOrTheHubCloses) {
  const struct {
    const char* name;
    std::function<void(EventHub&)> release;
  } cases[] = {
      {"new page", [](EventHub& hub) { hub.forget_window("main"); }},
      {"closed", [](EventHub& hub) { hub.close(); }},
  };
  for (const auto& c : cases) {
    FakeWindows windows;
    windows.listened["main"] = {"terminal-output"};
    auto hub = windows.make_hub();
    std::vector<FakeWindows::Evaluation> seen;
    Flood flood(hub, flood_bytes(400));
    ASSERT_TRUE(pump(windows, seen, [&] { return flood.emitted >= kHeld; })) << c.name;
    EXPECT_TRUE(stays_held(windows, seen, flood)) << c.name;
    windows.listened.erase("main");
    c.release(*hub);
    EXPECT_TRUE(pump(windows, seen, [&] { return flood.emitted == 400; })) << c.name;
  }
}

TEST(EventHub, NeverHoldsTheMainThreadNorOutputThatNoWindowHears) {
  FakeWindows windows;
  windows.listened["main"] = {"terminal-output"};
  auto hub = windows.make_hub();
  // The test's thread made the hub, so it is the main thread here.
  const std::string bytes = flood_bytes(200);
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    hub->emit_terminal_output({"t1", bytes.substr(at, kChunk)});
    windows.run_pages();
  }
  windows.listened["main"] = {"flutter-output"};
  hub->forget_window("main");
  std::vector<FakeWindows::Evaluation> seen;
  Flood flood(hub, bytes);
  EXPECT_TRUE(pump(windows, seen, [&] { return flood.emitted == 200; }));
  EXPECT_EQ(output_in(seen, "t1"), "");
}

TEST(EventHub, LetsATerminalGoWhenItsWindowStopsAcknowledging) {
  FakeWindows windows;
  windows.listened["main"] = {"terminal-output"};
  auto hub = windows.make_hub();
  const std::string bytes = flood_bytes(300);
  std::vector<FakeWindows::Evaluation> seen;
  {
    // The page runs every call but never acknowledges: the flood is held for a while, then
    // goes on to the end with every byte delivered.
    Flood flood(hub, bytes);
    ASSERT_TRUE(pump(windows, seen, [&] { return flood.emitted >= kHeld; }));
    EXPECT_TRUE(stays_held(windows, seen, flood));
    EXPECT_TRUE(pump(windows, seen, [&] { return flood.emitted == 300; }));
  }
  for (auto& evaluation : windows.run_pages()) seen.push_back(std::move(evaluation));
  EXPECT_EQ(output_in(seen, "t1"), bytes);
}

TEST(EventHub, OutputWrittenOffAndAcknowledgedLateDoesNotCountAgainstNewerOutput) {
  FakeWindows windows;
  windows.listened["main"] = {"terminal-output"};
  auto hub = windows.make_hub();
  std::vector<FakeWindows::Evaluation> seen;
  {
    Flood flood(hub, flood_bytes(800));
    // Held, then let go when the page stays silent, then held again by the newer output.
    EXPECT_TRUE(pump(windows, seen, [&] { return flood.emitted > kHeld; }));
    EXPECT_TRUE(pump(windows, seen, [&] { return flood.emitted >= 2 * kHeld; }));
    EXPECT_TRUE(stays_held(windows, seen, flood));
    const int held_at = flood.emitted;
    // The page now writes what was written off: the window is still two megabytes behind on
    // the newer output.
    hub->acknowledge("main", "t1", kHeld * kChunk);
    EXPECT_TRUE(stays_held(windows, seen, flood));
    EXPECT_EQ(flood.emitted, held_at);
    hub->close();
  }
}

}  // namespace
}  // namespace halbor::host
