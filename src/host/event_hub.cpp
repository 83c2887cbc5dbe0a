/*
 * Carries back-end events and terminal output from any thread to the windows' pages, with flow
 * control on terminal output. emit and emit_terminal_output append to queued_ under mutex_, and
 * the first item of a batch posts one flush to the main thread. flush fans the items out to the
 * Channel of each listening window, and send hands each page one call at a time. Per terminal, a
 * Flow counts the bytes still queued and the bytes each window has not acknowledged. Output
 * threads block while a window is too far behind, and acknowledge, forget_window and close let
 * them go on. The free functions build the page statements and base64 text.
 */
#include "host/event_hub.h"

#include <algorithm>
#include <set>

#include "core/json.h"
#include "core/text.h"

namespace halbor::host {

// The payload is serialized, then that text is serialized again as a JSON string, so a payload
// {"a":1} becomes JSON.parse("{\"a\":1}").
std::string event_script(std::string_view event, const core::Json& payload) {
  // The payload travels as the text of a string literal for JSON.parse: the engine reads a
  // string and parses JSON several times faster than it evaluates the same value written as
  // a literal.
  return "window.__halbor.emit(" + core::to_json_text(core::Json(std::string(event))) +
         ",JSON.parse(" + core::to_json_text(core::Json(core::to_json_text(payload))) + "));";
}

bool is_text(std::string_view bytes) {
  // Text containing NUL is refused even though NUL is valid UTF-8.
  return bytes.find('\0') == std::string_view::npos && core::is_valid_utf8(bytes);
}

OutputArgument output_argument(std::string bytes) {
  if (is_text(bytes)) return {true, std::move(bytes)};
  return {false, to_base64(bytes)};
}

std::string output_statement(std::string_view event, std::string_view terminal_id,
                             std::string_view argument, bool text) {
  // argument is the name of a call argument, inserted unquoted, while the event and the terminal
  // id go in as JSON string literals.
  std::string statement = text ? "window.__halbor.emitOutputText(" : "window.__halbor.emitOutput(";
  core::append_json_string(statement, event);
  statement += ',';
  core::append_json_string(statement, terminal_id);
  statement += ',';
  statement += argument;
  statement += ");";
  return statement;
}

std::string to_base64(std::string_view bytes) {
  std::string out;
  // Every started group of three bytes yields four digits, so 4 bytes reserve (4+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The three bytes form 24 bits that are split into four 6-bit digit indices.
    const unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63],
                          kDigits[v & 63]};
    out.append(quad, 4);
  }
  // One trailing byte gives two digits and "==", so "M" becomes "TQ=="; two trailing bytes give
  // three digits and "=".
  if (i + 1 == bytes.size()) {
    const unsigned v = at(i) << 16;
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
    out.append(quad, 4);
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (at(i) << 16) | (at(i + 1) << 8);
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    out.append(quad, 4);
  }
  return out;
}

EventHub::EventHub(Windows windows, Post post, Clock clock)
    : windows_(std::move(windows)),
      post_(std::move(post)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      main_thread_(std::this_thread::get_id()) {}

void EventHub::emit(std::string_view event, const core::Json& payload) {
  Item item{std::string(event), event_script(event, payload), {}, {}, false};
  std::unique_lock lock(mutex_);
  // Only an item that lands in an empty batch posts a flush; later items ride along in that same
  // flush.
  if (queue(std::move(item))) schedule(lock);
}

void EventHub::emit_terminal_output(const core::TerminalOutput& output) {
  std::string terminal_id(output.terminal_id);
  std::unique_lock lock(mutex_);
  // The main thread must never wait: it is the one that delivers and hears acknowledgements.
  if (std::this_thread::get_id() != main_thread_) {
    // The wait ends once the flow is unpaused, forgotten or the hub is closed; every wake
    // re-checks this.
    const auto free_to_go = [&] {
      const auto flow = flows_.find(terminal_id);
      return closed_ || flow == flows_.end() || !flow->second.paused;
    };
    while (!free_to_go()) {
      // The flow exists here, since free_to_go just found it paused.
      Flow& held = flows_[terminal_id];
      // A page that goes on acknowledging, however slowly, keeps the terminal held.
      const auto deadline = held.heard + kTerminalHoldLimit;
      if (std::chrono::steady_clock::now() >= deadline) {
        // No acknowledgement came in time: what the windows still owe is written off.
        for (auto& [label, behind] : held.unacknowledged) {
          behind.forgiven += behind.bytes;
          behind.bytes = 0;
          // Zeroing in_page as well stops any pace measurement that was running, because the page
          // now has nothing in hand.
          behind.in_page = 0;
        }
        held.paused = false;
        break;
      }
      // Besides the deadline, this wakes on room_ notifications from settle and close.
      room_.wait_until(lock, deadline);
    }
  }
  // After close the output is dropped, also by a thread that close released from waiting.
  if (closed_) return;
  Flow& flow = flows_[terminal_id];
  flow.queued += output.bytes.size();
  // The pause is decided after this output is counted, so the call that crosses the limit still
  // queues its bytes and only later output waits; heard starts the hold clock.
  if (!flow.paused && too_far_behind(flow)) {
    flow.paused = true;
    flow.heard = std::chrono::steady_clock::now();
  }
  if (queue(Item{std::string(core::kTerminalOutputEvent),
                 {},
                 std::move(terminal_id),
                 std::string(output.bytes),
                 true})) {
    schedule(lock);
  }
}

bool EventHub::queue(Item item) {
  if (closed_) return false;
  const bool first = queued_.empty();
  join(queued_, std::move(item));
  return first;
}

void EventHub::join(std::vector<Item>& items, Item item) {
  if (item.is_output && !items.empty() && items.back().is_output &&
      items.back().terminal_id == item.terminal_id &&
      items.back().bytes.size() < kJoinedOutputBytes) {
    items.back().bytes += item.bytes;
  } else {
    items.push_back(std::move(item));
  }
}

void EventHub::schedule(std::unique_lock<std::mutex>& lock) {
  // Unlocked first: posted from the main thread, the delivery runs at once.
  lock.unlock();
  post_([hub = weak_from_this()] {
    if (auto alive = hub.lock()) alive->flush();
  });
}

std::size_t EventHub::backlog(const Flow& flow) {
  std::size_t behind = 0;
  // The backlog is the queued bytes plus the window furthest behind: 10 KiB queued with windows
  // behind by 30 KiB and 5 KiB gives 40 KiB.
  for (const auto& [label, window] : flow.unacknowledged) behind = std::max(behind, window.bytes);
  return flow.queued + behind;
}

std::size_t EventHub::limit(const Behind& behind) {
  // With no measured pace the pause mark applies. Otherwise 500,000 B/s times 0.2 s gives 100,000,
  // which is clamped up to 196,608; 20 MB/s gives 4,000,000, which is clamped down to 2,097,152.
  if (behind.rate <= 0) return kTerminalBacklogPause;
  const double paced = behind.rate * std::chrono::duration<double>(kTerminalBacklogTime).count();
  return std::clamp(static_cast<std::size_t>(paced), kTerminalBacklogLeast, kTerminalBacklogPause);
}

void EventHub::measure(Behind& behind, std::size_t bytes,
                       std::chrono::steady_clock::time_point now) {
  // Acknowledgements come in bursts, so the pace is taken over spans of at least this long.
  constexpr std::chrono::milliseconds kSpan{50};
  // More than an acknowledgement's worth left in the page: it writes without waiting.
  constexpr std::size_t kBusy = 2 * kAcknowledgeStepBytes;
  // Acknowledged bytes leave in_page, which never goes below zero.
  behind.in_page -= std::min(behind.in_page, bytes);
  if (behind.measuring) {
    behind.measured += bytes;
    if (const auto elapsed = now - behind.measuring_since; elapsed >= kSpan) {
      const double sample =
          static_cast<double>(behind.measured) / std::chrono::duration<double>(elapsed).count();
      // The first sample is taken as it is, and later ones are averaged with the running rate, so
      // an old sample's weight halves with each span.
      behind.rate = behind.rate > 0 ? (behind.rate + sample) / 2 : sample;
      behind.measuring_since = now;
      behind.measured = 0;
    }
  }
  // Measuring happens only while the page holds at least kBusy unwritten bytes; falling below that
  // ends the span, and rising above it starts a fresh one.
  if (behind.in_page < kBusy) {
    behind.measuring = false;
  } else if (!behind.measuring) {
    behind.measuring = true;
    behind.measuring_since = now;
    behind.measured = 0;
  }
}

bool EventHub::too_far_behind(const Flow& flow) {
  // Queued bytes alone past the pause mark hold the terminal; otherwise one window over its own
  // limit is enough.
  if (flow.queued > kTerminalBacklogPause) return true;
  return std::ranges::any_of(flow.unacknowledged, [&](const auto& entry) {
    return flow.queued + entry.second.bytes > limit(entry.second);
  });
}

bool EventHub::caught_up(const Flow& flow) {
  if (flow.queued >= kTerminalBacklogResume) return false;
  return std::ranges::all_of(flow.unacknowledged, [&](const auto& entry) {
    // Resuming needs every window under three quarters of its limit, for example under 147,456 for
    // a limit of 196,608, so the flow does not flip between held and free.
    return flow.queued + entry.second.bytes < limit(entry.second) / 4 * 3;
  });
}

void EventHub::settle(std::string_view terminal_id) {
  const auto found = flows_.find(terminal_id);
  if (found == flows_.end()) return;
  Flow& flow = found->second;
  const std::size_t behind = backlog(flow);
  if (flow.paused && caught_up(flow)) {
    flow.paused = false;
    room_.notify_all();
  }
  const bool owed = std::ranges::any_of(
      flow.unacknowledged, [](const auto& entry) { return entry.second.forgiven > 0; });
  // A flow is erased only when it is unpaused, nothing is queued or unacknowledged, and no window
  // still owes forgiven bytes; output after that starts a new flow from zero.
  if (!flow.paused && behind == 0 && !owed) flows_.erase(found);
}

void EventHub::flush() {
  std::vector<std::string> ready;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    for (Item& item : queued_) {
      // Items go to the windows listening when the flush runs; an event with no listener is
      // dropped, but its output bytes still come off queued.
      for (const std::string& label : windows_.listening(item.event)) {
        auto [found, made] = channels_.try_emplace(label);
        Channel& channel = found->second;
        // Each new channel gets a new generation, so a completion meant for a channel that was
        // removed and later recreated is ignored.
        if (made) channel.generation = ++generations_;
        if (item.is_output) {
          // Bytes count as unacknowledged for a window once they reach its channel, before the
          // page has run them.
          flows_[item.terminal_id].unacknowledged[label].bytes += item.bytes.size();
        }
        join(channel.waiting, item);
        ready.push_back(label);
      }
      if (item.is_output) {
        flows_[item.terminal_id].queued -= item.bytes.size();
        settle(item.terminal_id);
      }
    }
    queued_.clear();
  }
  // Each window is sent to at most once per flush, however many items it got, and the sending
  // happens outside the lock.
  std::sort(ready.begin(), ready.end());
  ready.erase(std::unique(ready.begin(), ready.end()), ready.end());
  for (const std::string& label : ready) send(label);
}

void EventHub::send(const std::string& label) {
  const auto found = channels_.find(label);
  if (found == channels_.end() || found->second.waiting.empty()) return;
  Channel& channel = found->second;
  // With no regular call in flight, everything waiting goes out in one call.
  if (!channel.in_flight) {
    channel.in_flight = true;
    call(label, channel, std::exchange(channel.waiting, {}), &Channel::in_flight);
    return;
  }
  if (channel.quick_in_flight) return;
  // While the page runs a call, a terminal that the window is hardly behind on (an echo, a
  // prompt) goes on in a call of its own, so that it never waits behind another terminal's
  // flood. Only output ahead of every other event goes, so each terminal's output and the
  // events keep their order.
  std::size_t ahead = 0;
  while (ahead < channel.waiting.size() && channel.waiting[ahead].is_output) ++ahead;
  // With waiting items [output A, output B, event, output A], ahead is 2. If the window is behind
  // on A by at most 4096 bytes and on B by more, only the first A goes quick. A terminal without a
  // flow counts as quiet.
  std::set<std::string, std::less<>> quiet;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < ahead; ++i) {
      const std::string& terminal_id = channel.waiting[i].terminal_id;
      const auto flow = flows_.find(terminal_id);
      if (flow == flows_.end()) {
        quiet.insert(terminal_id);
        continue;
      }
      const auto window = flow->second.unacknowledged.find(label);
      if (window == flow->second.unacknowledged.end() ||
          window->second.bytes <= kQuickOutputBytes) {
        quiet.insert(terminal_id);
      }
    }
  }
  std::vector<Item> quick;
  std::vector<Item> rest;
  for (std::size_t i = 0; i < channel.waiting.size(); ++i) {
    Item& item = channel.waiting[i];
    (i < ahead && quiet.contains(item.terminal_id) ? quick : rest).push_back(std::move(item));
  }
  channel.waiting = std::move(rest);
  if (quick.empty()) return;
  channel.quick_in_flight = true;
  call(label, channel, std::move(quick), &Channel::quick_in_flight);
}

void EventHub::call(const std::string& label, Channel& channel, std::vector<Item> items,
                    bool Channel::*in_flight) {
  PageCall call;
  std::map<std::string, std::size_t, std::less<>> output;  // bytes by terminal
  for (Item& item : items) {
    if (item.is_output) {
      // Arguments are named d0, d1, and so on by their index, so names are unique within a call.
      std::string name = "d" + std::to_string(call.arguments.size());
      output[item.terminal_id] += item.bytes.size();
      OutputArgument argument = output_argument(std::move(item.bytes));
      call.body += output_statement(item.event, item.terminal_id, name, argument.text);
      call.arguments.emplace_back(std::move(name), std::move(argument.value));
    } else {
      call.body += item.script;
    }
  }
  windows_.call(
      label, call,
      [hub = weak_from_this(), label, generation = channel.generation, in_flight,
       output = std::move(output)] {
        auto alive = hub.lock();
        if (!alive) return;
        const auto channel = alive->channels_.find(label);
        // A completion is ignored when its channel has gone or has been replaced by one of a newer
        // generation.
        if (channel == alive->channels_.end() || channel->second.generation != generation) {
          return;
        }
        // The page's intake is recorded before the flag is cleared and send runs again, so the
        // next call sees how much the page holds.
        alive->taken_in(label, output);
        channel->second.*in_flight = false;
        alive->send(label);
      });
}

void EventHub::taken_in(std::string_view label,
                        const std::map<std::string, std::size_t, std::less<>>& output) {
  std::lock_guard lock(mutex_);
  for (const auto& [terminal_id, bytes] : output) {
    const auto flow = flows_.find(terminal_id);
    if (flow == flows_.end()) continue;
    const auto window = flow->second.unacknowledged.find(label);
    if (window == flow->second.unacknowledged.end()) continue;
    Behind& behind = window->second;
    // in_page is capped at bytes because acknowledgements may already have lowered bytes.
    behind.in_page = std::min(behind.bytes, behind.in_page + bytes);
  }
}

void EventHub::acknowledge(std::string_view label, std::string_view terminal_id,
                           std::size_t bytes) {
  std::lock_guard lock(mutex_);
  const auto flow = flows_.find(terminal_id);
  if (flow == flows_.end()) return;
  const auto window = flow->second.unacknowledged.find(label);
  if (window == flow->second.unacknowledged.end()) return;
  flow->second.heard = std::chrono::steady_clock::now();
  Behind& behind = window->second;
  // Acknowledged bytes first pay off what was forgiven: with 1000 forgiven, an acknowledgement of
  // 1500 clears that debt and counts 500 against bytes.
  const std::size_t paid_off = std::min(behind.forgiven, bytes);
  behind.forgiven -= paid_off;
  bytes -= paid_off;
  behind.bytes -= std::min(behind.bytes, bytes);
  measure(behind, bytes, clock_());
  // Removing the window's entry once it owes nothing lets settle erase the whole flow.
  if (behind.bytes == 0 && behind.forgiven == 0) flow->second.unacknowledged.erase(window);
  settle(terminal_id);
}

void EventHub::forget_window(std::string_view label) {
  // channels_ belongs to the main thread and is erased outside the mutex; a call still in flight
  // for this window then finds no channel and is ignored.
  if (const auto channel = channels_.find(label); channel != channels_.end()) {
    channels_.erase(channel);
  }
  std::lock_guard lock(mutex_);
  std::vector<std::string> touched;
  for (auto& [terminal_id, flow] : flows_) {
    if (const auto window = flow.unacknowledged.find(label); window != flow.unacknowledged.end()) {
      flow.unacknowledged.erase(window);
      touched.push_back(terminal_id);
    }
  }
  for (const std::string& terminal_id : touched) settle(terminal_id);
}

void EventHub::close() {
  // Clearing channels makes every call still in flight end as ignored, and room_ lets waiting
  // output threads see closed_.
  channels_.clear();
  std::lock_guard lock(mutex_);
  closed_ = true;
  queued_.clear();
  flows_.clear();
  room_.notify_all();
}

}  // namespace halbor::host
