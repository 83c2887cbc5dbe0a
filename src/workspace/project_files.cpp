#include "workspace/project_files.h"

#include <algorithm>
#include <numeric>

#include "core/text.h"
#include "platform/directory.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/open_with.h"
#include "platform/path_text.h"
#include "workspace/tracked_folders.h"

namespace halbor::workspace {
namespace {

// Tool and build folders that the tree does not show (a file of such a name is shown, and so
// is such a folder where Git tracks files in it).
constexpr std::string_view kListingSkippedFolders[] = {
    ".git", "build", ".idea", "target", ".gradle", ".dart_tool", "node_modules"};

bool is_skipped_folder_name(std::string_view name) {
  return std::find(std::begin(kListingSkippedFolders), std::end(kListingSkippedFolders), name) !=
         std::end(kListingSkippedFolders);
}

// Far beyond any file an editor tab can hold, well below what would exhaust memory.
constexpr std::size_t kMaxReadBytes = std::size_t{256} << 20;
constexpr const char* kTooLargeToRead = "Failed to read file: file is larger than 256 MiB";

// The text that stands for bytes that are not UTF-8 in a name as the page has it.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The one name in `folder` that is not UTF-8 and reads as `text` once its bad bytes are shown
// as U+FFFD. None when no name does; an error text when several do.
std::expected<std::optional<std::string>, std::string> undecodable_name(const std::string& folder,
                                                                        std::string_view text) {
  auto listing =
      platform::DirectoryListing::open(platform::path_from_text(folder.empty() ? "." : folder));
  if (!listing) return std::nullopt;
  std::optional<std::string> found;
  for (;;) {
    auto entry = listing->next();
    if (!entry || !*entry) break;
    const std::string_view name = (*entry)->name;
    if (core::is_valid_utf8(name) || core::decode_utf8_lossy(name) != text) continue;
    if (found) return std::unexpected("more than one file's name reads as " + std::string(text));
    found.emplace(name);
  }
  return found;
}

// The file that a path from the page names. The page has a name that is not UTF-8 as text,
// its bad bytes as U+FFFD (as listings and searches answer it); where such a path names
// nothing, each missing part is taken for the one name in its folder that reads so, so that
// reads and writes reach the file the page listed and never make a second one beside it.
std::expected<std::string, std::string> listed_file(const std::string& path) {
  if (path.find(kReplacement) == std::string::npos ||
      platform::exists(platform::path_from_text(path))) {
    return path;
  }
  std::string resolved;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    const std::string folder = resolved;
    if (start > 0) resolved.push_back('/');
    if (part.find(kReplacement) != std::string_view::npos &&
        !platform::exists(platform::path_from_text(resolved + std::string(part)))) {
      auto name = undecodable_name(folder.empty() && start > 0 ? "/" : folder, part);
      if (!name) return std::unexpected(name.error());
      resolved.append(name->value_or(std::string(part)));
    } else {
      resolved.append(part);
    }
    start = end + 1;
  }
  return resolved;
}

}  // namespace

core::Json to_json(const FileEntry& entry) {
  core::Json json = core::Json::object();
  json["name"] = entry.name;
  json["path"] = entry.path;
  json["is_dir"] = entry.is_dir;
  return json;
}

void sort_file_entries(std::vector<FileEntry>& entries) {
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const FileEntry& entry : entries) keys.push_back(core::to_lower_unicode(entry.name));
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (entries[a].is_dir != entries[b].is_dir) return entries[a].is_dir;
    // std::string compares as unsigned bytes, which is code point order for UTF-8.
    return keys[a] < keys[b];
  });
  std::vector<FileEntry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t index : order) sorted.push_back(std::move(entries[index]));
  entries = std::move(sorted);
}

std::string join_path(std::string_view folder, std::string_view name) {
  return platform::join_path_text(folder, name);
}

std::string project_file_path(std::string_view project_path, std::string_view file_path) {
  if (platform::is_absolute_path_text(file_path)) return std::string(file_path);
  return join_path(project_path, file_path);
}

}  // namespace halbor::workspace

namespace halbor::workspace {

using core::CommandResult;

using workspace::FileEntry;

CommandResult list_project_files(const std::string& listed_path) {
  // A folder whose name is not UTF-8, as the listing above it gave it.
  const std::string path = workspace::listed_file(listed_path).value_or(listed_path);
  const std::filesystem::path folder_path = platform::path_from_text(path);
  const auto status = platform::file_status(folder_path);
  if (!status) return core::command_error("Directory does not exist.");
  if (status->kind != platform::FileKind::Folder) {
    return core::command_error("Path is not a directory.");
  }
  auto listing = platform::DirectoryListing::open(folder_path);
  if (!listing) {
    return core::command_error("Failed to read directory: " + listing.error().text());
  }
  // Each entry by one path, the one that search gives it too: the folder's real path and,
  // for a link, where it leads, so that a file opened from the tree and from a search hit is
  // one tab.
  auto real_folder = platform::canonical_path(folder_path);
  const std::string folder = real_folder ? platform::path_string(*real_folder) : path;
  std::vector<FileEntry> entries;
  workspace::TrackedFolders tracked(platform::path_from_text(folder));
  for (;;) {
    auto entry = listing->next();
    if (!entry) return core::command_error("Failed to read entry: " + entry.error().text());
    if (!*entry) break;
    const std::string_view name = (*entry)->name;
    const bool is_dir = (*entry)->kind == platform::FileKind::Folder;
    if (is_dir && workspace::is_skipped_folder_name(name) &&
        (!workspace::TrackedFolders::is_output_name(name) ||
         !tracked.holds_tracked_file(core::decode_utf8_lossy(name)))) {
      continue;
    }
    std::string entry_path = workspace::join_path(folder, name);
    if ((*entry)->is_link) {
      if (auto target = platform::canonical_path(platform::path_from_text(entry_path)))
        entry_path = platform::path_string(*target);
    }
    entries.push_back(
        FileEntry{core::decode_utf8_lossy(name), core::decode_utf8_lossy(entry_path), is_dir});
  }
  workspace::sort_file_entries(entries);
  core::Json answer = core::Json::array();
  for (const FileEntry& entry : entries) answer.push_back(workspace::to_json(entry));
  return answer;
}

CommandResult read_project_file(const std::string& project_path, const std::string& file_path) {
  auto listed = workspace::listed_file(workspace::project_file_path(project_path, file_path));
  if (!listed) return core::command_error("Failed to read file: " + listed.error());
  const std::filesystem::path path = platform::path_from_text(*listed);
  const auto status = platform::file_status(path);
  if (!status) return core::command_error("File does not exist.");
  if (status->kind != platform::FileKind::Regular) {
    return core::command_error("Selected path is not a file.");
  }
  auto bytes = platform::read_regular_file(path, workspace::kMaxReadBytes);
  if (!bytes) {
    if (bytes.error().kind() == platform::OsErrorKind::TooLarge)
      return core::command_error(workspace::kTooLargeToRead);
    return core::command_error("Failed to read file: " + bytes.error().text());
  }
  if (!core::is_valid_utf8(*bytes)) {
    return core::command_error("Failed to read file: stream did not contain valid UTF-8");
  }
  return core::Json(*std::move(bytes));
}

CommandResult write_project_file(const std::string& project_path, const std::string& file_path,
                                 const std::string& content) {
  auto listed = workspace::listed_file(workspace::project_file_path(project_path, file_path));
  if (!listed) return core::command_error("Failed to write file: " + listed.error());
  const std::string& path = *listed;
  // The parent of "a/b/" is "a", as for "a/b".
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const std::filesystem::path parent = platform::path_from_text(trimmed).parent_path();
  if (!parent.empty() && parent != platform::path_from_text(trimmed)) {
    if (auto made = platform::create_missing_directories(parent); !made) {
      return core::command_error("Failed to create directory: " + made.error().text());
    }
  }
  if (auto saved = platform::save_file(platform::path_from_text(path), content); !saved) {
    return core::command_error("Failed to write file: " + saved.error().text());
  }
  return core::Json(nullptr);
}

CommandResult open_file(const std::string& path) {
  // The opener reads a leading "-" as an option; "./" names the same file without that.
  const std::string target = path.starts_with('-') ? "./" + path : path;
  if (auto opened = platform::open_with_default_application(target); !opened) {
    return core::command_error("Failed to open file: " + opened.error().text());
  }
  return core::Json(nullptr);
}

}  // namespace halbor::workspace
