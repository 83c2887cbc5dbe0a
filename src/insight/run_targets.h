#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.h"
#include "core/json.h"
#include "insight/platform_folders.h"

namespace halbor::insight {

// One place to run a project.
struct RunTarget {
  std::string id;        // what `flutter run -d` accepts
  std::string name;      // as the tool shows it
  std::string platform;  // "Web", "Windows", "Android", "iOS", "macOS", "Linux" or "Other"
  std::string status;    // always "Available"
};

// The rows of `flutter devices` (its human-readable table) whose platform the folders
// support, in listing order. Headings, hints and lines that are no device row are skipped.
std::vector<RunTarget> parse_device_table(std::string_view output, const PlatformFolders& folders);

// A device of `flutter devices --machine`; none unless it is an object with a string "id".
std::optional<RunTarget> device_to_run_target(const core::Json& device);

// The devices of a `flutter devices --machine` text, which must be one JSON array (white
// space around it allowed); otherwise the reason.
[[nodiscard]] std::expected<std::vector<RunTarget>, std::string> parse_machine_devices(
    std::string_view output);

// Resolves the project folder, finds Flutter (the project's pinned SDK first) and lists the
// devices the project can run on. Fails only with resolve_project_path's texts; no Flutter or
// no output gives an empty list. Blocking.
[[nodiscard]] std::expected<std::vector<RunTarget>, core::CommandError> list_run_targets(
    std::string_view project_path);

// Every device the Flutter tool reports, whatever its platform. Never fails: each breakdown
// (no Flutter, no output, not one JSON array) writes one diagnostic line to the standard
// streams and gives an empty list. Blocking.
std::vector<RunTarget> list_flutter_devices();

core::Json to_json(const std::vector<RunTarget>& targets);

}  // namespace halbor::insight
