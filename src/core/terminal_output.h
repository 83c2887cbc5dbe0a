#pragma once

#include <string_view>

#include "core/json.h"

namespace halbor::core {

// A terminal's events: its output as raw bytes, and the end of that output.
inline constexpr std::string_view kTerminalOutputEvent = "terminal-output";
inline constexpr std::string_view kTerminalExitEvent = "terminal-exit";

// One read of a terminal's output: the terminal's id and the bytes read, raw and undecoded
// (a UTF-8 character or an escape sequence may be split across two reads). Views only: a
// sink copies what it keeps.
struct TerminalOutput {
  std::string_view terminal_id;
  std::string_view bytes;
};

// The events' JSON form, members in this order:
// {"terminal_id": ID, "data": [each byte as a number 0 to 255]} and {"terminal_id": ID}.
Json terminal_output_json(const TerminalOutput& output);
Json terminal_exit_json(std::string_view terminal_id);

}  // namespace halbor::core
