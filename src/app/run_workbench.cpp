#include "app/run_workbench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "app/app_context.h"
#include "app/command_table.h"
#include "app/page_files.h"
#include "core/dispatch.h"
#include "host/application.h"
#include "host/builder.h"
#include "platform/thread.h"

namespace halbor::app {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
// How long the end may take, from the close of the last window (or a termination signal) to
// the exit: what is still running by then ends with the process.
constexpr std::chrono::seconds kShutdownBudget{2};

}  // namespace

int run_workbench(const WorkbenchOptions& options) {
  // 1. The application builder with its defaults (this run's key among them).
  auto builder =
      host::Builder::create(host::BuilderOptions{options.automation, options.prepare_view});
  if (!builder) {
    std::fprintf(stderr, "error while running Halbor Studio: %s\n", builder.error().c_str());
    return 1;
  }
  // 2. The Flutter process state, then the terminal process state, both empty.
  auto states = make_managed_states();
  core::ManagedStates* managed = states.get();
  builder->manage(std::move(states));
  // 3. The dialog plug-in, then the URL opener.
  builder->plugin(host::dialog_plugin());
  builder->plugin(host::opener_plugin());
  // 4. The command dispatch as the one handler, and a setup hook that does nothing; at the
  // end, the children the calls left go first.
  builder->invoke_handler(
      [](core::CommandInvocation& call) { return core::dispatch_command(command_table(), call); });
  builder->setup([]() -> std::expected<void, std::string> { return {}; });
  builder->on_shutdown([managed] { end_managed_processes(*managed); });

  // 5. The application context, built on a thread of its own with an 8 MiB stack.
  std::optional<host::AppContext> context;
  auto built = platform::run_on_thread_with_stack(
      "app-context", kContextThreadStack, [&context, page_files = embedded_page_files()] {
        try {
          context = build_app_context(page_files);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "building the application context failed: %s\n", e.what());
        }
      });
  if (!built) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                 built.error().text().c_str());
    return 1;
  }
  if (!context) {
    std::fputs("the generated application context failed during its creation\n", stderr);
    return 101;
  }

  // 6. The application and its event loop, until the last window closes or the process is
  // asked to end; then its orderly end.
  auto application = std::move(*builder).build(std::move(*context));
  if (!application) {
    std::fprintf(stderr, "error while running Halbor Studio: %s\n", application.error().c_str());
    return 1;
  }
  (*application)->run();
  if (!(*application)->shutdown(std::chrono::steady_clock::now() + kShutdownBudget)) {
    // A call still runs and may reach anything the process would now tear down: the process
    // ends under it instead.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace halbor::app
