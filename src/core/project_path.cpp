/*
 * Turns a project path from the page into its canonical folder, or a command error, and turns
 * paths back into text for answers.
 */
#include "core/project_path.h"

#include "core/text.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace halbor::core {

std::expected<std::filesystem::path, CommandError> resolve_project_path(std::string_view path) {
  const std::filesystem::path folder = platform::path_from_text(path);
  // Checked before canonicalising, so a missing path or a plain file gets the directory message
  // rather than a resolve failure.
  if (!platform::is_directory(folder)) {
    return command_error("Project path is not a directory.");
  }
  auto canonical = platform::canonical_path(folder);
  if (!canonical) {
    return command_error("Failed to resolve project path: " + canonical.error().text());
  }
  return *std::move(canonical);
}

std::string path_text(const std::filesystem::path& path) {
  return decode_utf8_lossy(platform::path_string(path));
}

}  // namespace halbor::core
