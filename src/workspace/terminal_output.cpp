#include "workspace/terminal_output.h"

#include <array>
#include <cstdio>
#include <exception>
#include <utility>

namespace halbor::workspace {
namespace {

template <class Build>
void emit_ignoring_failure(const core::AppHandle& app, const char* event, Build build) {
  try {
    app.emit(event, build());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halbor: %s not delivered: %s\n", event, e.what());
  } catch (...) {
    std::fprintf(stderr, "halbor: %s not delivered\n", event);
  }
}

}  // namespace

core::Json terminal_output_event(const std::string& terminal_id, std::span<const char> bytes) {
  core::Json data(core::Json::value_t::array);
  auto& values = data.get_ref<core::Json::array_t&>();
  values.reserve(bytes.size());
  for (const char byte : bytes) values.emplace_back(static_cast<unsigned char>(byte));
  core::Json payload(core::Json::value_t::object);
  payload["terminal_id"] = terminal_id;
  payload["data"] = std::move(data);
  return payload;
}

core::Json terminal_exit_event(const std::string& terminal_id) {
  core::Json payload(core::Json::value_t::object);
  payload["terminal_id"] = terminal_id;
  return payload;
}

void forward_terminal_output(core::AppHandle app, std::string terminal_id,
                             platform::PtyReader reader) {
  std::array<char, kTerminalReadSize> buffer;
  for (;;) {
    auto count = reader.read(buffer);
    if (!count || *count == 0) break;
    emit_ignoring_failure(app, "terminal-output", [&] {
      return terminal_output_event(terminal_id, std::span<const char>(buffer.data(), *count));
    });
  }
  emit_ignoring_failure(app, "terminal-exit", [&] { return terminal_exit_event(terminal_id); });
}

}  // namespace halbor::workspace
