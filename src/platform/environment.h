#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halbor::platform {

// The value of an environment variable of the workbench's own environment; none when unset.
std::optional<std::string> get_env(const char* name);

// The user's home folder: HOME when set, else the password entry's folder.
std::optional<std::filesystem::path> home_directory();
// The password entry's home folder only (what HOMEDRIVE+HOMEPATH name on other systems).
std::optional<std::filesystem::path> account_home_directory();

// The user's shell: SHELL when set and non-empty, else the password entry's, else /bin/sh.
std::filesystem::path user_shell();

}  // namespace halbor::platform
