#pragma once

// What the process and pseudo-terminal facilities share to start a program.

#include <spawn.h>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace halbor::platform::posix
