/*
 * Queues the bytes typed into a terminal and writes them to the pseudo-terminal on a detached
 * thread. queue appends to a string under Shared's mutex and wakes the thread. deliver swaps the
 * whole queue out under the lock and writes it with the lock released, so a slow reader never
 * blocks queue. Shared is owned jointly by the object and the thread, so it lives until both are
 * gone. The destructor sets closed and empties the queue, and the thread returns at its next wait.
 */
#include "workspace/terminal_input.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace halbor::workspace {

struct TerminalInput::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::string queued;                  // guarded by mutex
  std::optional<std::string> failure;  // guarded by mutex
  bool closed = false;                 // guarded by mutex
};

void TerminalInput::deliver(const std::shared_ptr<Shared>& shared, platform::PtyWriter writer) {
  std::string taken;
  for (;;) {
    {
      std::unique_lock lock(shared->mutex);
      shared->changed.wait(lock, [&] { return shared->closed || !shared->queued.empty(); });
      if (shared->closed) return;
      taken.clear();
      taken.swap(shared->queued);
    }
    // What arrives meanwhile queues behind this, so the order holds.
    std::string_view rest = taken;
    while (!rest.empty()) {
      auto written = writer.write_some(rest);
      // A zero-byte write also stops the thread, but only an error records failure text; the rest
      // of the queue is dropped.
      if (!written || *written == 0) {
        std::lock_guard lock(shared->mutex);
        if (!written) shared->failure = written.error().text();
        shared->queued.clear();
        return;
      }
      rest.remove_prefix(*written);
    }
  }
}

TerminalInput::TerminalInput(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

std::expected<std::unique_ptr<TerminalInput>, std::string> TerminalInput::start(
    platform::PtyWriter writer) {
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, writer = std::move(writer)]() mutable {
      deliver(shared, std::move(writer));
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(platform::os_error_text(e.code().value()));
  }
  return std::unique_ptr<TerminalInput>(new TerminalInput(std::move(shared)));
}

TerminalInput::~TerminalInput() {
  std::lock_guard lock(shared_->mutex);
  shared_->closed = true;
  shared_->queued.clear();
  shared_->changed.notify_all();
}

std::expected<void, std::string> TerminalInput::queue(std::string_view data) {
  std::lock_guard lock(shared_->mutex);
  // The failure is checked first, so even an empty write reports it.
  if (shared_->failure) return std::unexpected(*shared_->failure);
  if (data.empty()) return {};
  shared_->queued.append(data);
  shared_->changed.notify_all();
  return {};
}

}  // namespace halbor::workspace
