#include "workspace/git_clone.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/project_path.h"
#include "core/text.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "workspace/git_runner.h"

namespace halbor::workspace {

std::optional<std::string> split_repository_url(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  const std::size_t separator = url.find_last_of("/:");
  std::string_view name = separator == std::string_view::npos ? url : url.substr(separator + 1);
  while (name.ends_with(".git")) name.remove_suffix(4);
  name = core::trim(name);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

}  // namespace halbor::workspace

namespace halbor::workspace {

using core::CommandResult;
namespace {

bool accepted_url(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://") || url.starts_with("git@");
}

// Anything of that name counts, a dangling link too (git would not clone over it either).
bool name_taken(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace

CommandResult git_clone(const std::string& repository_url, const std::string& destination) {
  const std::string url(core::trim(repository_url));
  if (!accepted_url(url)) {
    return core::command_error("Enter a valid HTTPS or SSH Git repository URL.");
  }
  const std::filesystem::path folder = platform::path_from_text(core::trim(destination));
  if (!platform::is_directory(folder)) {
    return core::command_error("Clone destination must be an existing directory.");
  }
  auto name = workspace::split_repository_url(url);
  if (!name) return core::command_error("Could not determine repository name from the URL.");
  const std::filesystem::path target = folder / platform::path_from_text(*name);
  if (name_taken(target)) {
    return core::command_error(
        fmt::format("A folder named '{}' already exists in the selected destination.", *name));
  }

  // "--" keeps the URL and the target from ever being read as options. Progress is asked for
  // so that a transfer that moves is told from one that stalls.
  auto output = workspace::start_git(
      std::nullopt, {"clone", "--progress", "--", url, platform::path_string(target)},
      workspace::GitUse::Network);
  if (!output) return std::unexpected(output.error());
  if (output->stalled) return std::unexpected(workspace::stalled_error(*output));
  if (!output->status.success()) {
    return core::command_error(std::string(core::trim(workspace::git_output_text(*output))));
  }
  return core::Json(core::path_text(target));
}

}  // namespace halbor::workspace
