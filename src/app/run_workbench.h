#pragma once

#include "host/builder.h"

namespace halbor::app {

struct WorkbenchOptions {
  // Let WebKitWebDriver drive the windows (end-to-end tests).
  bool automation = false;
  // For measurements (bench/): what each window's web view gets before its page loads.
  host::ViewHook prepare_view;
};

// The program: assembles the host, builds the application context on a thread of its own
// and runs the windows until the last one closes or SIGTERM, SIGHUP or SIGINT arrives; then
// ends, within about two seconds, the Flutter run, the terminals, the calls and the windows
// with their web processes. Returns the process exit status: 0 when the application ended,
// 101 when the application context could not be built, 1 when the host could not start or
// run. Writes the reason of a failure to standard error.
int run_workbench(const WorkbenchOptions& options);

}  // namespace halbor::app
