/*
 * Checks the JSON made for terminal output and exit, with terminal_id before data and the data as
 * one number per byte, and that emit_terminal_output reaches a sink that only handles named JSON
 * events.
 */
#include "core/terminal_output.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/event_sink.h"

namespace halbor::core {
namespace {

// A sink that knows only named JSON events, as the command-line door's does.
class JsonOnlySink final : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    lines.push_back(std::string(event) + " " + to_json_text(payload));
  }
  std::vector<std::string> lines;
};

TEST(TerminalOutputTest, ReachesASinkOfJsonEventsAsTheEventWithItsMembersInOrder) {
  // Bytes 0, 127 and 255 come through as numbers, so output that is not valid text loses nothing.
  EXPECT_EQ(to_json_text(terminal_output_json({"id", std::string_view("\x00\x7f\xff", 3)})),
            R"({"terminal_id":"id","data":[0,127,255]})");
  EXPECT_EQ(to_json_text(terminal_exit_json("id")), R"({"terminal_id":"id"})");

  JsonOnlySink sink;
  sink.emit_terminal_output({"t\"1", "\x1b[0m\xe2\x82"});
  sink.emit_terminal_output({"t2", ""});
  EXPECT_EQ(sink.lines,
            (std::vector<std::string>{
                R"(terminal-output {"terminal_id":"t\"1","data":[27,91,48,109,226,130]})",
                R"(terminal-output {"terminal_id":"t2","data":[]})",
            }));
}

}  // namespace
}  // namespace halbor::core
