#pragma once

// The one command table of the program, joined from the rooms' parts, and the states its
// commands share. The program, halbor-invoke and the tests hand these to the dispatch.

#include <memory>

#include "core/command_table.h"
#include "core/managed_states.h"

namespace halbor::app {

// Every command the page may call, in the order they are documented.
const core::CommandTable& command_table();

// The states the commands of the table share, registered in their order: the Flutter process
// state, then the terminal process state, both empty.
std::unique_ptr<core::ManagedStates> make_managed_states();

// Ends what the calls left running in `states` (the Flutter run, the terminals' shells).
// Waits for a state whose lock a command still holds.
void end_managed_processes(core::ManagedStates& states);

}  // namespace halbor::app
