#include "workspace/git_status.h"

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "workspace/git_sandbox.h"

namespace halbor::workspace {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::GitSandbox;

TEST(ParsePorcelainTest, ReadsStatusAndPathOfEachLine) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<GitChange> change;
  };
  const Case cases[] = {
      {"worktree change", " M lib/main.dart", GitChange{"lib/main.dart", "M", "", "M"}},
      {"staged change", "M  lib/main.dart", GitChange{"lib/main.dart", "M", "M", ""}},
      {"untracked", "?? new.txt", GitChange{"new.txt", "??", "?", "?"}},
      {"both columns", "MM a.txt", GitChange{"a.txt", "MM", "M", "M"}},
      {"rename", "R  old.txt -> new.txt", GitChange{"old.txt -> new.txt", "R", "R", ""}},
      {"quoted", "?? \"a b.txt\"", GitChange{"\"a b.txt\"", "??", "?", "?"}},
      {"path trimmed", "A  x.txt \t", GitChange{"x.txt", "A", "A", ""}},
      {"shortest line", "D  x", GitChange{"x", "D", "D", ""}},
      {"too short", "?? ", std::nullopt},
      {"byte 2 inside a character", "M\xC3\xA9x.txt", std::nullopt},
      {"byte 3 inside a character", "?\xC3\xA9x.txt", std::nullopt},
      {"multi-byte path", "?? \xC3\xA9t\xC3\xA9.txt",
       GitChange{"\xC3\xA9t\xC3\xA9.txt", "??", "?", "?"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_porcelain_line(c.line), c.change) << c.name;

  EXPECT_EQ(
      parse_porcelain(" M a\r\n\n?? b\nxy\nA  c"),
      (std::vector<GitChange>{{"a", "M", "", "M"}, {"b", "??", "?", "?"}, {"c", "A", "A", ""}}));
  EXPECT_TRUE(parse_porcelain("").empty());
}

Json not_a_repository() {
  return Json{{"available", true},
              {"is_repo", false},
              {"branch", nullptr},
              {"changes", Json::array()},
              {"message", "Not a Git repository"}};
}

Json repository(Json branch, Json changes) {
  return Json{{"available", true},
              {"is_repo", true},
              {"branch", std::move(branch)},
              {"changes", std::move(changes)},
              {"message", nullptr}};
}

TEST(GitStatusTest, OutsideAnyRepository) {
  GitSandbox git;
  const auto plain = git.dir().mkdir("plain");
  Dispatcher d;
  EXPECT_EQ(d.ok("git_status", {{"projectPath", plain.string()}}).dump(),
            not_a_repository().dump());
  EXPECT_EQ(d.err("git_status", {{"projectPath", (git.root() / "missing").string()}}),
            "Project path is not a directory.");
}

TEST(GitStatusTest, CleanTreeAndDetachedHead) {
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"a.txt", "a\n"}});
  Dispatcher d;
  EXPECT_EQ(d.ok("git_status", {{"projectPath", repo.string()}}).dump(),
            repository("main", Json::array()).dump());

  git.git(repo, {"switch", "-q", "-c", "feature/x"});
  EXPECT_EQ(d.ok("git_status", {{"projectPath", repo.string()}})["branch"], "feature/x");

  git.git(repo, {"checkout", "-q", "--detach"});
  EXPECT_EQ(d.ok("git_status", {{"projectPath", repo.string()}}).dump(),
            repository("", Json::array()).dump());

  // A new repository has a branch but no commit yet.
  const auto fresh = git.make_repo("fresh");
  EXPECT_EQ(d.ok("git_status", {{"projectPath", fresh.string()}}).dump(),
            repository("main", Json::array()).dump());
}

TEST(GitStatusTest, ListsEveryKindOfChangeInGitsOrder) {
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"lib/main.dart", "void main() {}\n"},
                                          {"gone.txt", "x\n"},
                                          {"old.txt", "old\n"},
                                          {"both.txt", "1\n"}});
  git.dir().write("app/lib/main.dart", "void main() { run(); }\n");
  std::filesystem::remove(repo / "gone.txt");
  git.git(repo, {"mv", "old.txt", "renamed.txt"});
  git.dir().write("app/added.txt", "new\n");
  git.git(repo, {"add", "added.txt"});
  git.dir().write("app/both.txt", "2\n");
  git.git(repo, {"add", "both.txt"});
  git.dir().write("app/both.txt", "3\n");
  git.dir().write("app/untracked dir/new file.txt", "?\n");
  Dispatcher d;

  const auto change = [](const char* path, const char* status, const char* index,
                         const char* worktree) {
    return Json{{"path", path}, {"status", status}, {"index", index}, {"worktree", worktree}};
  };
  const Json expected = repository("main", Json::array({
                                               change("added.txt", "A", "A", ""),
                                               change("both.txt", "MM", "M", "M"),
                                               change("gone.txt", "D", "", "D"),
                                               change("lib/main.dart", "M", "", "M"),
                                               change("old.txt -> renamed.txt", "R", "R", ""),
                                               change("\"untracked dir/\"", "??", "?", "?"),
                                           }));
  EXPECT_EQ(d.ok("git_status", {{"projectPath", repo.string()}}).dump(), expected.dump());

  // From a subfolder the changes are those inside it, relative to it.
  EXPECT_EQ(d.ok("git_status", {{"projectPath", (repo / "lib").string()}}).dump(),
            repository("main", Json::array({change("main.dart", "M", "", "M")})).dump());
}

// The user's settings that the short format would honour do not change the answer.
TEST(GitStatusTest, TheUsersStatusSettingsDoNotChangeIt) {
  GitSandbox git;
  const auto repo = git.make_repo("shop", {{"app/lib/main.dart", "void main() {}\n"}});
  git.git(repo, {"config", "color.ui", "always"});
  git.git(repo, {"config", "status.relativePaths", "false"});
  git.git(repo, {"config", "status.branch", "true"});
  git.git(repo, {"config", "status.short", "false"});
  git.dir().write("shop/app/lib/main.dart", "void main() { run(); }\n");
  Dispatcher d;
  EXPECT_EQ(
      d.ok("git_status", {{"projectPath", (repo / "app").string()}})["changes"].dump(),
      Json::array({{{"path", "lib/main.dart"}, {"status", "M"}, {"index", ""}, {"worktree", "M"}}})
          .dump());
}

TEST(GitStatusTest, AFailedStatusIsTheAnswer) {
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"a.txt", "a"}});
  Dispatcher d;
  // Inside .git the working-tree question succeeds (printing "false") but status cannot run.
  EXPECT_EQ(d.err("git_status", {{"projectPath", (repo / ".git").string()}}),
            "fatal: this operation must be run in a work tree");
}

}  // namespace
}  // namespace halbor::workspace
