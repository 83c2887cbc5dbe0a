#include "host/event_hub.h"

#include "core/json.h"

namespace halbor::host {

EventHub::EventHub(Deliver deliver, Post post)
    : deliver_(std::move(deliver)), post_(std::move(post)) {}

std::string event_script(std::string_view event, const core::Json& payload) {
  // The payload travels as the text of a string literal for JSON.parse: the engine reads a
  // string and parses JSON several times faster than it evaluates the same value written as
  // a literal, which keeps the page responsive under a flood of terminal output.
  return "window.__halbor.emit(" + core::to_json_text(core::Json(std::string(event))) +
         ",JSON.parse(" + core::to_json_text(core::Json(core::to_json_text(payload))) + "));";
}

void EventHub::emit(std::string_view event, const core::Json& payload) {
  std::string script = event_script(event, payload);
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    first = queued_.empty();
    queued_.emplace_back(std::string(event), std::move(script));
  }
  if (first) {
    post_([hub = weak_from_this()] {
      if (auto alive = hub.lock()) alive->flush();
    });
  }
}

void EventHub::flush() {
  Batch batch;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    batch.swap(queued_);
  }
  if (!batch.empty()) deliver_(batch);
}

void EventHub::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queued_.clear();
}

}  // namespace halbor::host
