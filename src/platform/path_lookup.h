#pragma once

#include <filesystem>
#include <vector>

namespace halbor::platform {

// Every executable regular file named `name` in the folders of PATH, in PATH order (what
// `which -a` prints). Empty PATH entries and relative entries are skipped, so the current
// folder is never searched. A name containing "/" gives nothing.
std::vector<std::filesystem::path> find_all_on_path(std::string_view name);

}  // namespace halbor::platform
