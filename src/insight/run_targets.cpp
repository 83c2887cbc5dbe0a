/*
 * Turns Flutter's device listings into run targets in two ways. list_run_targets resolves a
 * project, checks its platform folders, and parses the human-readable flutter devices table with
 * parse_device_table, keeping only devices whose platform folder exists. list_flutter_devices uses
 * discovery without a project, asks for machine JSON, and parses it through parse_machine_devices
 * and device_to_run_target, with no folder filter. Each target gets the status Available, and
 * to_json turns a list into an array of objects.
 */
#include "insight/run_targets.h"

#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "core/project_path.h"
#include "core/text.h"
#include "core/tool_discovery.h"
#include "core/tool_execution.h"
#include "project/flutter_version.h"

namespace halbor::insight {
namespace {

using project::kFlutterBullet;
constexpr const char* kAvailable = "Available";

// The table's platform column, first matching row winning; the folder the project needs.
struct TablePlatform {
  std::string_view marker;
  const char* platform;
  bool PlatformFolders::*folder;
};
// Row order matters. The platform column is tested against these markers from top to bottom with a
// substring search, and the first hit decides, even when its folder is missing.
constexpr std::array<TablePlatform, 6> kTablePlatforms = {{
    {"web-javascript", "Web", &PlatformFolders::web},
    {"windows-x64", "Windows", &PlatformFolders::windows},
    {"android", "Android", &PlatformFolders::android},
    {"ios", "iOS", &PlatformFolders::ios},
    {"macos", "macOS", &PlatformFolders::macos},
    {"linux", "Linux", &PlatformFolders::linux},
}};

// The JSON's "targetPlatform"; what no row names is "Other".
struct MachinePlatform {
  std::string_view marker;
  const char* platform;
};
constexpr std::array<MachinePlatform, 5> kMachinePlatforms = {{
    {"web-javascript", "Web"},
    {"windows", "Windows"},
    {"android", "Android"},
    {"ios", "iOS"},
    {"macos", "macOS"},
}};

bool is_table_noise(std::string_view line) {
  return line.empty() || line.starts_with("Found ") || line.starts_with("Run ") ||
         line.starts_with("If you expected");
}

// The line's fields: every "•" read as "|", split at every "|", each field trimmed; empty
// fields count.
std::vector<std::string> table_fields(std::string_view line) {
  std::string bars;
  bars.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The index jumps past the rest of the separator so none of its characters are copied.
    if (line.substr(i).starts_with(kFlutterBullet)) {
      bars += '|';
      i += kFlutterBullet.size() - 1;
    } else {
      bars += line[i];
    }
  }
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t bar = bars.find('|', start);
    // On the last field bar is npos, and substr clamps the oversized length to the rest of the
    // text.
    fields.emplace_back(core::trim(std::string_view(bars).substr(start, bar - start)));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return fields;
}

const char* machine_platform(std::string_view target_platform) {
  for (const MachinePlatform& row : kMachinePlatforms) {
    if (target_platform.find(row.marker) != std::string_view::npos) return row.platform;
  }
  return "Other";
}

// A diagnostic nobody sees unless the workbench's streams are redirected.
void diagnose(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

std::vector<RunTarget> parse_device_table(std::string_view output, const PlatformFolders& folders) {
  std::vector<RunTarget> targets;
  for (std::string_view raw : core::split_lines(output)) {
    std::string_view line = core::trim(raw);
    if (is_table_noise(line)) continue;
    auto fields = table_fields(line);
    // Lines with fewer than three fields lack the platform column and are skipped. Example: "My
    // Phone • abc123 • android-arm64 • Android 14" gives four fields; the third matches android,
    // and with an android folder a target is built from the second and first fields.
    if (fields.size() < 3) continue;
    for (const TablePlatform& row : kTablePlatforms) {
      if (fields[2].find(row.marker) == std::string_view::npos) continue;
      if (folders.*row.folder) {
        targets.push_back(
            RunTarget{std::move(fields[1]), std::move(fields[0]), row.platform, kAvailable});
      }
      // Stops at the first matching row even when its folder is absent, so the device is dropped
      // rather than matched against a later row.
      break;
    }
  }
  return targets;
}

std::optional<RunTarget> device_to_run_target(const core::Json& device) {
  if (!device.is_object()) return std::nullopt;
  auto id = device.find("id");
  // An entry without a string id is dropped. A missing or non-string name falls back to the id.
  if (id == device.end() || !id->is_string()) return std::nullopt;
  RunTarget target;
  target.id = id->get<std::string>();
  auto name = device.find("name");
  target.name = name != device.end() && name->is_string() ? name->get<std::string>() : target.id;
  auto platform = device.find("targetPlatform");
  // A missing or non-string targetPlatform is searched as empty text and so maps to Other.
  target.platform = machine_platform(platform != device.end() && platform->is_string()
                                         ? platform->get_ref<const std::string&>()
                                         : std::string_view());
  target.status = kAvailable;
  return target;
}

std::expected<std::vector<RunTarget>, std::string> parse_machine_devices(std::string_view output) {
  auto devices = core::parse_json(output);
  // The parser's error text is passed through unchanged.
  if (!devices) return std::unexpected(devices.error());
  if (!devices->is_array()) {
    return std::unexpected(fmt::format("expected a JSON array, found {}", devices->type_name()));
  }
  std::vector<RunTarget> targets;
  // Entries that are not objects or lack an id are skipped without failing the whole list.
  for (const core::Json& device : *devices) {
    if (auto target = device_to_run_target(device)) targets.push_back(std::move(*target));
  }
  return targets;
}

std::expected<std::vector<RunTarget>, core::CommandError> list_run_targets(
    std::string_view project_path) {
  auto resolved = core::resolve_project_path(project_path);
  if (!resolved) return std::unexpected(resolved.error());
  const std::filesystem::path& folder = *resolved;

  const PlatformFolders folders = probe_platform_folders(folder);

  auto flutter = core::discover_tools(folder).flutter;
  // No Flutter, or a failed devices run, gives an empty list rather than an error; only path
  // resolution fails.
  if (!flutter) return std::vector<RunTarget>{};
  auto output = core::run_tool_output(*flutter, {"devices"});
  if (!output) return std::vector<RunTarget>{};
  return parse_device_table(*output, folders);
}

std::vector<RunTarget> list_flutter_devices() {
  // Discovery gets no project, so no SDK pinned by a project applies here.
  auto flutter = core::discover_tools(std::nullopt).flutter;
  if (!flutter) {
    diagnose(stdout, "Flutter was NOT discovered.");
    return {};
  }
  auto output = core::run_tool_output(*flutter, {"devices", "--machine"});
  if (!output) {
    diagnose(stdout, "Flutter devices command returned NONE.");
    return {};
  }
  auto targets = parse_machine_devices(*output);
  // Each failure writes one diagnostic line, to stdout or stderr, and still returns an empty list
  // to the caller.
  if (!targets) {
    diagnose(stderr, "Failed to parse Flutter devices JSON: " + targets.error());
    return {};
  }
  return *std::move(targets);
}

core::Json to_json(const std::vector<RunTarget>& targets) {
  core::Json json = core::Json::array();
  for (const RunTarget& target : targets) {
    core::Json entry = core::Json::object();
    entry["id"] = target.id;
    entry["name"] = target.name;
    entry["platform"] = target.platform;
    entry["status"] = target.status;
    json.push_back(std::move(entry));
  }
  return json;
}

}  // namespace halbor::insight
