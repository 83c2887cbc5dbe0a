#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/event_sink.h"
#include "host/flow_control.h"

namespace halbor::host {

// A terminal's output thread waits in emit() while a window is more than this far behind on
// its output (bytes emitted that the window's page has not acknowledged as written), and goes
// on once the window is back under kTerminalBacklogResume. The page writes its output in
// slices between frames, so it must hold more than a slice's worth to keep up: xterm.js takes
// up to 1 MiB of long lines in one. A shell that does not flood never gets near the mark.
inline constexpr std::size_t kTerminalBacklogPause = std::size_t{2} << 20;
inline constexpr std::size_t kTerminalBacklogResume = kTerminalBacklogPause / 4 * 3;
// Output that the page writes slowly (short lines cost xterm.js far more per byte than long
// ones) is held back sooner: once the page writes at a known pace, a window may be behind by
// at most this much of its writing time, but never by less than kTerminalBacklogLeast; it
// goes on below three quarters of that. So Ctrl-C after `yes` shows its prompt soon.
inline constexpr std::chrono::milliseconds kTerminalBacklogTime{200};
inline constexpr std::size_t kTerminalBacklogLeast = std::size_t{192} << 10;
// A window that acknowledges nothing for this long no longer holds a terminal back, so a page
// that stopped writing can never freeze the shell behind it; one that writes slowly still does.
inline constexpr std::chrono::seconds kTerminalHoldLimit{2};
// A page that has written all it was given acknowledges the rest after a quiet spell, well
// within the limit.
static_assert(kTerminalHoldLimit >= 4 * kQuietAcknowledge);

// What the hub hands a page at a time: the body of a function and the string arguments it
// names. Terminal output travels as arguments (see output_argument), so the page's engine
// takes it as a string value instead of parsing it as part of a script.
struct PageCall {
  std::string body;
  std::vector<std::pair<std::string, std::string>> arguments;  // name, value
};

// The back end's events on their way to the windows. emit() may be called from any thread: it
// queues the event, and the first event of a batch schedules one delivery on the main thread.
// Each window then gets its events in emission order as one call at a time: the next call
// goes only once the page has run the last, and meanwhile consecutive output of one terminal
// is joined; only a terminal the window is hardly behind on may pass, in a call of its own.
// The page's bridge hands terminal output to its listeners as bytes again.
//
// Owned by a shared_ptr: threads that emit late keep it alive, and a delivery scheduled
// before the last owner let go does nothing.
class EventHub final : public core::EventSink, public std::enable_shared_from_this<EventHub> {
 public:
  // What the hub needs of the windows; called on the main thread only.
  struct Windows {
    // Labels of the windows whose page listens to `event`.
    std::function<std::vector<std::string>(std::string_view event)> listening;
    // Runs `call` in the page of window `label`, then calls `done` on the main thread once
    // the page has run it (or failed to, or the window has gone).
    std::function<void(const std::string& label, const PageCall& call, std::function<void()> done)>
        call;
  };
  // Schedules `run` on the main thread.
  using Post = std::function<void(std::function<void()> run)>;
  // The time that paces the flow; the steady clock unless a test sets its own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Construct on the main thread.
  EventHub(Windows windows, Post post, Clock clock = {});

  // Any thread. On any thread but the main one, the output of a terminal that a window is too
  // far behind on waits in emit_terminal_output first (see kTerminalBacklogPause); an event
  // emitted as JSON, whatever its name, travels as it is.
  void emit(std::string_view event, const core::Json& payload) override;
  void emit_terminal_output(const core::TerminalOutput& output) override;

  // Main thread: delivers what is queued now; called by the scheduled delivery.
  void flush();
  // Main thread: the page of window `label` has written `bytes` more of the terminal's output.
  void acknowledge(std::string_view label, std::string_view terminal_id, std::size_t bytes);
  // Main thread: the window has gone or shows a new document; what it had not acknowledged
  // counts no more, and what waited for it is dropped.
  void forget_window(std::string_view label);
  // Main thread: from now on events are dropped and nothing more is delivered, also of what
  // is queued; an output thread waiting for room goes on.
  void close();

 private:
  // One queued event: a statement of the page's function, or a run of one terminal's output
  // bytes.
  struct Item {
    std::string event;
    std::string script;
    std::string terminal_id;
    std::string bytes;
    bool is_output = false;
  };
  // How far one window is behind on a terminal's output, and how fast its page writes it.
  struct Behind {
    std::size_t bytes = 0;    // handed to the page, not yet acknowledged
    std::size_t in_page = 0;  // of those, in scripts that the page has run
    // Written off when the page acknowledged nothing for kTerminalHoldLimit: acknowledged
    // later, these bytes pay this off rather than count against newer output.
    std::size_t forgiven = 0;
    // Bytes per second, measured only while the page had output in hand that it had not
    // written yet: a page that waits for its next script tells nothing about its pace.
    // 0 until measured.
    double rate = 0;
    std::chrono::steady_clock::time_point measuring_since{};
    std::size_t measured = 0;  // acknowledged since measuring_since
    bool measuring = false;
  };
  // How far behind the windows are on one terminal's output.
  struct Flow {
    std::size_t queued = 0;                                     // not yet handed to windows
    std::map<std::string, Behind, std::less<>> unacknowledged;  // by window label
    bool paused = false;
    // When the terminal was held, or a window last acknowledged some of its output since.
    std::chrono::steady_clock::time_point heard{};
  };
  struct Channel {
    std::vector<Item> waiting;
    bool in_flight = false;        // a call with everything that was waiting
    bool quick_in_flight = false;  // a call with the output of quiet terminals only
    unsigned generation = 0;
  };

  // Consecutive reads of one terminal go to the page as one piece up to about this size; the
  // page acknowledges step by step, so larger pieces would make the flow go in bursts.
  static constexpr std::size_t kJoinedOutputBytes = kAcknowledgeStepBytes;
  // Appends `item`, joined to the last one when both are one terminal's output.
  static void join(std::vector<Item>& items, Item item);
  // Whether the item is the first of a new batch. REQUIRES: mutex_ held.
  bool queue(Item item);
  // Schedules the batch's delivery; unlocks `lock`.
  void schedule(std::unique_lock<std::mutex>& lock);
  static std::size_t backlog(const Flow& flow);
  // Learns the page's pace from an acknowledgement of `bytes` at `now`.
  static void measure(Behind& behind, std::size_t bytes, std::chrono::steady_clock::time_point now);
  // The most the window may be behind before the terminal waits for it.
  static std::size_t limit(const Behind& behind);
  // Whether some window is past its limit; whether every window is below half of its own.
  static bool too_far_behind(const Flow& flow);
  static bool caught_up(const Flow& flow);
  // Lets the terminal's output go on when its windows have caught up; forgets a flow that
  // nobody is behind on. REQUIRES: mutex_ held.
  void settle(std::string_view terminal_id);
  void send(const std::string& label);
  // A terminal whose output the window is at most this far behind on may pass a call in
  // flight.
  static constexpr std::size_t kQuickOutputBytes = 4 * 1024;
  // Hands `items` to the page of window `label` as one call; `in_flight` is the channel's
  // flag for its kind of call, cleared once the page has run it.
  void call(const std::string& label, Channel& channel, std::vector<Item> items,
            bool Channel::*in_flight);
  // Main thread: the page of window `label` has run a call with `output` (bytes by terminal).
  void taken_in(std::string_view label,
                const std::map<std::string, std::size_t, std::less<>>& output);

  Windows windows_;
  Post post_;
  Clock clock_;
  const std::thread::id main_thread_;
  std::mutex mutex_;
  std::condition_variable room_;                          // a flow has gone on
  std::vector<Item> queued_;                              // guarded by mutex_
  std::map<std::string, Flow, std::less<>> flows_;        // guarded by mutex_
  bool closed_ = false;                                   // guarded by mutex_
  std::map<std::string, Channel, std::less<>> channels_;  // main thread
  unsigned generations_ = 0;                              // main thread
};

// The script that hands one event to a page: window.__halbor.emit(name, payload).
std::string event_script(std::string_view event, const core::Json& payload);

// How a terminal's bytes travel as an argument: as the text itself when they are whole UTF-8
// without NUL (what a terminal writes nearly always; the page's engine takes it as a string and
// encodes it back to the same bytes natively), else as base64.
struct OutputArgument {
  bool text = false;
  std::string value;
};
OutputArgument output_argument(std::string bytes);
// Whether `bytes` are whole, valid UTF-8 without a NUL character.
bool is_text(std::string_view bytes);

// The statement that hands a terminal's output to a page:
// window.__halbor.emitOutputText(name, terminal id, argument) for text, else
// window.__halbor.emitOutput(name, terminal id, argument) with base64 (see to_base64).
std::string output_statement(std::string_view event, std::string_view terminal_id,
                             std::string_view argument, bool text = false);
std::string to_base64(std::string_view bytes);

}  // namespace halbor::host
