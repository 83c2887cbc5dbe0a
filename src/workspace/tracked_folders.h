#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace halbor::workspace {

// Whether a tool or build folder name (build, target, node_modules, ...) below `root` holds
// files that Git tracks: such a folder is source, not output, and is shown and searched like
// any other. Git is asked once, on the first question, and only about folders of those names;
// outside a repository (or without git) no folder holds a tracked file.
class TrackedFolders {
 public:
  explicit TrackedFolders(std::filesystem::path root);

  // True when the folder at `relative` ("/"-separated, below root) holds a tracked file.
  bool holds_tracked_file(std::string_view relative);

  // The folder names that are skipped where they hold no tracked file.
  static bool is_output_name(std::string_view name);

 private:
  std::filesystem::path root_;
  std::optional<std::unordered_set<std::string>> folders_;
};

}  // namespace halbor::workspace
