#pragma once

#include <string>
#include <string_view>

namespace halbor::host {

// The host's page scripts (compiled in from src/host/scripts at build time).
extern const std::string_view kBridgeScript;
extern const std::string_view kDialogScript;
extern const std::string_view kOpenerScript;

// The bridge script with this run's key in place.
std::string render_bridge_script(std::string_view run_key);

}  // namespace halbor::host
