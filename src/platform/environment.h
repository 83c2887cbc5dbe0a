#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halbor::platform {

// The value of an environment variable of the workbench's own environment; none when unset.
std::optional<std::string> get_env(const char* name);

// The variable that names the user's home folder (HOME; USERPROFILE on Windows), when set.
std::optional<std::string> home_variable();

// The user's home folder: the home variable when set and not empty, else the account's folder.
std::optional<std::filesystem::path> home_directory();
// The account's home folder only: the password entry's; on Windows HOMEDRIVE joined with
// HOMEPATH when both are set.
std::optional<std::filesystem::path> account_home_directory();

// Where the Android SDK manager installs the SDK by default: the home folder's Android/Sdk;
// on Windows LOCALAPPDATA's Android\Sdk. None when the folder it lies in is not known.
std::optional<std::filesystem::path> default_android_sdk_folder();

// The user's shell: SHELL when set and non-empty, else the password entry's, else /bin/sh; on
// Windows the command interpreter, cmd.exe.
std::filesystem::path user_shell();

}  // namespace halbor::platform
