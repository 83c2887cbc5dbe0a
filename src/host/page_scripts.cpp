/*
 * Returns a new copy of the bridge script in which every "@RUN_KEY@" marker holds this run's key.
 */
#include "host/page_scripts.h"

namespace halbor::host {

std::string render_bridge_script(std::string_view run_key) {
  constexpr std::string_view kPlaceholder = "@RUN_KEY@";
  std::string script(kBridgeScript);
  for (std::size_t at = script.find(kPlaceholder); at != std::string::npos;
       at = script.find(kPlaceholder, at + run_key.size())) {
    script.replace(at, kPlaceholder.size(), run_key);
  }
  return script;
}

}  // namespace halbor::host
