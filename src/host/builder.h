#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "core/command_invocation.h"
#include "host/app_context.h"

typedef struct _WebKitWebView WebKitWebView;

namespace halbor::host {

// A framework plug-in: its name (its operations are called "plugin:NAME|operation") and the
// page script it runs in every page, before the page's own code.
struct Plugin {
  std::string name;
  std::string page_script;
};

// The native dialogs: message box, OK/Cancel confirmation, open and save dialogs. Its page
// script turns the page's alert into a message box that is not waited for and confirm into
// a confirmation whose answer arrives as a promise.
Plugin dialog_plugin();

// Opens mailto:, tel:, http: and https: URLs with the desktop's default handler. Its page
// script sends links that open in a new target (or Ctrl- and Shift-clicks) there.
Plugin opener_plugin();

// Called on the main thread with each window's web view, before its page loads; true when
// it has loaded a page of its own in place of the window's. The workbench sets none: this is
// where measurements (bench/) attach their probes.
using ViewHook = std::function<bool(WebKitWebView* view)>;

struct BuilderOptions {
  // WebKitWebDriver may drive the windows: the web context allows automation, windows are
  // created for the automation session, and the page's own alert and confirm stay WebKit's.
  bool automation = false;
  ViewHook prepare_view;
};

// Handles one page call on the command loop thread; false for an unknown command, which the
// framework then answers with "Command {} not found".
using CommandHandler = std::function<bool(core::CommandInvocation&)>;
using SetupHook = std::function<std::expected<void, std::string>()>;
// Ends what the calls left running (child processes, sessions); runs once at shutdown on a
// thread of its own, after page calls are refused and before the command loop ends.
using ShutdownHook = std::function<void()>;

// What the builder assembles and the running application is made from.
struct HostParts {
  BuilderOptions options;
  std::string run_key;
  std::string bridge_script;  // with the run key in place
  std::unique_ptr<core::ManagedStates> states;
  std::vector<Plugin> plugins;
  CommandHandler handler;
  SetupHook setup;
  ShutdownHook shutdown;
};

class Application;

// Assembles the application. Not thread-safe; used on the main thread before run().
class Builder {
 public:
  // A builder with the framework's defaults; draws this run's key and renders the page
  // scripts with it. Fails when the system's random source cannot be read.
  [[nodiscard]] static std::expected<Builder, std::string> create(BuilderOptions options);

  // The managed states every call reaches (its members are registered in their order).
  Builder& manage(std::unique_ptr<core::ManagedStates> states);
  Builder& plugin(Plugin plugin);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_shutdown(ShutdownHook hook);

  // Builds the application from the parts and `context` on the calling thread (the main
  // thread): opens the display, runs the setup hook and opens the configuration's windows.
  // Fails with the framework's error when no display, window or web view can be had or the
  // setup hook fails (what was built is then freed again).
  [[nodiscard]] std::expected<std::unique_ptr<Application>, std::string> build(
      AppContext context) &&;

  // The key page calls must carry (for tests).
  const std::string& run_key() const { return parts_.run_key; }

 private:
  Builder() = default;

  HostParts parts_;
};

}  // namespace halbor::host
