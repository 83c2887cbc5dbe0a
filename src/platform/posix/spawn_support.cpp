#include "platform/posix/spawn_support.h"

#include <cerrno>
#include <csignal>
#include <string_view>

extern char** environ;

namespace halbor::platform::posix {

SpawnAttributes::SpawnAttributes() {
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);
}

SpawnAttributes::~SpawnAttributes() {
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
}

void SpawnAttributes::start_in_own_session() {
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

std::vector<std::string> spawn_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  const auto overridden = [&](std::string_view entry) {
    for (const auto& [name, value] : overrides) {
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!overridden(*e)) entries.emplace_back(*e);
  }
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    bool replaced_later = false;
    for (std::size_t j = i + 1; j < overrides.size(); ++j) {
      replaced_later |= overrides[j].first == overrides[i].first;
    }
    if (!replaced_later) entries.push_back(overrides[i].first + "=" + overrides[i].second);
  }
  return entries;
}

std::expected<pid_t, OsError> spawn_program(SpawnAttributes& sa, const std::string& program,
                                            const std::vector<std::string>& args,
                                            std::vector<std::string> environment) {
  if (program.empty()) return std::unexpected(OsError{ENOENT, "spawn"});
  std::vector<std::string> arg_storage;
  arg_storage.reserve(args.size() + 1);
  arg_storage.push_back(program);
  for (const auto& arg : args) arg_storage.push_back(arg);
  std::vector<char*> argv;
  for (auto& arg : arg_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const bool bare_name = program.find('/') == std::string::npos;
  const int rc =
      bare_name
          ? ::posix_spawnp(&pid, program.c_str(), &sa.actions, &sa.attr, argv.data(), envp.data())
          : ::posix_spawn(&pid, program.c_str(), &sa.actions, &sa.attr, argv.data(), envp.data());
  if (rc != 0) return std::unexpected(OsError{rc, "spawn " + program});
  return pid;
}

}  // namespace halbor::platform::posix
