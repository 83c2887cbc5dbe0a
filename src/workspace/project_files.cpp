#include "workspace/project_files.h"

#include <algorithm>
#include <cerrno>
#include <numeric>

#include "core/text.h"
#include "platform/directory.h"
#include "platform/file_io.h"
#include "platform/open_with.h"

namespace halbor::workspace {
namespace {

// Tool and build folders that the tree does not show (a file of such a name is shown).
constexpr std::string_view kListingSkippedFolders[] = {
    ".git", "build", ".idea", "target", ".gradle", ".dart_tool", "node_modules"};

bool is_skipped_folder_name(std::string_view name) {
  return std::find(std::begin(kListingSkippedFolders), std::end(kListingSkippedFolders), name) !=
         std::end(kListingSkippedFolders);
}

// Far beyond any file an editor tab can hold, well below what would exhaust memory.
constexpr std::size_t kMaxReadBytes = std::size_t{256} << 20;
constexpr const char* kTooLargeToRead = "Failed to read file: file is larger than 256 MiB";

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
  std::string joined(folder);
  if (!joined.empty() && !joined.ends_with('/')) joined.push_back('/');
  joined.append(name);
  return joined;
}

std::string project_file_path(std::string_view project_path, std::string_view file_path) {
  if (file_path.starts_with('/')) return std::string(file_path);
  return join_path(project_path, file_path);
}

}  // namespace halbor::workspace

namespace halbor::workspace {

using core::CommandResult;

using workspace::FileEntry;

CommandResult list_project_files(const std::string& path) {
  const auto status = platform::file_status(path);
  if (!status) return core::command_error("Directory does not exist.");
  if (status->kind != platform::FileKind::Folder) {
    return core::command_error("Path is not a directory.");
  }
  auto listing = platform::DirectoryListing::open(path);
  if (!listing) {
    return core::command_error("Failed to read directory: " + listing.error().text());
  }
  std::vector<FileEntry> entries;
  for (;;) {
    auto entry = listing->next();
    if (!entry) return core::command_error("Failed to read entry: " + entry.error().text());
    if (!*entry) break;
    const std::string_view name = (*entry)->name;
    std::string entry_path = workspace::join_path(path, name);
    const bool is_dir = (*entry)->kind == platform::FileKind::Folder;
    if (is_dir && workspace::is_skipped_folder_name(name)) continue;
    entries.push_back(
        FileEntry{core::decode_utf8_lossy(name), core::decode_utf8_lossy(entry_path), is_dir});
  }
  workspace::sort_file_entries(entries);
  core::Json answer = core::Json::array();
  for (const FileEntry& entry : entries) answer.push_back(workspace::to_json(entry));
  return answer;
}

CommandResult read_project_file(const std::string& project_path, const std::string& file_path) {
  const std::string path = workspace::project_file_path(project_path, file_path);
  const auto status = platform::file_status(path);
  if (!status) return core::command_error("File does not exist.");
  if (status->kind != platform::FileKind::Regular) {
    return core::command_error("Selected path is not a file.");
  }
  auto bytes = platform::read_regular_file(path, workspace::kMaxReadBytes);
  if (!bytes) {
    if (bytes.error().code == EFBIG) return core::command_error(workspace::kTooLargeToRead);
    return core::command_error("Failed to read file: " + bytes.error().text());
  }
  if (!core::is_valid_utf8(*bytes)) {
    return core::command_error("Failed to read file: stream did not contain valid UTF-8");
  }
  return core::Json(*std::move(bytes));
}

CommandResult write_project_file(const std::string& project_path, const std::string& file_path,
                                 const std::string& content) {
  const std::string path = workspace::project_file_path(project_path, file_path);
  // The parent of "a/b/" is "a", as for "a/b".
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const std::filesystem::path parent = std::filesystem::path(trimmed).parent_path();
  if (!parent.empty() && parent != std::filesystem::path(trimmed)) {
    if (auto made = platform::create_missing_directories(parent); !made) {
      return core::command_error("Failed to create directory: " + made.error().text());
    }
  }
  if (auto saved = platform::save_file(path, content); !saved) {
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
