// Fuzz target over the command dispatch: any name and payload gets exactly one answer.
// Input: the command name, a NUL byte, then the payload (JSON text, else raw bytes).
// The program's command table with the rooms' real bindings, whose bodies are replaced by
// stand-ins (stand_in_bodies.cpp), so the target exercises the name match and the argument
// readers of every command without touching the machine.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "app/command_table.h"
#include "core/dispatch.h"

using namespace halbor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto states = app::make_managed_states();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  std::string name(input.substr(0, split));
  const std::string_view rest =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  core::Payload payload;
  try {
    payload = core::Json::parse(rest);
  } catch (const core::Json::exception&) {
    payload = core::RawBytes(rest.begin(), rest.end());
  }

  auto answers = std::make_shared<std::atomic<int>>(0);
  core::CommandInvocation invocation{
      name, std::move(payload), core::AppHandle{nullptr, states.get()},
      core::Responder([answers](core::Answer) { answers->fetch_add(1); })};
  if (!core::dispatch_command(app::command_table(), invocation))
    answers->fetch_add(1);  // the transport's answer

  // Task commands answer from another thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (answers->load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (answers->load() != 1) {
    std::fprintf(stderr, "call %.*s got %d answers\n", static_cast<int>(name.size()), name.data(),
                 answers->load());
    std::abort();
  }
  return 0;
}
