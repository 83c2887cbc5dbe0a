/*
 * Assembles the parts of an application and turns them into a running Host wrapped in an
 * Application. create draws the run key and renders the bridge script before any setter runs, and
 * the chained setters then fill HostParts. build runs on an rvalue builder, moves the parts into a
 * Host and starts it; when starting fails, it shuts the host down within a short grace.
 * Application forwards run and shutdown to the host and shuts the host down again when it is
 * destroyed.
 */
#include "host/builder.h"

#include <chrono>

#include "host/application.h"
#include "host/host.h"
#include "host/page_scripts.h"
#include "host/run_key.h"

namespace halbor::host {
namespace {

// What an application that is freed without an orderly shutdown gives its calls to end.
constexpr std::chrono::milliseconds kFailedStartGrace{500};

}  // namespace

Plugin dialog_plugin() { return Plugin{"dialog", std::string(kDialogScript)}; }

Plugin opener_plugin() { return Plugin{"opener", std::string(kOpenerScript)}; }

std::expected<Builder, std::string> Builder::create(BuilderOptions options) {
  // The key comes first because the bridge script embeds it, so a failure here leaves no builder
  // at all.
  auto key = draw_run_key();
  if (!key) return std::unexpected("failed to draw the run key: " + key.error());
  Builder builder;
  builder.parts_.options = std::move(options);
  builder.parts_.run_key = std::move(*key);
  builder.parts_.bridge_script = render_bridge_script(builder.parts_.run_key);
  return builder;
}

Builder& Builder::manage(std::unique_ptr<core::ManagedStates> states) {
  parts_.states = std::move(states);
  return *this;
}

Builder& Builder::plugin(Plugin plugin) {
  parts_.plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  parts_.handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  parts_.setup = std::move(hook);
  return *this;
}

Builder& Builder::on_shutdown(ShutdownHook hook) {
  parts_.shutdown = std::move(hook);
  return *this;
}

std::expected<std::unique_ptr<Application>, std::string> Builder::build(AppContext context) && {
  // A builder on which manage was never called still hands the host an empty states object rather
  // than a null one.
  if (!parts_.states) parts_.states = std::make_unique<core::ManagedStates>();
  auto host = std::make_unique<Host>(std::move(parts_), std::move(context));
  if (auto started = host->start(); !started) {
    (void)host->shutdown(std::chrono::steady_clock::now() + kFailedStartGrace);
    return std::unexpected(started.error());
  }
  return std::make_unique<Application>(std::move(host));
}

Application::Application(std::unique_ptr<Host> host) : host_(std::move(host)) {}

Application::~Application() {
  // Destroying an Application shuts the host down with the same short grace, and the result is
  // ignored.
  if (host_) (void)host_->shutdown(std::chrono::steady_clock::now() + kFailedStartGrace);
}

void Application::run() { host_->run(); }

bool Application::shutdown(Deadline deadline) { return host_->shutdown(deadline); }

}  // namespace halbor::host
