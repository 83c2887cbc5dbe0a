#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.h"
#include "core/json.h"

namespace halbor::workspace {

// One entry of a folder listing.
struct FileEntry {
  std::string name;  // as the listing gives it, bytes that are not UTF-8 as U+FFFD
  // The listed folder's real path joined with the name (where a link leads, for a link), as
  // text the same way: the path that a search names the file by.
  std::string path;
  bool is_dir = false;
};

core::Json to_json(const FileEntry& entry);

// Display order, in place: folders first, then by name after full Unicode lower-casing
// compared byte by byte; names equal after lower-casing keep their order.
void sort_file_entries(std::vector<FileEntry>& entries);

// `name` put after `folder` as a further component: a "/" between them unless the folder is
// empty or already ends with one.
std::string join_path(std::string_view folder, std::string_view name);

// The file that the read and write commands act on: `file_path` itself when absolute, else
// joined to `project_path`. There is no check that it lies inside the project.
std::string project_file_path(std::string_view project_path, std::string_view file_path);

// The project file command bodies; errors are their answer texts. A name that is not UTF-8
// on disk reaches them as it is listed (its bad bytes as U+FFFD) and still names that file:
// where such a path names nothing, the one name in its folder that reads so is taken (two or
// more such names fail the read or write, which then creates nothing).
core::CommandResult list_project_files(const std::string& path);
core::CommandResult read_project_file(const std::string& project_path,
                                      const std::string& file_path);
core::CommandResult write_project_file(const std::string& project_path,
                                       const std::string& file_path, const std::string& content);
core::CommandResult open_file(const std::string& path);

}  // namespace halbor::workspace
