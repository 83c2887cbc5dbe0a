/*
 * Joins the app's own greet command with the workspace, doctor and insight commands into one
 * constant table built at compile time. It also creates and ends the states those commands share;
 * only the workspace commands register any.
 */
#include "app/command_table.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "core/command_binding.h"
#include "doctor/commands.h"
#include "insight/commands.h"
#include "workspace/commands.h"

namespace halbor::app {
namespace {

// The one command that belongs to no room.
void greet(core::CommandInvocation& call) {
  std::string name;
  // When take_string returns false, greet returns without calling answer itself.
  if (!core::take_string(call, "name", name)) return;
  core::answer(call, core::CommandResult(
                         core::Json(fmt::format("Hello, {}! Welcome to Halbor Studio.", name))));
}

constexpr std::array<core::CommandEntry, 1> kAppCommands{{
    {"greet", core::CommandKind::CommandLoop, greet},
}};

constexpr auto kJoined =
    core::join_commands(kAppCommands, workspace::kCommands, doctor::kCommands, insight::kCommands);
// Adding or removing a command in any of the four parts changes this count, and the build fails
// until it is updated.
static_assert(kJoined.entries.size() == 32);

constexpr core::CommandTable kTable(kJoined);

}  // namespace

const core::CommandTable& command_table() { return kTable; }

std::unique_ptr<core::ManagedStates> make_managed_states() {
  auto states = std::make_unique<core::ManagedStates>();
  workspace::manage_states(*states);
  return states;
}

void end_managed_processes(core::ManagedStates& states) { workspace::end_processes(states); }

}  // namespace halbor::app
