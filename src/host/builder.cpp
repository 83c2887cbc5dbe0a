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
  auto key = draw_run_key();
  if (!key) return std::unexpected("failed to draw the run key: " + key.error());
  Builder builder;
  builder.options_ = options;
  builder.run_key_ = std::move(*key);
  builder.bridge_script_ = render_bridge_script(builder.run_key_);
  return builder;
}

Builder& Builder::manage(std::unique_ptr<core::ManagedStates> states) {
  states_ = std::move(states);
  return *this;
}

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_shutdown(ShutdownHook hook) {
  shutdown_ = std::move(hook);
  return *this;
}

std::expected<std::unique_ptr<Application>, std::string> Builder::build(AppContext context) && {
  if (!states_) states_ = std::make_unique<core::ManagedStates>();
  HostParts parts{options_,           std::move(run_key_), std::move(bridge_script_),
                  std::move(states_), std::move(plugins_), std::move(handler_),
                  std::move(setup_),  std::move(shutdown_)};
  auto host = std::make_unique<Host>(std::move(parts), std::move(context));
  if (auto started = host->start(); !started) {
    (void)host->shutdown(std::chrono::steady_clock::now() + kFailedStartGrace);
    return std::unexpected(started.error());
  }
  return std::make_unique<Application>(std::move(host));
}

Application::Application(std::unique_ptr<Host> host) : host_(std::move(host)) {}

Application::~Application() {
  if (host_) (void)host_->shutdown(std::chrono::steady_clock::now() + kFailedStartGrace);
}

void Application::run() { host_->run(); }

bool Application::shutdown(Deadline deadline) { return host_->shutdown(deadline); }

}  // namespace halbor::host
