/*
 * Builds the JSON payloads for a terminal's output and exit events, and lets EventSink emit an
 * output payload under the terminal output event name.
 */
#include "core/terminal_output.h"

#include <string>

#include "core/event_sink.h"

namespace halbor::core {

Json terminal_output_json(const TerminalOutput& output) {
  Json data(Json::value_t::array);
  auto& values = data.get_ref<Json::array_t&>();
  values.reserve(output.bytes.size());
  // Casting through unsigned char keeps high bytes in the 0 to 255 range; byte 0xE2 becomes 226,
  // not -30.
  for (char byte : output.bytes) values.emplace_back(static_cast<unsigned char>(byte));
  Json payload(Json::value_t::object);
  payload["terminal_id"] = std::string(output.terminal_id);
  payload["data"] = std::move(data);
  return payload;
}

Json terminal_exit_json(std::string_view terminal_id) {
  Json payload(Json::value_t::object);
  payload["terminal_id"] = std::string(terminal_id);
  return payload;
}

void EventSink::emit_terminal_output(const TerminalOutput& output) {
  emit(kTerminalOutputEvent, terminal_output_json(output));
}

}  // namespace halbor::core
