#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.h"

namespace halbor::workspace {

// The path to hand to git for `file_path` (absolute, or relative to `project`, which must be
// canonical): the file's canonical path below the project folder, "/"-separated, empty for
// the folder itself. A file that is gone (a deletion to stage or bring back) resolves through
// the nearest existing folder above it, with no ".." among the missing names. A path as
// `git status --porcelain` prints it also names its file: a C-quoted path is unquoted, and a
// rename's "old -> new" stands for the new path.
// Fails with "Failed to resolve project file: {}" and the system's text, or with "The
// requested path is outside the opened project." when the file is not inside the folder,
// compared component by component.
[[nodiscard]] std::expected<std::string, core::CommandError> resolve_project_file(
    const std::filesystem::path& project, std::string_view file_path);

// A path of `git status --porcelain` that is quoted or is a rename, unquoted: `to` is the file
// it names, `from` a rename's old path.
struct PorcelainPath {
  std::optional<std::string> from;
  std::string to;
  bool operator==(const PorcelainPath&) const = default;
};

// None for a path that is neither quoted nor a rename, or is not well formed.
std::optional<PorcelainPath> parse_porcelain_path(std::string_view path);

// The file a path of `git status --porcelain` names when it is quoted or is a rename; none
// for any other text.
std::optional<std::string> porcelain_path_target(std::string_view path);

// A path of the status answer, as git is to be handed it: `path` is the entry itself, so a
// link at the end stays the link that git tracks (what it points to must still lie inside the
// project), and `renamed_from` is a rename's old path. Both resolve as resolve_project_file
// does, with its errors.
struct ListedPath {
  std::string path;
  std::optional<std::string> renamed_from;
};
[[nodiscard]] std::expected<ListedPath, core::CommandError> resolve_listed_path(
    const std::filesystem::path& project, std::string_view file_path);

}  // namespace halbor::workspace
