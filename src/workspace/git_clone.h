#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halbor::workspace {

// The folder name a clone of `url` gets: trailing "/" removed, the piece after the last "/"
// or ":", every trailing ".git" removed, then trimmed. None when nothing remains.
std::optional<std::string> split_repository_url(std::string_view url);

}  // namespace halbor::workspace
