#include "workspace/tracked_folders.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "workspace/git_runner.h"

namespace halbor::workspace {
namespace {

// Every tool or build folder name that the tree or the walk leaves out, but ".git", which
// never holds a tracked file.
constexpr std::string_view kOutputNames[] = {"build",      "target",  ".idea", ".vscode",
                                             ".dart_tool", ".gradle", ".fvm",  "node_modules"};

}  // namespace

TrackedFolders::TrackedFolders(std::filesystem::path root) : root_(std::move(root)) {}

bool TrackedFolders::is_output_name(std::string_view name) {
  return std::find(std::begin(kOutputNames), std::end(kOutputNames), name) !=
         std::end(kOutputNames);
}

bool TrackedFolders::holds_tracked_file(std::string_view relative) {
  if (!folders_) {
    folders_.emplace();
    // Only the files below folders of those names: the listing of a large repository stays
    // small. A read: it runs nothing the repository names. Paths come relative to `root` and
    // unquoted.
    std::vector<std::string> args = {"ls-files", "-z", "--"};
    for (const std::string_view name : kOutputNames) {
      args.push_back(":(glob)**/" + std::string(name) + "/**");
    }
    auto listed = start_git(root_, std::move(args), GitUse::Look);
    if (listed && listed->status.success()) {
      std::string_view rest = listed->stdout_text;
      while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        std::string_view file = rest.substr(0, end);
        // Each folder above the file holds it.
        for (std::size_t slash = file.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = file.rfind('/', slash - 1)) {
          if (!folders_->emplace(file.substr(0, slash)).second) break;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
    }
  }
  return folders_->contains(std::string(relative));
}

}  // namespace halbor::workspace
