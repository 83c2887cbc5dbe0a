/*
 * Starts the studio: it ignores broken-pipe signals, accepts only --automation, and returns
 * run_workbench's status.
 */
#include <cstdio>
#include <string_view>

#include "app/run_workbench.h"
#include "platform/io.h"

int main(int argc, char** argv) {
  halbor::platform::ignore_broken_pipe_signal();
  halbor::app::WorkbenchOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else {
      // Any other argument ends the program with status 2 before anything starts.
      std::fprintf(stderr, "halbor-studio: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  return halbor::app::run_workbench(options);
}
