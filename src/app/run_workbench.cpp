#include "app/run_workbench.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "app/app_context.h"
#include "app/command_table.h"
#include "app/page_files.h"
#include "core/dispatch.h"
#include "host/builder.h"
#include "platform/thread.h"

namespace halbor::app {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Ends what the calls left running (the Flutter run, the terminals' shells) once the windows
// are gone. A command that still holds a state keeps it; the process ends all the same.
void end_children(core::ManagedStates* states) {
  if (states == nullptr) return;
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([states, done] {
    end_managed_processes(*states);
    done->set_value();
  }).detach();
  finished.wait_for(std::chrono::seconds(2));
}

}  // namespace

int run_workbench(const WorkbenchOptions& options) {
  // 1. The application builder with its defaults (this run's key among them).
  auto builder =
      host::Builder::create(host::BuilderOptions{options.automation, options.paint_probe});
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
  // 4. The command dispatch as the one handler, and a setup hook that does nothing.
  builder->invoke_handler(
      [](core::CommandInvocation& call) { return core::dispatch_command(command_table(), call); });
  builder->setup([]() -> std::expected<void, std::string> { return {}; });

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

  // 6. The application and its event loop, until the last window closes.
  auto ran = std::move(*builder).run(std::move(*context));
  if (!ran) {
    std::fprintf(stderr, "error while running Halbor Studio: %s\n", ran.error().c_str());
    return 1;
  }
  end_children(managed);
  return 0;
}

}  // namespace halbor::app
