#pragma once

// What the process and pseudo-terminal facilities share to start a program.

#include <expected>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "platform/os_error.h"

namespace halbor::platform::posix {

// How a program is started. It always leads a session of its own, with no signal blocked and
// every signal at its default disposition whatever the workbench set for itself, and it gets
// only the descriptors 0, 1 and 2.
struct SpawnSetup {
  // The descriptors that become the program's 0, 1 and 2; -1 leaves that one as the
  // workbench has it.
  int stdio[3] = {-1, -1, -1};
  // When not empty, opened for reading and writing as the program's 0, 1 and 2 in place of
  // `stdio`. Opened by the new session's leader, the terminal becomes its controlling terminal.
  std::string terminal;
  // The program's working folder; the workbench's own when none.
  std::optional<std::string> cwd;
  // Sent to the program when the workbench's process ends, however it ends (killed, crashed);
  // 0 lets the program outlive it.
  int death_signal = 0;
};

// The workbench's environment with `overrides` set; of repeated names the last one wins.
std::vector<std::string> spawn_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides);

// Starts `program` with `args` as argv[1..] and `environment` as its whole environment, as
// `setup` says. A program with a "/" is started as it is, a bare name is looked up through
// PATH. Gives the child's pid; ENOENT for an empty name, or the reason it could not start
// (the working folder, the terminal, the program itself), and then no child runs. Callable
// from any thread: every program is started from one thread that lasts as long as the
// process, since the kernel sends the death signal when the thread that started a program
// ends.
[[nodiscard]] std::expected<pid_t, OsError> spawn_program(const SpawnSetup& setup,
                                                          const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          std::vector<std::string> environment);

}  // namespace halbor::platform::posix
