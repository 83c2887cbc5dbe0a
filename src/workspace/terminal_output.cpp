#include "workspace/terminal_output.h"

#include <algorithm>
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

// Makes `values` the bytes as numbers, reusing the elements already there.
void refill(core::Json::array_t& values, std::span<const char> bytes) {
  const std::size_t kept = std::min(values.size(), bytes.size());
  for (std::size_t i = 0; i < kept; ++i) {
    values[i].get_ref<core::Json::number_unsigned_t&>() = static_cast<unsigned char>(bytes[i]);
  }
  if (values.size() > bytes.size()) {
    values.resize(bytes.size());
  } else {
    values.reserve(bytes.size());
    for (std::size_t i = kept; i < bytes.size(); ++i) {
      values.emplace_back(static_cast<unsigned char>(bytes[i]));
    }
  }
}

}  // namespace

core::Json terminal_output_event(const std::string& terminal_id, std::span<const char> bytes) {
  core::Json data(core::Json::value_t::array);
  refill(data.get_ref<core::Json::array_t&>(), bytes);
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
  // One payload for the thread's life, refilled for each read: building and tearing down an
  // array of 8192 JSON numbers per event would cost more than the read itself.
  core::Json payload = terminal_output_event(terminal_id, {});
  for (;;) {
    auto count = reader.read(buffer);
    if (!count || *count == 0) break;
    emit_ignoring_failure(app, "terminal-output", [&]() -> const core::Json& {
      refill(payload["data"].get_ref<core::Json::array_t&>(),
             std::span<const char>(buffer.data(), *count));
      return payload;
    });
  }
  emit_ignoring_failure(app, "terminal-exit", [&] { return terminal_exit_event(terminal_id); });
}

}  // namespace halbor::workspace
