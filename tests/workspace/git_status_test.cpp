/*
 * Tests the git status tool in two ways. The NUL-separated porcelain parser and the helper that
 * re-roots paths below a folder are checked directly against tables of cases. The "git_status"
 * command is driven end to end through a Dispatcher against throwaway repositories that GitSandbox
 * builds and that git commands then change. Whole answers are compared by their dump() text, so
 * every field must match, including a null branch or message and the order of keys. Each
 * repository test is skipped where git is absent, and the expected change lists follow git's own
 * ordering and rename detection.
 */
#include "workspace/git_status.h"

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/system_gaps.h"
#include "workspace/git_sandbox.h"

namespace halbor::workspace {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::GitSandbox;

// The expected entries show how records are read. The first two bytes are the index and worktree
// letters, and the path follows a blank. A rename or copy takes the next record as its source, so
// "R  lib/new.dart\0lib/old.dart\0 M b\0" gives two entries, not three. The last record needs no
// closing NUL.
TEST(ParsePorcelainTest, ReadsEachRecordOfTheNulSeparatedList) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
    std::vector<PorcelainEntry> entries;
  };
  // In the ill-formed case, "xy" is too short to hold two letters, a blank and a path. "MMx" has
  // 'x' where the blank belongs. Only " M ok" survives. A rename whose source record never comes
  // yields no entry at all.
  const Case cases[] = {
      {"worktree change", " M lib/main.dart\0"s, {{' ', 'M', "lib/main.dart", std::nullopt}}},
      {"staged and untracked",
       "M  a.txt\0?? new dir/\0"s,
       {{'M', ' ', "a.txt", std::nullopt}, {'?', '?', "new dir/", std::nullopt}}},
      // A rename gives its new path, then its source in a record of its own.
      {"rename",
       "R  lib/new.dart\0lib/old.dart\0 M b\0"s,
       {{'R', ' ', "lib/new.dart", "lib/old.dart"}, {' ', 'M', "b", std::nullopt}}},
      {"copy", "C  b.txt\0a.txt\0"s, {{'C', ' ', "b.txt", "a.txt"}}},
      // Names are bytes: blanks, arrows, quotes, newlines and UTF-8 stay as they are.
      {"names as they are",
       "?? a -> b\0A  \"q\"\nline\0?? n\xC3\xBC.dart\0"s,
       {{'?', '?', "a -> b", std::nullopt},
        {'A', ' ', "\"q\"\nline", std::nullopt},
        {'?', '?', "n\xC3\xBC.dart", std::nullopt}}},
      {"last record unterminated", " D gone"s, {{' ', 'D', "gone", std::nullopt}}},
      {"ill-formed records skipped", "xy\0MMx\0 M ok\0"s, {{' ', 'M', "ok", std::nullopt}}},
      {"rename without its source", "R  new\0"s, {}},
      {"empty", ""s, {}},
  };
  // The case name is streamed into the failure message so that a mismatch names its row.
  for (const auto& c : cases) EXPECT_EQ(parse_porcelain_z(c.text), c.entries) << c.name;
}

// The prefix is the asked-about folder relative to the repository root, with a trailing slash. A
// path outside it climbs one "../" for each prefix component it does not share, compared as whole
// names. For example, "app2/x.dart" under "app/" gives "../app2/x.dart" and does not strip the
// common text "app". For "docs/a.md" under "packages/ui/", nothing is shared, so it climbs twice
// to "../../docs/a.md". The prefix folder itself becomes "./".
TEST(RelativeToPrefixTest, ClimbsOutOfTheFolderByWholeNames) {
  struct Case {
    const char* path;
    const char* prefix;
    const char* relative;
  };
  const Case cases[] = {
      {"lib/main.dart", "", "lib/main.dart"},
      {"app/lib/main.dart", "app/", "lib/main.dart"},
      {"README.md", "app/", "../README.md"},
      {"app2/x.dart", "app/", "../app2/x.dart"},
      {"packages/core/a.dart", "packages/ui/", "../core/a.dart"},
      {"docs/a.md", "packages/ui/", "../../docs/a.md"},
      {"app/", "app/", "./"},
      {"app/lib/", "app/", "lib/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relative_to_prefix(c.path, c.prefix), c.relative) << c.path << " in " << c.prefix;
  }
}

// This is the expected answer for a folder that is not inside a work tree. Git is still reported
// as available, the branch is null, the change list is empty and the message is set.
Json not_a_repository() {
  return Json{{"available", true},
              {"is_repo", false},
              {"branch", nullptr},
              {"changes", Json::array()},
              {"message", "Not a Git repository"}};
}

// This is the expected answer inside a work tree, with a null message. The branch is taken as Json
// so that a test can pass "" for a detached HEAD.
Json repository(Json branch, Json changes) {
  return Json{{"available", true},
              {"is_repo", true},
              {"branch", std::move(branch)},
              {"changes", std::move(changes)},
              {"message", nullptr}};
}

Json change(std::string path, const char* status, const char* index, const char* worktree) {
  return Json{
      {"path", std::move(path)}, {"status", status}, {"index", index}, {"worktree", worktree}};
}

// A folder inside the sandbox that git does not own gets the not-a-repository answer. A path that
// does not exist is an error instead.
TEST(GitStatusTest, OutsideAnyRepository) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto plain = git.dir().mkdir("plain");
  Dispatcher d;
  EXPECT_EQ(d.ok("git_status", {{"projectPath", plain.string()}}).dump(),
            not_a_repository().dump());
  EXPECT_EQ(d.err("git_status", {{"projectPath", (git.root() / "missing").string()}}),
            "Project path is not a directory.");
}

// The sandbox's repositories start on a branch named "main", which the expectations below rely on.
TEST(GitStatusTest, CleanTreeAndDetachedHead) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"a.txt", "a\n"}});
  Dispatcher d;
  EXPECT_EQ(d.ok("git_status", {{"projectPath", repo.string()}}).dump(),
            repository("main", Json::array()).dump());

  git.git(repo, {"switch", "-q", "-c", "feature/x"});
  EXPECT_EQ(d.ok("git_status", {{"projectPath", repo.string()}})["branch"], "feature/x");

  // A detached HEAD reports the branch as an empty string, not null, so the answer still has the
  // repository shape.
  git.git(repo, {"checkout", "-q", "--detach"});
  EXPECT_EQ(d.ok("git_status", {{"projectPath", repo.string()}}).dump(),
            repository("", Json::array()).dump());

  // A new repository has a branch but no commit yet.
  const auto fresh = git.make_repo("fresh");
  // A repository with no commit still reports "main", so the branch name does not depend on a
  // commit existing.
  EXPECT_EQ(d.ok("git_status", {{"projectPath", fresh.string()}}).dump(),
            repository("main", Json::array()).dump());
}

// Each step below leaves one kind of change for status to report.
TEST(GitStatusTest, ListsEveryKindOfChangeInGitsOrder) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"lib/main.dart", "void main() {}\n"},
                                          {"gone.txt", "x\n"},
                                          {"old.txt", "old\n"},
                                          {"both.txt", "1\n"}});
  // An edit to a committed file gives a worktree-only "M".
  git.dir().write("app/lib/main.dart", "void main() { run(); }\n");
  std::filesystem::remove(repo / "gone.txt");
  // "git mv" stages a rename, which porcelain reports with its source in a separate record.
  git.git(repo, {"mv", "old.txt", "renamed.txt"});
  git.dir().write("app/added.txt", "new\n");
  git.git(repo, {"add", "added.txt"});
  // The file is staged at "2" and then edited to "3", so both columns read M.
  git.dir().write("app/both.txt", "2\n");
  git.git(repo, {"add", "both.txt"});
  git.dir().write("app/both.txt", "3\n");
  // Git reports an untracked file inside an untracked folder as the folder alone, "untracked
  // dir/".
  git.dir().write("app/untracked dir/new file.txt", "?\n");
  Dispatcher d;

  // The changes are ordered by path as git lists them. The rename is shown as "source -> new
  // path", which the tool builds from the two records.
  const Json expected = repository("main", Json::array({
                                               change("added.txt", "A", "A", ""),
                                               change("both.txt", "MM", "M", "M"),
                                               change("gone.txt", "D", "", "D"),
                                               change("lib/main.dart", "M", "", "M"),
                                               change("old.txt -> renamed.txt", "R", "R", ""),
                                               change("untracked dir/", "??", "?", "?"),
                                           }));
  EXPECT_EQ(d.ok("git_status", {{"projectPath", repo.string()}}).dump(), expected.dump());

  // From a subfolder the changes are those inside it, relative to it.
  EXPECT_EQ(d.ok("git_status", {{"projectPath", (repo / "lib").string()}}).dump(),
            repository("main", Json::array({change("main.dart", "M", "", "M")})).dump());
}

// The user's settings that the short format would honour do not change the answer.
TEST(GitStatusTest, TheUsersStatusSettingsDoNotChangeIt) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = git.make_repo("shop", {{"app/lib/main.dart", "void main() {}\n"}});
  // If colour codes, root-relative paths, a branch header or the long format reached the tool's
  // output, each would change what it parses. The expected path stays "lib/main.dart", relative to
  // "app".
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

// An app in a subfolder of its repository, with translated file names and two packages that
// are submodules: names come as they are (never octal-escaped) and are staged as listed; a
// submodule with changed content and one with only untracked content both read " M".
TEST(GitStatusTest, RealNamesAndSubmodules) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto tokens =
      git.make_repo("design_tokens", {{"pubspec.yaml", "name: design_tokens\n"},
                                      {"lib/design_tokens.dart", "const spacing = 8.0;\n"}});
  const auto icons = git.make_repo(
      "shop_icons",
      {{"pubspec.yaml", "name: shop_icons\n"}, {"lib/shop_icons.dart", "const cart = 0xe8cc;\n"}});
  const auto repo =
      git.make_repo("shop", {{"README.md", "# shop\n"},
                             {"app/pubspec.yaml", "name: shop_app\n"},
                             {"app/lib/main.dart", "void main() {}\n"},
                             {"app/lib/\xC3\xA9"
                              "cran_accueil.dart",
                              "class EcranAccueil {}\n"},
                             {"app/lib/old_page.dart", "class Page {}\n\n\n\n\n\n\n\n"},
                             {"app/lib/l10n/app_hi.arb", "{\"settings\": \"\xE0\xA4\xB8\"}\n"}});
  // Git refuses the file transport for submodules unless protocol.file.allow is set, so each local
  // repository is added with that override.
  for (const auto& [source, target] :
       {std::pair{tokens, "app/packages/design_tokens"}, std::pair{icons, "app/packages/icons"}}) {
    git.git(repo, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", "--",
                   source.string(), target});
  }
  // This commit records the submodules, so the status that follows shows only the edits made after
  // it.
  git.git(repo, {"commit", "-q", "-m", "Packages"});
  const auto app = repo / "app";
  // One submodule gets a changed tracked file, and the other gets only a new untracked file.
  git.dir().write("shop/app/packages/design_tokens/lib/design_tokens.dart",
                  "const spacing = 4.0;\n");
  git.dir().write("shop/app/packages/icons/lib/generated.dart", "// new\n");
  git.dir().write(
      "shop/app/lib/\xC3\xA9"
      "cran_accueil.dart",
      "class EcranAccueil { }\n");
  // The move runs from "app", so its paths are relative to that folder.
  git.git(app, {"mv", "lib/old_page.dart", "lib/na\xC3\xAFve page.dart"});
  git.dir().write("shop/app/lib/l10n/app_\xE0\xA4\xB9\xE0\xA4\xBF.arb", "{}\n");
  // README.md lies outside "app", so it must not appear in the listing for "app".
  git.dir().write("shop/README.md", "# shop, edited\n");
  Dispatcher d;

  const Json listed = d.ok("git_status", {{"projectPath", app.string()}})["changes"];
  EXPECT_EQ(listed.dump(),
            Json::array({
                            change("lib/old_page.dart -> lib/na\xC3\xAFve page.dart", "R", "R", ""),
                            change("lib/\xC3\xA9"
                                   "cran_accueil.dart",
                                   "M", "", "M"),
                            change("packages/design_tokens", "M", "", "M"),
                            change("packages/icons", "M", "", "M"),
                            change("lib/l10n/app_\xE0\xA4\xB9\xE0\xA4\xBF.arb", "??", "?", "?"),
                        })
                .dump());

  // Every listed path except the submodules is passed back to git_stage as listed. That includes
  // the rename's "old -> new" text, which git_stage is expected to accept.
  for (const auto& entry : listed) {
    const std::string path = entry["path"].get<std::string>();
    if (path.starts_with("packages/")) continue;
    EXPECT_EQ(d.ok("git_stage", {{"projectPath", app.string()}, {"filePath", path}}), "File staged")
        << path;
  }
  // Git's own short status, seen from the root, confirms what was staged. README.md is still
  // unstaged, the rename and the untracked file are now staged, and the submodules are hidden by
  // --ignore-submodules=all. In this format git puts the new name, which contains a blank, in
  // quotes.
  EXPECT_EQ(git.git(repo, {"-c", "core.quotePath=false", "status", "--porcelain",
                           "--ignore-submodules=all"}),
            " M README.md\n"
            "A  app/lib/l10n/app_\xE0\xA4\xB9\xE0\xA4\xBF.arb\n"
            "R  app/lib/old_page.dart -> \"app/lib/na\xC3\xAFve page.dart\"\n"
            "M  app/lib/\xC3\xA9"
            "cran_accueil.dart\n");
}

// Inside .git, the failing status command's own fatal line becomes the error. The tool does not
// fall back to the not-a-repository answer.
TEST(GitStatusTest, AFailedStatusIsTheAnswer) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"a.txt", "a"}});
  Dispatcher d;
  // Inside .git the working-tree question succeeds (printing "false") but status cannot run.
  EXPECT_EQ(d.err("git_status", {{"projectPath", (repo / ".git").string()}}),
            "fatal: this operation must be run in a work tree");
}

}  // namespace
}  // namespace halbor::workspace
