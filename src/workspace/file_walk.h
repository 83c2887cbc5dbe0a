#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_error.h"
#include "core/regex.h"

// The files that project search and replace work on: every regular file below the project
// folder outside the tool and build folders, whose path passes the include and exclude
// globs and whose content is UTF-8 text without a zero byte.
namespace halbor::workspace {

// Appends the regular files below `folder` (canonical) to `files`, depth first in listing
// order, each by its real path and once. A link is followed only where it leads into the
// project to a place the walk skips; one that leads out of it, or to a file or folder that
// the walk finds under its own name, is not. Fails with "Failed to read project directory:
// {}" or "Failed to read project entry: {}" for any folder or entry on the way. A folder
// that is its own ancestor (through a link) is not entered again.
[[nodiscard]] std::expected<void, core::CommandError> collect_project_files(
    const std::filesystem::path& folder, std::vector<std::filesystem::path>& files);

// The path below `root` with "/" between its parts, such as "lib/main.dart"; the whole path
// when `root` is not in front of it. Bytes that are not UTF-8 become U+FFFD.
std::string relative_project_path(const std::filesystem::path& root,
                                  const std::filesystem::path& file);

// The comma-separated globs of a filter field, trimmed, empty ones dropped.
std::vector<std::string> split_filter_list(std::string_view text);

// The regular expression text of a glob, anchored at both ends; see glob_to_regex.
std::string glob_to_pattern(std::string_view glob);
// A glob as a regular expression over a relative path: "**/" any leading folders, "**" any
// text, "*" any text without "/", "?" one character but "/", anything else itself; "\" is
// read as "/", and a glob without "/" applies at any depth. Fails only when the compiled
// form would exceed the engine's size limit.
[[nodiscard]] std::expected<core::Regex, std::string> glob_to_regex(std::string_view glob);

// One glob, read as glob_to_regex reads it, matched in time linear in the path's length for
// any glob (a backtracking match of "*a*a*a*a...?" is exponential). Shareable across threads.
class PathGlob {
 public:
  explicit PathGlob(std::string_view glob);
  // True when the whole of `relative_path` (valid UTF-8) matches.
  bool matches(std::string_view relative_path) const;

 private:
  enum class Kind : unsigned char { Character, One, Star, AnyStar, SkipFolders };
  struct Token {
    Kind kind = Kind::Character;
    char32_t character = 0;
  };
  std::vector<Token> tokens_;
};

// The include and exclude fields, read once for a whole search. Shareable across threads.
class PathFilters {
 public:
  PathFilters(std::string_view include_text, std::string_view exclude_text);
  // Included (no include globs, or one matches) and not excluded (no exclude glob matches).
  bool passes(std::string_view relative_path) const;

 private:
  std::vector<PathGlob> include_;
  std::vector<PathGlob> exclude_;
};

bool path_passes_filters(const std::filesystem::path& root, const std::filesystem::path& file,
                         std::string_view include_text, std::string_view exclude_text);

// The file's content when it can be read whole, holds no zero byte and is valid UTF-8 (a
// leading byte-order mark stays); none otherwise.
std::optional<std::string> read_searchable_text(const std::filesystem::path& file);

// One file of the selection, handed to the search or the replace. `path` and `text` stay
// valid only while the work on the file runs (the text sits in the worker's reused buffer).
struct SelectedFile {
  std::size_t index = 0;  // in the candidate list
  const std::filesystem::path* path = nullptr;
  std::string relative_path;
  std::string_view text;
};

// Work on one selected file: nothing, or an error text that ends the selection.
using SelectionWork =
    std::function<std::expected<void, core::CommandError>(std::size_t worker, SelectedFile& file)>;
// Told of each candidate that the filters or the text test left out.
using SkipNotice = std::function<void(std::size_t index)>;

// How many workers for_each_selected_file may use, at most.
std::size_t selection_workers();

// Runs the candidate selection below `root` (canonical): walks it as collect_project_files
// does and, while the walk goes on, hands each file that passes `filters` and reads as
// searchable text to `work`, together with the worker (below selection_workers) that runs
// it; `skipped` (when set) hears of the others. Workers run at once on several threads, so
// `work` and `skipped` must only touch what belongs to their file or worker, or lock. A walk
// error is the answer whatever the files gave (no file is changed before the walk ends, so
// callers that write do so after this returns); otherwise the error of the first failing file
// in candidate order, files after it being worked or not. An exception thrown by `work` is
// thrown again on the calling thread.
[[nodiscard]] std::expected<void, core::CommandError> for_each_selected_file(
    const std::filesystem::path& root, const PathFilters& filters, const SelectionWork& work,
    const SkipNotice& skipped = {});

}  // namespace halbor::workspace
