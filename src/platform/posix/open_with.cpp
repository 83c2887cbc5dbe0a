#include "platform/open_with.h"

#include <thread>

#include "platform/process.h"

namespace halbor::platform {

std::expected<void, OsError> open_with_default_application(const std::string& target) {
  SpawnOptions options;
  options.program = "xdg-open";
  options.args = {target};
  options.stdout_mode = StdioMode::Null;
  options.stderr_mode = StdioMode::Null;
  // What the desktop opens is the user's, not the workbench's.
  options.ends_with_workbench = false;
  auto child = Child::spawn(options);
  if (!child) return std::unexpected(child.error());
  // Reap it off the caller's thread so no zombie stays behind and nobody waits for it.
  std::thread([c = std::move(*child)]() mutable { (void)c.wait(); }).detach();
  return {};
}

}  // namespace halbor::platform
