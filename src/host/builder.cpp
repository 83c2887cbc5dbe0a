#include "host/builder.h"

#include "host/host.h"
#include "host/page_scripts.h"
#include "host/run_key.h"

namespace halbor::host {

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

std::expected<void, std::string> Builder::run(AppContext context) && {
  if (!states_) states_ = std::make_unique<core::ManagedStates>();
  HostParts parts{options_,           std::move(run_key_), std::move(bridge_script_),
                  std::move(states_), std::move(plugins_), std::move(handler_),
                  std::move(setup_)};
  // The host lives until the process ends: calls and output threads may still reach it
  // while the process goes down.
  auto* host = new Host(std::move(parts), std::move(context));
  if (auto started = host->start(); !started) return std::unexpected(started.error());
  host->run();
  return {};
}

}  // namespace halbor::host
