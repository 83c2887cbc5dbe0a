/*
 * Reads the process environment as UTF-16 and returns values as UTF-8 strings or paths. The home
 * folder comes from USERPROFILE, with HOMEDRIVE plus HOMEPATH as the fallback.
 */
#include "platform/environment.h"

#include "platform/win32/support.h"

namespace halbor::platform {

std::optional<std::string> get_env(const char* name) {
  auto value = win32::get_env_wide(win32::widen(name).c_str());
  if (!value) return std::nullopt;
  return win32::narrow(*value);
}

// The raw USERPROFILE value, which may be empty, unlike what home_directory accepts.
std::optional<std::string> home_variable() { return get_env("USERPROFILE"); }

std::optional<std::filesystem::path> account_home_directory() {
  auto drive = win32::get_env_wide(L"HOMEDRIVE");
  auto folder = win32::get_env_wide(L"HOMEPATH");
  // Both parts are needed; either one missing gives no folder.
  if (!drive || !folder) return std::nullopt;
  // "C:" joined with "\Users\ann" is "C:\Users\ann".
  return std::filesystem::path(*drive) / std::filesystem::path(*folder);
}

std::optional<std::filesystem::path> home_directory() {
  // An empty profile variable names no folder, as an empty HOME does elsewhere.
  if (auto profile = win32::get_env_wide(L"USERPROFILE"); profile && !profile->empty()) {
    return std::filesystem::path(*profile);
  }
  return account_home_directory();
}

std::optional<std::filesystem::path> default_android_sdk_folder() {
  auto local = win32::get_env_wide(L"LOCALAPPDATA");
  if (!local) return std::nullopt;
  return std::filesystem::path(*local) / L"Android" / L"Sdk";
}

std::filesystem::path user_shell() { return L"cmd.exe"; }

}  // namespace halbor::platform
