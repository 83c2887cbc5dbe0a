#pragma once

#include <chrono>
#include <memory>

namespace halbor::host {

class Host;

// The running application that Builder::build gives: its windows, page calls and events.
// Main thread only. Its owner ends it with shutdown(); the destructor frees what is left.
class Application {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  explicit Application(std::unique_ptr<Host> host);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop until the last window closes or SIGTERM, SIGHUP or SIGINT asks the
  // application to end (which is then handled like the close of the last window).
  void run();

  // The orderly end, in this order, all by `deadline`: page calls and events are refused from
  // now on; the builder's shutdown hook runs (it ends what the calls left running); the
  // command loop drops its queued calls and the one that runs may finish; the windows that
  // are left close, and every window's web process ends. True when nothing of the
  // application runs any more; false when the hook or a call still runs past the deadline,
  // in which case what they use is kept until the process ends.
  [[nodiscard]] bool shutdown(Deadline deadline);

 private:
  std::unique_ptr<Host> host_;
};

}  // namespace halbor::host
