// What a repository's own configuration can make the workbench's git runs do: a repository
// unpacked from a download is owned by the user, so git trusts its .git/config.

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/system_gaps.h"
#include "workspace/git_sandbox.h"

namespace halbor::workspace {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::GitSandbox;

// A script that appends its name and arguments to `log`, as hooks and fsmonitor commands are
// called.
std::filesystem::path logging_script(const GitSandbox& git, const std::string& name,
                                     const std::filesystem::path& log) {
  return git.dir().write_executable(name, "#!/bin/sh\necho \"" +
                                              std::filesystem::path(name).filename().string() +
                                              " $*\" >> '" + log.string() + "'\n");
}

// Every command, with the change it needs in place first.
void run_every_command(const GitSandbox& git, Dispatcher& d, const std::filesystem::path& repo) {
  const std::string project = repo.string();
  const auto file = [&](const char* path) {
    return Json{{"projectPath", project}, {"filePath", path}};
  };
  EXPECT_EQ(d.ok("git_status", {{"projectPath", project}})["changes"].size(), 2u);
  EXPECT_EQ(d.ok("git_stage", file("lib/main.dart")), "File staged");
  EXPECT_EQ(d.ok("git_unstage", file("lib/main.dart")), "File unstaged");
  EXPECT_EQ(d.ok("git_discard", file("README.md")), "Changes discarded");
  EXPECT_EQ(d.ok("git_stage", file("lib/main.dart")), "File staged");
  EXPECT_TRUE(d.ok("git_commit", {{"projectPath", project}, {"message", "Run"}})
                  .get<std::string>()
                  .starts_with("[main "));
  EXPECT_TRUE(d.ok("git_push", {{"projectPath", project}}).is_string());
  EXPECT_EQ(d.ok("git_pull", {{"projectPath", project}}), "Already up to date.\n");
  EXPECT_TRUE(d.ok("git_init", {{"projectPath", project}}).is_string());
  (void)git;
}

// An app with a remote, one tracked change and one edit to throw away.
std::filesystem::path app_with_remote(const GitSandbox& git) {
  const auto remote = git.root() / "remote.git";
  git.git(git.root(), {"init", "-q", "--bare", remote.string()});
  const auto repo = git.make_repo("app", {{"README.md", "# app\n"},
                                          {"pubspec.yaml", "name: app\n"},
                                          {"lib/main.dart", "void main() {}\n"}});
  git.git(repo, {"remote", "add", "origin", remote.string()});
  git.git(repo, {"push", "-q", "-u", "origin", "main"});
  git.dir().write("app/lib/main.dart", "void main() { run(); }\n");
  git.dir().write("app/README.md", "# app, edited\n");
  return repo;
}

TEST(GitRepositoryConfigTest, TheFsmonitorCommandNeverStarts) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = app_with_remote(git);
  const auto log = git.root() / "fsmonitor.log";
  git.git(repo, {"config", "core.fsmonitor", logging_script(git, "query-watchman", log).string()});
  Dispatcher d;
  run_every_command(git, d, repo);
  EXPECT_FALSE(std::filesystem::exists(log)) << *git.read(log);

  // The fixture is live: git on its own starts the command.
  git.git(repo, {"status", "--porcelain"});
  EXPECT_TRUE(std::filesystem::exists(log));
}

// Hooks from the repository's hooks folder (as a project ships them, through core.hooksPath)
// run for what the user asks for, never for a status. Nor does a status write the index.
TEST(GitRepositoryConfigTest, HooksRunOnlyForWhatTheUserAsksFor) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = app_with_remote(git);
  const auto log = git.root() / "hooks.log";
  for (const char* hook : {"post-index-change", "pre-commit", "post-commit", "pre-push",
                           "post-merge", "reference-transaction"}) {
    logging_script(git, std::string("app/.githooks/") + hook, log);
  }
  git.git(repo, {"config", "core.hooksPath", ".githooks"});
  git.git(repo, {"add", ".githooks"});
  git.git(repo, {"commit", "-q", "-m", "Hooks"});
  std::filesystem::remove(log);
  // A file whose times changed but not its content: a status refreshes it in the index.
  std::filesystem::last_write_time(
      repo / "pubspec.yaml",
      std::filesystem::last_write_time(repo / "pubspec.yaml") - std::chrono::hours(24));
  const auto index = git.read(repo / ".git" / "index");
  Dispatcher d;

  const Json status = d.ok("git_status", {{"projectPath", repo.string()}});
  EXPECT_EQ(status["changes"].size(), 2u) << status.dump();
  EXPECT_FALSE(std::filesystem::exists(log)) << *git.read(log);
  EXPECT_EQ(git.read(repo / ".git" / "index"), index);

  EXPECT_EQ(d.ok("git_stage", {{"projectPath", repo.string()}, {"filePath", "lib/main.dart"}}),
            "File staged");
  EXPECT_EQ(git.read(log), "post-index-change 0 0\n");
  std::filesystem::remove(log);
  EXPECT_TRUE(d.ok("git_commit", {{"projectPath", repo.string()}, {"message", "Run"}}).is_string());
  const std::string committed = git.read(log).value_or("");
  EXPECT_NE(committed.find("pre-commit \n"), std::string::npos) << committed;
  EXPECT_NE(committed.find("post-commit \n"), std::string::npos) << committed;
  std::filesystem::remove(log);
  EXPECT_TRUE(d.ok("git_push", {{"projectPath", repo.string()}}).is_string());
  EXPECT_NE(git.read(log).value_or("").find("pre-push origin "), std::string::npos);

  // The fixture is live: git's own status writes the index and runs the hook.
  std::filesystem::remove(log);
  std::filesystem::last_write_time(
      repo / "pubspec.yaml",
      std::filesystem::last_write_time(repo / "pubspec.yaml") - std::chrono::hours(24));
  git.git(repo, {"status", "--porcelain"});
  EXPECT_EQ(git.read(log), "post-index-change 0 0\n");
}

// A repository that another user owns: git refuses it, and so does the panel, saying why,
// instead of calling it no repository (and offering to make it one anew).
TEST(GitRepositoryConfigTest, ARepositoryOfAnotherOwnerIsRefusedAsSuch) {
  HALBOR_SKIP_WITHOUT(git);
  HALBOR_SKIP_WITHOUT(owner);
  GitSandbox git;
  const auto repo = git.make_repo("downloaded", {{"pubspec.yaml", "name: downloaded\n"},
                                                 {"lib/main.dart", "void main() {}\n"}});
  const auto log = git.root() / "fsmonitor.log";
  git.git(repo, {"config", "core.fsmonitor", logging_script(git, "query-watchman", log).string()});
  ASSERT_TRUE(testing::give_to_another_user(repo));
  const auto head = git.read(repo / ".git" / "HEAD");
  Dispatcher d;

  const std::string expected =
      "Git refuses to work in this repository because it belongs to another user.\n"
      "fatal: detected dubious ownership in repository at '" +
      repo.string() +
      "'\nTo add an exception for this directory, call:\n\n"
      "\tgit config --global --add safe.directory " +
      repo.string();
  EXPECT_EQ(d.err("git_status", {{"projectPath", repo.string()}}), expected);
  EXPECT_EQ(d.err("git_status", {{"projectPath", (repo / "lib").string()}}), expected)
      << "from a folder inside it too";
  EXPECT_EQ(d.err("git_init", {{"projectPath", repo.string()}}), expected);
  EXPECT_EQ(git.read(repo / ".git" / "HEAD"), head);
  EXPECT_FALSE(std::filesystem::exists(log));
}

}  // namespace
}  // namespace halbor::workspace
