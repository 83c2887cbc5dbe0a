#pragma once

// The Git command bodies that act on the opened project: one file, a commit, or the whole
// repository. Each answers git's confirmation or output text, or the failure's text.

#include <string>

#include "core/command_error.h"

namespace halbor::workspace {

core::CommandResult git_stage(const std::string& project_path, const std::string& file_path);
core::CommandResult git_unstage(const std::string& project_path, const std::string& file_path);
core::CommandResult git_discard(const std::string& project_path, const std::string& file_path);
core::CommandResult git_commit(const std::string& project_path, const std::string& message);
core::CommandResult git_pull(const std::string& project_path);
core::CommandResult git_push(const std::string& project_path);
core::CommandResult git_init(const std::string& project_path);

}  // namespace halbor::workspace
