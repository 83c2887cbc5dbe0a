#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pty.h"

namespace halbor::workspace {

// What is typed into a terminal, queued and handed to the terminal in order by a thread of
// its own as fast as the terminal takes it: a program that does not read its input holds up
// neither the caller nor any other command, and nothing queued is lost while it runs.
class TerminalInput final {
 public:
  // Starts the delivery thread, which owns `writer`. Fails with the system's text when the
  // thread cannot be started.
  [[nodiscard]] static std::expected<std::unique_ptr<TerminalInput>, std::string> start(
      platform::PtyWriter writer);

  // Drops what is still queued. The thread ends at once when idle, else when the Pty the
  // writer came from is released.
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // Queues `data` behind everything queued before; never waits for the terminal. Once a
  // delivery has failed, every later call fails with that failure's text and queues nothing.
  [[nodiscard]] std::expected<void, std::string> queue(std::string_view data);

 private:
  struct Shared;
  explicit TerminalInput(std::shared_ptr<Shared> shared);
  // The thread's body: what is queued, in order, until the input is released or fails.
  static void deliver(const std::shared_ptr<Shared>& shared, platform::PtyWriter writer);
  std::shared_ptr<Shared> shared_;
};

}  // namespace halbor::workspace
