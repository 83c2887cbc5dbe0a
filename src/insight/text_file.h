#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halbor::insight {

// The whole content of a regular file (links followed) when it is valid UTF-8; none when it
// is missing, not a regular file (a folder, a pipe, a device), unreadable or not UTF-8.
// Never blocks on special files. Safe on any thread.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace halbor::insight
