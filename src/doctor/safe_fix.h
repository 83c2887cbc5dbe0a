#pragma once

// The safe fixes: a dependency update guarded by a fresh candidate check, a backup, a
// verification and a rollback; or the verification alone ("pub_get").

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.h"

namespace halbor::doctor {

// What `pubspec.yaml` and the lock held before the fix (none: no lock file). The lock is
// the project's pubspec.lock, or its workspace root's (empty path: the project's own).
struct PubspecBackup {
  std::string pubspec_yaml;
  std::optional<std::string> pubspec_lock;
  std::filesystem::path lock_path;
};

// Carries out the fix in `project` (used as given, not made canonical), reporting its
// progress as "safe-fix:" events, and gives the final report or the error text. At most one
// final event is emitted, always last. Blocks while the Flutter tool runs.
[[nodiscard]] std::expected<std::string, std::string> run_safe_fix(
    const core::AppHandle& app, std::string_view project, std::string_view fix_type,
    const std::optional<std::string>& package, const std::optional<std::string>& candidate);

// Writes the backup over both files (a lock that did not exist before is removed) and gives
// the final failure text for the verification error `cause`; emits its two events.
std::string rollback_pubspec(const core::AppHandle& app, const std::filesystem::path& project,
                             const PubspecBackup& backup, std::string_view cause);

}  // namespace halbor::doctor
