#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.h"

namespace halbor::workspace {

// The folder name a clone of `url` gets: trailing "/" removed, the piece after the last "/"
// or ":", every trailing ".git" removed, then trimmed. None when nothing remains.
std::optional<std::string> split_repository_url(std::string_view url);

// Clones `repository_url` into a new folder of `destination`; answers the clone's path.
core::CommandResult git_clone(const std::string& repository_url, const std::string& destination);

}  // namespace halbor::workspace
