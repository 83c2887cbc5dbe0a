/*
 * Runs a safe fix on a Flutter project: either the verification alone (pub get and analyze) or an
 * update of one direct dependency. The update reads the current locked version, which for a
 * workspace package comes from the root's lock. It then requires a fresh `pub outdated` run to
 * still offer the same candidate. Next it backs up pubspec.yaml and the lock, rewrites the version
 * and verifies. If verification fails, rollback_pubspec writes the backup back. Progress goes out
 * as status events; the `fail` paths and the rollback also emit a failed event, while argument and
 * read errors only return their text.
 */
#include "doctor/safe_fix.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/text.h"
#include "doctor/analysis_steps.h"
#include "doctor/dependency_update.h"
#include "doctor/fix_verification.h"
#include "doctor/package_outdated.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/path_text.h"
#include "project/project_file.h"
#include "project/pub_manifest.h"
#include "project/pubspec_sections.h"

namespace halbor::doctor {
namespace {

using std::filesystem::path;

// The lock as `flutter pub get` may have left it, put back as it was.
std::optional<std::string> restore_lock(const path& lock, const std::optional<std::string>& text) {
  // Saved text means a lock existed before the fix and is written back. No text means there was no
  // lock, so any lock that pub get created is deleted. Gives the error text, or nullopt on
  // success.
  if (text) {
    if (auto saved = platform::save_file(lock, *text); !saved) return saved.error().text();
    return std::nullopt;
  }
  if (!platform::exists(lock)) return std::nullopt;
  std::error_code error;
  // remove returns false both when the file is already gone and when it fails. Only a set error
  // code counts as failure, so a lock that vanished after the exists check is not an error.
  if (!std::filesystem::remove(lock, error) && error) return platform::os_error_text(error.value());
  return std::nullopt;
}

std::expected<std::string, std::string> run_dependency_update(
    const core::AppHandle& app, const path& project, const std::optional<std::string>& package_arg,
    const std::optional<std::string>& candidate_arg) {
  // To fail is to say so in the final event as well; to stop is to answer the error only.
  const auto fail = [&](std::string text) -> std::unexpected<std::string> {
    emit_fix_failed(app, text);
    return std::unexpected(std::move(text));
  };
  const auto stop = [](std::string text) { return std::unexpected(std::move(text)); };

  if (!package_arg) return stop("Package name is required for dependency update.");
  if (!candidate_arg) return stop("Candidate version is required for dependency update.");
  // Trimmed before the empty checks, so an argument of only spaces is rejected as empty.
  const std::string package(core::trim(*package_arg));
  const std::string candidate(core::trim(*candidate_arg));
  if (package.empty()) return stop("Package name cannot be empty.");
  if (candidate.empty()) return stop("Candidate version cannot be empty.");

  emit_fix_status(app, fmt::format("Checking current version of {}...", package));
  // The lock of a workspace package is the workspace root's: that is the one pub rewrites.
  const project::PubProject pub = project::read_pub_project(project);
  const path& lock_path = pub.lock.path;
  const LockVersions& locks = read_lock_versions(pub.lock);
  const auto locked = locks.find(package);
  const bool lock_has_version = locked != locks.end();
  // A package missing from the lock shows as "unknown" in the messages, and the already-resolved
  // check below cannot fire for it.
  const std::string current_version = lock_has_version ? locked->second : "unknown";

  auto pubspec = project::read_text_file(project / "pubspec.yaml");
  if (!pubspec) return stop(fmt::format("Failed to read pubspec.yaml: {}", pubspec.error().text));
  if (!project::is_direct_dependency(*pubspec, package)) {
    return fail(fmt::format(
        "Dependency '{}' was not found as a direct dependency in pubspec.yaml. It may be a "
        "transitive dependency. Safe Fix only updates direct dependencies.",
        package));
  }
  if (lock_has_version && current_version == candidate) {
    return fail(fmt::format("Package '{}' is already resolved at version {}.", package, candidate));
  }

  emit_fix_status(app, fmt::format("Verifying safe candidate {}...", candidate));
  // `pub outdated` is run again here, so the candidate is checked against the project as it is
  // now. If Doctor proposed 2.1.0 but the tool now offers 2.2.0, the fix fails and names both
  // versions; no offer at all also fails.
  const auto offered = outdated_candidate(run_pub_outdated(project), package);
  if (!offered) {
    return fail(
        fmt::format("The proposed version {} for '{}' is no longer available as a safe dependency "
                    "candidate. Please run Project Doctor again.",
                    candidate, package));
  }
  if (*offered != candidate) {
    return fail(fmt::format(
        "The dependency candidate changed. Doctor proposed {} for '{}', but the current safe "
        "candidate is {}. Please run Project Doctor again.",
        candidate, package, *offered));
  }
  emit_fix_status(
      app, fmt::format("Candidate verified: {} {} -> {}", package, current_version, candidate));

  emit_fix_status(app, "Creating project backup...");
  PubspecBackup backup;
  // Reading the backup copy fails with `stop`, so no failed event is emitted, even though the
  // candidate checks already passed.
  auto yaml_copy = project::read_text_file(project / "pubspec.yaml");
  if (!yaml_copy) {
    return stop(fmt::format("Failed to create pubspec.yaml backup: {}", yaml_copy.error().text));
  }
  backup.pubspec_yaml = std::move(*yaml_copy);
  backup.lock_path = lock_path;
  // Only a regular lock file is copied. Otherwise pubspec_lock stays empty, which makes the
  // rollback delete whatever lock the verification creates.
  if (project::names_regular_file(lock_path)) {
    auto lock_copy = project::read_text_file(lock_path);
    if (!lock_copy) {
      return stop(fmt::format("Failed to create pubspec.lock backup: {}", lock_copy.error().text));
    }
    backup.pubspec_lock = std::move(*lock_copy);
  }
  emit_fix_status(app, "Backup created successfully.");

  emit_fix_status(app, fmt::format("Updating {} {} -> {}...", package, current_version, candidate));
  auto updated = update_dependency_version(project, package, candidate);
  if (!updated) return fail(updated.error());
  emit_fix_status(app, *updated);

  // On failure the rollback emits the failed event itself, so this return adds none, which keeps
  // the failed event the last one emitted.
  auto verified = verify_with_pub_get_and_analyze(app, project, false);
  if (!verified) return std::unexpected(rollback_pubspec(app, project, backup, verified.error()));

  std::string report = fmt::format(
      "TARGETED DEPENDENCY FIX\n\n{}\n\nPackage: {}\nVersion: {} -> {}\n\n{}\n\nVerification: "
      "flutter pub get completed successfully and flutter analyze completed successfully.",
      *updated, package, current_version, candidate, *verified);
  emit_fix_completed(app, report);
  return report;
}

}  // namespace

// Writes pubspec.yaml first, then the lock; the lock is restored even when the yaml write failed.
// An empty lock_path falls back to the project's own pubspec.lock. When both fail, the text
// reports only the yaml error.
std::string rollback_pubspec(const core::AppHandle& app, const path& project,
                             const PubspecBackup& backup, std::string_view cause) {
  emit_fix_status(app, "Verification failed. Rolling back changes...");
  std::optional<std::string> yaml_error;
  if (auto saved = platform::save_file(project / "pubspec.yaml", backup.pubspec_yaml); !saved) {
    yaml_error = saved.error().text();
  }
  const std::optional<std::string> lock_error = restore_lock(
      backup.lock_path.empty() ? project / "pubspec.lock" : backup.lock_path, backup.pubspec_lock);

  std::string text;
  if (yaml_error) {
    text =
        fmt::format("Safe fix failed and pubspec.yaml rollback also failed: {}. Original error: {}",
                    *yaml_error, cause);
  } else if (lock_error) {
    text =
        fmt::format("Safe fix failed and pubspec.lock rollback also failed: {}. Original error: {}",
                    *lock_error, cause);
  } else {
    text = fmt::format("Safe dependency fix was rolled back because flutter pub get failed.\n\n{}",
                       cause);
  }
  emit_fix_failed(app, text);
  return text;
}

// The path checks return their text without any event. A "pub_get" type runs only the
// verification, and an unrecognised type is answered with both a failed event and the error.
std::expected<std::string, std::string> run_safe_fix(const core::AppHandle& app,
                                                     std::string_view project_text,
                                                     std::string_view fix_type,
                                                     const std::optional<std::string>& package,
                                                     const std::optional<std::string>& candidate) {
  const path project = platform::path_from_text(project_text);
  if (!platform::exists(project)) return std::unexpected("Project path does not exist.");
  if (!platform::is_directory(project)) return std::unexpected("Project path is not a directory.");
  const auto type = fix_type_from_text(fix_type);
  if (type == FixType::PubGet) return verify_with_pub_get_and_analyze(app, project, true);
  if (type == FixType::DependencyUpdate) {
    return run_dependency_update(app, project, package, candidate);
  }
  std::string text = fmt::format("Unsupported safe fix type: {}", fix_type);
  emit_fix_failed(app, text);
  return std::unexpected(std::move(text));
}

}  // namespace halbor::doctor
