#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace halbor::platform {

// Every program named `name` in the folders of PATH, in PATH order: here each executable
// regular file of that name (what `which -a` prints); on Windows what `where` lists, the file
// of that very name and then the name with each extension of PATHEXT, in each folder in turn.
// Empty PATH entries and relative entries are skipped, so the current folder is never
// searched. A name containing a folder separator gives nothing.
std::vector<std::filesystem::path> find_all_on_path(std::string_view name);

}  // namespace halbor::platform
