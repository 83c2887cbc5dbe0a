/*
 * Answers home folder, Android SDK and shell questions from the process environment and the
 * current user's password entry: home and shell prefer a non-empty variable and fall back to the
 * entry.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/tool_names.h"

namespace halbor::platform {
namespace {

// The entry's pw_dir and pw_shell point into `buffer`, so the caller must keep it alive while
// reading them; an entry too large for the fixed 16 KiB, or a failed lookup, gives none.
std::optional<passwd> password_entry(std::vector<char>& buffer) {
  passwd entry{};
  passwd* found = nullptr;
  buffer.resize(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return std::nullopt;
  }
  return entry;
}

}  // namespace

std::optional<std::string> get_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> account_home_directory() {
  std::vector<char> buffer;
  auto entry = password_entry(buffer);
  if (!entry || entry->pw_dir == nullptr || *entry->pw_dir == '\0') return std::nullopt;
  return std::filesystem::path(entry->pw_dir);
}

std::optional<std::string> home_variable() { return get_env("HOME"); }

std::optional<std::filesystem::path> home_directory() {
  if (auto home = home_variable(); home && !home->empty()) return std::filesystem::path(*home);
  return account_home_directory();
}

std::optional<std::filesystem::path> default_android_sdk_folder() {
  auto home = home_directory();
  if (!home) return std::nullopt;
  return *home / tool_names::kAndroidSdkHomeFolder;
}

std::filesystem::path user_shell() {
  if (auto shell = get_env("SHELL"); shell && !shell->empty()) return *shell;
  std::vector<char> buffer;
  if (auto entry = password_entry(buffer);
      entry && entry->pw_shell != nullptr && *entry->pw_shell != '\0') {
    return entry->pw_shell;
  }
  return "/bin/sh";
}

}  // namespace halbor::platform
