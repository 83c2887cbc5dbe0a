// The Git commands that act on the opened project, through the dispatch, with the real git.

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "workspace/git_sandbox.h"

namespace halbor::workspace {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::GitSandbox;

Json file_call(const std::filesystem::path& project, std::string_view file) {
  return Json{{"projectPath", project.string()}, {"filePath", std::string(file)}};
}

std::string porcelain(const GitSandbox& git, const std::filesystem::path& repo) {
  return git.git(repo, {"status", "--porcelain"});
}

TEST(GitFileCommandsTest, StageUnstageAndDiscardAModifiedFile) {
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"lib/main.dart", "one\n"}});
  git.dir().write("app/lib/main.dart", "two\n");
  Dispatcher d;

  EXPECT_EQ(d.ok("git_stage", file_call(repo, "lib/main.dart")), "File staged");
  EXPECT_EQ(porcelain(git, repo), "M  lib/main.dart\n");
  EXPECT_EQ(d.ok("git_unstage", file_call(repo, (repo / "lib" / "main.dart").string())),
            "File unstaged");
  EXPECT_EQ(porcelain(git, repo), " M lib/main.dart\n");
  EXPECT_EQ(d.ok("git_discard", file_call(repo, "lib/main.dart")), "Changes discarded");
  EXPECT_EQ(porcelain(git, repo), "");
  EXPECT_EQ(git.read(repo / "lib" / "main.dart"), "one\n");

  // From a subfolder of the repository the path is relative to the project folder.
  git.dir().write("app/lib/main.dart", "three\n");
  EXPECT_EQ(d.ok("git_stage", file_call(repo / "lib", "main.dart")), "File staged");
  EXPECT_EQ(porcelain(git, repo), "M  lib/main.dart\n");
}

// A deleted file has no canonical path any more; it is still staged and brought back.
TEST(GitFileCommandsTest, ActOnADeletedFile) {
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"lib/gone.dart", "gone\n"}, {"keep.txt", "k\n"}});
  std::filesystem::remove_all(repo / "lib");
  Dispatcher d;

  EXPECT_EQ(d.ok("git_discard", file_call(repo, "lib/gone.dart")), "Changes discarded");
  EXPECT_EQ(git.read(repo / "lib" / "gone.dart"), "gone\n");

  std::filesystem::remove(repo / "lib" / "gone.dart");
  EXPECT_EQ(d.ok("git_stage", file_call(repo, "lib/gone.dart")), "File staged");
  EXPECT_EQ(porcelain(git, repo), "D  lib/gone.dart\n");
  EXPECT_EQ(d.ok("git_unstage", file_call(repo, "lib/gone.dart")), "File unstaged");
  EXPECT_EQ(porcelain(git, repo), " D lib/gone.dart\n");

  // A name that git does not know either is git's to refuse.
  EXPECT_EQ(d.err("git_stage", file_call(repo, "never.txt")),
            "fatal: pathspec 'never.txt' did not match any files");
}

// What the status answer lists is what the file commands accept: renames and quoted names.
TEST(GitFileCommandsTest, AcceptThePathsOfTheStatusAnswer) {
  GitSandbox git;
  const std::string lines = "1\n2\n3\n4\n5\n6\n7\n8\n";
  const auto repo = git.make_repo("app", {{"old.txt", lines}, {"two words.txt", "a\n"}});
  git.git(repo, {"mv", "old.txt", "new.txt"});
  git.dir().write("app/new.txt", lines + "9\n");
  git.dir().write("app/two words.txt", "b\n");
  git.dir().write("app/caf\xC3\xA9.txt", "c\n");
  Dispatcher d;

  Json changes = d.ok("git_status", {{"projectPath", repo.string()}})["changes"];
  ASSERT_EQ(changes.size(), 3u) << changes.dump();
  for (const auto& change : changes) {
    EXPECT_EQ(d.ok("git_stage", file_call(repo, change["path"].get<std::string>())), "File staged")
        << change.dump();
  }
  EXPECT_EQ(porcelain(git, repo),
            "A  \"caf\\303\\251.txt\"\nR  old.txt -> new.txt\nM  \"two words.txt\"\n");

  // Unstaging the rename unstages its new path.
  EXPECT_EQ(d.ok("git_unstage", file_call(repo, "old.txt -> new.txt")), "File unstaged");
  EXPECT_EQ(porcelain(git, repo),
            "A  \"caf\\303\\251.txt\"\nD  old.txt\nM  \"two words.txt\"\n?? new.txt\n");
}

TEST(GitFileCommandsTest, ANameLikeAnOptionIsOnlyAPath) {
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"keep.txt", "k\n"}});
  git.dir().write("app/-A", "dash\n");
  git.dir().write("app/--all", "dashes\n");
  git.dir().write("app/other.txt", "o\n");
  Dispatcher d;
  EXPECT_EQ(d.ok("git_stage", file_call(repo, "-A")), "File staged");
  EXPECT_EQ(d.ok("git_stage", file_call(repo, "--all")), "File staged");
  EXPECT_EQ(porcelain(git, repo), "A  --all\nA  -A\n?? other.txt\n");
}

TEST(GitFileCommandsTest, RefusePathsOutsideTheProject) {
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"a.txt", "a\n"}});
  git.dir().write("secret/key.txt", "key\n");
  std::filesystem::create_symlink(git.root() / "secret", repo / "link");
  Dispatcher d;
  for (const char* command : {"git_stage", "git_unstage", "git_discard"}) {
    EXPECT_EQ(d.err(command, file_call(repo, "../secret/key.txt")),
              "The requested path is outside the opened project.")
        << command;
    EXPECT_EQ(d.err(command, file_call(repo, "link/key.txt")),
              "The requested path is outside the opened project.")
        << command;
    EXPECT_EQ(d.err(command, file_call(repo, "a.txt/x")),
              "Failed to resolve project file: Not a directory (os error 20)")
        << command;
    EXPECT_EQ(d.err(command, file_call(git.root() / "missing", "a.txt")),
              "Project path is not a directory.")
        << command;
  }
}

TEST(GitCommitTest, CommitsTheTrimmedMessageAsOneArgument) {
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"a.txt", "a\n"}});
  git.dir().write("app/a.txt", "b\n");
  git.git(repo, {"add", "a.txt"});
  Dispatcher d;

  const std::string message = "--amend \"quoted\" $(touch x) `y` ; rm -rf z";
  const Json answer =
      d.ok("git_commit", {{"projectPath", repo.string()}, {"message", "\n  " + message + "  \n"}});
  const std::string hash = git.git(repo, {"rev-parse", "--short", "HEAD"});
  EXPECT_EQ(answer, "[main " + hash.substr(0, hash.size() - 1) + "] " + message +
                        "\n 1 file changed, 1 insertion(+), 1 deletion(-)\n");
  EXPECT_EQ(git.git(repo, {"log", "-1", "--format=%B"}), message + "\n\n");
  EXPECT_EQ(git.git(repo, {"rev-list", "--count", "HEAD"}), "2\n");

  // Nothing staged: git's report (on stdout, exit 1) trimmed is the error.
  EXPECT_EQ(d.err("git_commit", {{"projectPath", repo.string()}, {"message", "Again"}}),
            "On branch main\nnothing to commit, working tree clean");
}

TEST(GitCommitTest, ABlankMessageIsRefusedFirst) {
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"a.txt", "a\n"}});
  Dispatcher d;
  for (const char* message : {"", "   ", "\t\n \u3000"}) {
    EXPECT_EQ(d.err("git_commit", {{"projectPath", repo.string()}, {"message", message}}),
              "Commit message cannot be empty.");
    EXPECT_EQ(d.err("git_commit", {{"projectPath", "/no/such/folder"}, {"message", message}}),
              "Commit message cannot be empty.");
  }
  EXPECT_EQ(d.err("git_commit", {{"projectPath", "/no/such/folder"}, {"message", "Fix"}}),
            "Project path is not a directory.");
}

TEST(GitInitTest, MakesAFolderARepository) {
  GitSandbox git;
  const auto folder = git.dir().mkdir("new project");
  Dispatcher d;
  EXPECT_EQ(d.ok("git_init", {{"projectPath", folder.string()}}),
            "Initialized empty Git repository in " + folder.string() + "/.git/\n");
  EXPECT_EQ(d.ok("git_status", {{"projectPath", folder.string()}})["is_repo"], true);
  EXPECT_EQ(d.ok("git_init", {{"projectPath", folder.string()}}),
            "Reinitialized existing Git repository in " + folder.string() + "/.git/\n");
}

}  // namespace
}  // namespace halbor::workspace
