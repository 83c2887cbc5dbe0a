#pragma once

// What the process and pseudo-terminal facilities share to start a program.

#include <expected>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "platform/os_error.h"

namespace halbor::platform::posix {

// posix_spawn's attributes and file actions, released on destruction.
class SpawnAttributes final {
 public:
  SpawnAttributes();
  ~SpawnAttributes();
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  // The program leads a session of its own, with no signal blocked and every signal at its
  // default disposition, whatever the workbench set for itself.
  void start_in_own_session();

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
};

// The workbench's environment with `overrides` set; of repeated names the last one wins.
std::vector<std::string> spawn_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides);

// Starts `program` with `args` as argv[1..] and `environment` as its whole environment, as
// `sa` sets it up. A program with a "/" is started as it is, a bare name is looked up through
// PATH. Gives the child's pid; ENOENT for an empty name, or the reason it could not start
// (no child then runs).
[[nodiscard]] std::expected<pid_t, OsError> spawn_program(SpawnAttributes& sa,
                                                          const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          std::vector<std::string> environment);

}  // namespace halbor::platform::posix
