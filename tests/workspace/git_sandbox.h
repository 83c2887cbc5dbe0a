#pragma once

// A temporary world for tests that run the real git: HOME, git's global and system
// configuration and the repository variables point into a temporary folder, so nothing of this
// machine's git setup leaks in and nothing of the tests leaks out.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"

namespace halbor::testing {

class GitSandbox {
 public:
  GitSandbox() {
    root_.write("home/.gitconfig",
                "[user]\n\tname = Halbor Test\n\temail = test@example.invalid\n"
                "[init]\n\tdefaultBranch = main\n");
  }

  const std::filesystem::path& root() const { return root_.path(); }
  const TempDir& dir() const { return root_; }

  // Runs git in `folder` and gives its stdout; a failed run fails the test.
  std::string git(const std::filesystem::path& folder, std::vector<std::string> args) const {
    platform::SpawnOptions options;
    options.program = "git";
    options.args = std::move(args);
    options.cwd = folder;
    auto run = platform::run_captured(options);
    if (!run) {
      ADD_FAILURE() << "git cannot start: " << run.error().text();
      return {};
    }
    EXPECT_TRUE(run->status.success()) << "git " << describe_args(options.args) << " in " << folder
                                       << " failed: " << run->stderr_bytes;
    return run->stdout_bytes;
  }

  // A new repository below the root, with one commit of `files` when there are any.
  std::filesystem::path make_repo(
      std::string_view name,
      const std::vector<std::pair<std::string, std::string>>& files = {}) const {
    const std::filesystem::path repo = root_.mkdir(name);
    git(repo, {"init", "-q"});
    if (!files.empty()) {
      for (const auto& [file, content] : files)
        root_.write(std::string(name) + "/" + file, content);
      git(repo, {"add", "-A"});
      git(repo, {"commit", "-q", "-m", "First"});
    }
    return repo;
  }

  // For checks made before git is started: a repository as make_repo makes it where git runs,
  // and where it does not, a plain folder of the files.
  std::filesystem::path make_repo_where_git_runs(
      std::string_view name, const std::vector<std::pair<std::string, std::string>>& files) const {
    if (!git_gap()) return make_repo(name, files);
    const std::filesystem::path folder = root_.mkdir(name);
    for (const auto& [file, content] : files) root_.write(std::string(name) + "/" + file, content);
    return folder;
  }

  // The bytes of a file below the root; none when it cannot be read.
  std::optional<std::string> read(const std::filesystem::path& file) const {
    return root_.read(std::filesystem::relative(file, root_.path()).string());
  }

 private:
  static std::string describe_args(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) text += arg + " ";
    return text;
  }

  TempDir root_;
  ScopedEnv home_{"HOME", (root_.path() / "home").string()};
  ScopedEnv xdg_{"XDG_CONFIG_HOME", (root_.path() / "home" / ".config").string()};
  ScopedEnv global_{"GIT_CONFIG_GLOBAL", std::nullopt};
  ScopedEnv no_system_{"GIT_CONFIG_NOSYSTEM", "1"};
  // The root is the ceiling, so a folder in it is outside any repository wherever it lies.
  ScopedEnv ceiling_{"GIT_CEILING_DIRECTORIES", root_.str()};
  ScopedEnv git_dir_{"GIT_DIR", std::nullopt};
  ScopedEnv work_tree_{"GIT_WORK_TREE", std::nullopt};
  ScopedEnv index_{"GIT_INDEX_FILE", std::nullopt};
  ScopedEnv language_{"LC_ALL", "C"};
  ScopedEnv language_list_{"LANGUAGE", std::nullopt};
};

}  // namespace halbor::testing
