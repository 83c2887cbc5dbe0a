#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/event_sink.h"

namespace halbor::host {

// The back end's events on their way to the windows. emit() may be called from any thread:
// it renders the event's script and queues it; the first event of a batch schedules one
// delivery on the main thread, which hands the whole batch over in emission order. Owned by a
// shared_ptr: threads that emit late keep it alive, and a scheduled delivery that runs after
// the last owner let go does nothing.
class EventHub final : public core::EventSink, public std::enable_shared_from_this<EventHub> {
 public:
  // (event name, script) pairs in emission order.
  using Batch = std::vector<std::pair<std::string, std::string>>;
  using Deliver = std::function<void(const Batch&)>;
  // Schedules `run` on the main thread.
  using Post = std::function<void(std::function<void()> run)>;

  EventHub(Deliver deliver, Post post);

  void emit(std::string_view event, const core::Json& payload) override;

  // Delivers what is queued now; called on the main thread by the scheduled delivery.
  void flush();

  // From now on events are dropped and nothing more is delivered, also of what is queued.
  // Main thread.
  void close();

 private:
  Deliver deliver_;
  Post post_;
  std::mutex mutex_;
  Batch queued_;         // guarded by mutex_
  bool closed_ = false;  // guarded by mutex_
};

// The script that hands one event to a page: window.__halbor.emit(name, payload).
std::string event_script(std::string_view event, const core::Json& payload);

}  // namespace halbor::host
