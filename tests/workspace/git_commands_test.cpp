// The Git commands that act on the opened project, through the dispatch, with the real git.

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/system_gaps.h"
#include "workspace/git_sandbox.h"

namespace halbor::workspace {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::GitSandbox;

// Builds the arguments the stage, unstage and discard commands take. The project folder becomes a
// string, and the file path is passed exactly as given: relative, absolute, or a line of the
// status answer.
Json file_call(const std::filesystem::path& project, std::string_view file) {
  return Json{{"projectPath", project.string()}, {"filePath", std::string(file)}};
}

// Reads the state through git itself rather than through the dispatch, so each expectation checks
// what a command really did. In each line the first column is the index and the second the work
// tree: "M  x" is staged, " M x" is not.
std::string porcelain(const GitSandbox& git, const std::filesystem::path& repo) {
  return git.git(repo, {"status", "--porcelain"});
}

// Walks one modified file through stage, unstage and discard, checking the index after each step.
// It then stages from a project folder that is a subfolder of the repository.
TEST(GitFileCommandsTest, StageUnstageAndDiscardAModifiedFile) {
  // Every command here runs the real git, so the test is skipped where no git program is
  // available.
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  // make_repo commits the given files, so main.dart starts tracked with "one". Writing "two"
  // leaves it modified but unstaged.
  const auto repo = git.make_repo("app", {{"lib/main.dart", "one\n"}});
  git.dir().write("app/lib/main.dart", "two\n");
  Dispatcher d;

  EXPECT_EQ(d.ok("git_stage", file_call(repo, "lib/main.dart")), "File staged");
  EXPECT_EQ(porcelain(git, repo), "M  lib/main.dart\n");
  // Unstage gets an absolute path inside the project, which must reduce to the same
  // project-relative name the stage call used.
  EXPECT_EQ(d.ok("git_unstage", file_call(repo, (repo / "lib" / "main.dart").string())),
            "File unstaged");
  EXPECT_EQ(porcelain(git, repo), " M lib/main.dart\n");
  // Discard brings back the committed content, so status is empty and the file reads "one" again.
  EXPECT_EQ(d.ok("git_discard", file_call(repo, "lib/main.dart")), "Changes discarded");
  EXPECT_EQ(porcelain(git, repo), "");
  EXPECT_EQ(git.read(repo / "lib" / "main.dart"), "one\n");

  // From a subfolder of the repository the path is relative to the project folder.
  git.dir().write("app/lib/main.dart", "three\n");
  // Here the project is repo/lib, so "main.dart" resolves against lib, while git still reports it
  // under its repository path lib/main.dart.
  EXPECT_EQ(d.ok("git_stage", file_call(repo / "lib", "main.dart")), "File staged");
  EXPECT_EQ(porcelain(git, repo), "M  lib/main.dart\n");
}

// A deleted file has no canonical path any more; it is still staged and brought back.
TEST(GitFileCommandsTest, ActOnADeletedFile) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"lib/gone.dart", "gone\n"}, {"keep.txt", "k\n"}});
  // With the whole lib folder gone, neither the file nor its parent exists when the path is
  // resolved.
  std::filesystem::remove_all(repo / "lib");
  Dispatcher d;

  // Discard checks the deleted tracked file out again, recreating lib/ along with the file's
  // content.
  EXPECT_EQ(d.ok("git_discard", file_call(repo, "lib/gone.dart")), "Changes discarded");
  EXPECT_EQ(git.read(repo / "lib" / "gone.dart"), "gone\n");

  // Only the file goes this time; its folder stays, leaving an unstaged deletion that stage
  // records as "D ".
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
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  // The renamed copy keeps these eight lines and gains a ninth, so git still pairs old.txt and
  // new.txt as a rename rather than a deletion and an addition.
  const std::string lines = "1\n2\n3\n4\n5\n6\n7\n8\n";
  const auto repo = git.make_repo("app", {{"old.txt", lines}, {"two words.txt", "a\n"}});
  // git mv stages the rename; the write below then adds an unstaged change to new.txt.
  git.git(repo, {"mv", "old.txt", "new.txt"});
  git.dir().write("app/new.txt", lines + "9\n");
  git.dir().write("app/two words.txt", "b\n");
  // A name with non-ASCII bytes, which git status prints quoted, with octal escapes.
  git.dir().write("app/caf\xC3\xA9.txt", "c\n");
  Dispatcher d;

  // Each entry's path goes back to stage unchanged. Whatever form status gives it (a rename's
  // arrow, a space, non-ASCII bytes) must therefore be one stage accepts.
  Json changes = d.ok("git_status", {{"projectPath", repo.string()}})["changes"];
  ASSERT_EQ(changes.size(), 3u) << changes.dump();
  for (const auto& change : changes) {
    EXPECT_EQ(d.ok("git_stage", file_call(repo, change["path"].get<std::string>())), "File staged")
        << change.dump();
  }
  // The untracked file is now an added file, and the rename is staged with both of its names.
  EXPECT_EQ(porcelain(git, repo),
            "A  \"caf\\303\\251.txt\"\nR  old.txt -> new.txt\nM  \"two words.txt\"\n");

  // Unstaging the rename unstages both of its names.
  EXPECT_EQ(d.ok("git_unstage", file_call(repo, "old.txt -> new.txt")), "File unstaged");
  // old.txt is back as an unstaged deletion and new.txt as untracked, so the index holds neither
  // side of the rename.
  EXPECT_EQ(porcelain(git, repo),
            "A  \"caf\\303\\251.txt\"\n D old.txt\nM  \"two words.txt\"\n?? new.txt\n");
}

// Collects each change's path from the dispatch's git_status in the order the answer gives them,
// so the loops below act on exactly the paths a user sees listed.
std::vector<std::string> listed_paths(Dispatcher& d, const std::filesystem::path& project) {
  std::vector<std::string> paths;
  const Json status = d.ok("git_status", {{"projectPath", project.string()}});
  for (const auto& change : status["changes"]) {
    paths.push_back(change["path"].get<std::string>());
  }
  return paths;
}

// An app in a subfolder of a bigger repository: its status lists only its own changes, and
// each path as listed is staged, unstaged and discarded.
TEST(GitFileCommandsTest, ASubfolderProjectActsOnThePathsItLists) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const std::string lines = "class Cart {}\n\n\n\n\n\n\n\n";
  const auto repo = git.make_repo("shop", {{"README.md", "shop\n"},
                                           {"app/pubspec.yaml", "name: app\n"},
                                           {"app/lib/main.dart", "void main() {}\n"},
                                           {"app/lib/gone.dart", "gone\n"},
                                           {"app/old name.dart", lines}});
  // The project is app, one folder below the repository's top.
  const auto app = repo / "app";
  git.dir().write("shop/README.md", "shop, edited\n");
  git.dir().write("shop/app/lib/main.dart", "void main() { run(); }\n");
  std::filesystem::remove(app / "lib" / "gone.dart");
  // Run from inside app, so both names are relative to app.
  git.git(app, {"mv", "old name.dart", "new name.dart"});
  git.dir().write("shop/app/lib/src/feature.dart", "class Feature {}\n");
  git.dir().write("shop/app/caf\xC3\xA9.txt", "c\n");
  Dispatcher d;

  // Paths are relative to app and README.md above it is absent. The rename keeps its arrow form,
  // the non-ASCII name is unquoted, and the untracked folder is one "lib/src/" entry.
  EXPECT_EQ(listed_paths(d, app), (std::vector<std::string>{"lib/gone.dart", "lib/main.dart",
                                                            "old name.dart -> new name.dart",
                                                            "caf\xC3\xA9.txt", "lib/src/"}));

  for (const auto& path : listed_paths(d, app)) {
    EXPECT_EQ(d.ok("git_stage", file_call(app, path)), "File staged") << path;
  }
  // README.md stays unstaged because it was never listed. Git names everything from the
  // repository's top, quoting names with spaces or non-ASCII bytes.
  EXPECT_EQ(porcelain(git, repo),
            " M README.md\nA  \"app/caf\\303\\251.txt\"\nD  app/lib/gone.dart\n"
            "M  app/lib/main.dart\nA  app/lib/src/feature.dart\n"
            "R  \"app/old name.dart\" -> \"app/new name.dart\"\n");

  for (const auto& path : listed_paths(d, app)) {
    EXPECT_EQ(d.ok("git_unstage", file_call(app, path)), "File unstaged") << path;
  }
  // Unstaging splits the rename into an unstaged deletion of the old name and an untracked new
  // name. The added files become untracked again.
  EXPECT_EQ(porcelain(git, repo),
            " M README.md\n D app/lib/gone.dart\n M app/lib/main.dart\n D \"app/old name.dart\"\n"
            "?? \"app/caf\\303\\251.txt\"\n?? app/lib/src/\n?? \"app/new name.dart\"\n");

  // Tracked files are restored and untracked ones removed, including the split rename's new name
  // and the whole lib/src folder.
  for (const auto& path : listed_paths(d, app)) {
    EXPECT_EQ(d.ok("git_discard", file_call(app, path)), "Changes discarded") << path;
  }
  // The change above the project is not the project's to discard.
  EXPECT_EQ(porcelain(git, repo), " M README.md\n");
  EXPECT_EQ(git.read(app / "lib" / "main.dart"), "void main() {}\n");
  EXPECT_FALSE(std::filesystem::exists(app / "lib" / "src"));
  EXPECT_FALSE(std::filesystem::exists(app / "new name.dart"));

  // A project folder git does not track yet is listed as itself.
  git.dir().write("shop/new_app/lib/main.dart", "void main() {}\n");
  // Git sees the whole new folder as untracked, so status lists the project as "./", and stage
  // takes "./" to add everything below it.
  EXPECT_EQ(listed_paths(d, repo / "new_app"), std::vector<std::string>{"./"});
  EXPECT_EQ(d.ok("git_stage", file_call(repo / "new_app", "./")), "File staged");
  // Once staged, the contents are known to git, which now reports the file itself.
  EXPECT_EQ(listed_paths(d, repo / "new_app"), std::vector<std::string>{"lib/main.dart"});
  EXPECT_EQ(d.ok("git_unstage", file_call(repo / "new_app", "lib/main.dart")), "File unstaged");
  // Discarding "./" would remove the project folder itself. The command refuses with its own
  // message, and the file is still there afterwards.
  EXPECT_EQ(d.err("git_discard", file_call(repo / "new_app", "./")),
            "The project folder itself cannot be discarded.");
  EXPECT_EQ(git.read(repo / "new_app" / "lib" / "main.dart"), "void main() {}\n");
}

// Names are never patterns: each command acts on the file of that name alone.
TEST(GitFileCommandsTest, PathsAreLiteral) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  // Each name is a real file whose characters git would otherwise read as a glob or as a pathspec
  // prefix. lib/a.txt and lib/b.txt are the files those globs would match.
  const std::vector<std::string> names = {"lib/*.txt", "lib/[ab].txt", "lib/a.txt", "lib/b.txt",
                                          ":(top)notes.txt"};
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& name : names) files.emplace_back(name, "old\n");
  const auto repo = git.make_repo("app", files);
  for (const auto& name : names) git.dir().write("app/" + name, "new\n");
  Dispatcher d;

  for (const char* name : {"lib/*.txt", "lib/[ab].txt", ":(top)notes.txt"}) {
    EXPECT_EQ(d.ok("git_stage", file_call(repo, name)), "File staged") << name;
    EXPECT_EQ(git.git(repo, {"diff", "--cached", "--name-only"}), std::string(name) + "\n") << name;
    EXPECT_EQ(d.ok("git_unstage", file_call(repo, name)), "File unstaged") << name;
    EXPECT_EQ(git.git(repo, {"diff", "--cached", "--name-only"}), "") << name;
    EXPECT_EQ(d.ok("git_discard", file_call(repo, name)), "Changes discarded") << name;
    EXPECT_EQ(git.read(repo / name), "old\n") << name;
    // lib/a.txt keeps "new" after every discard, so each discard touched only its one literal
    // name.
    EXPECT_EQ(git.read(repo / "lib" / "a.txt"), "new\n") << name;
  }
}

// Before the first commit there is no HEAD to restore from; unstaging still works.
TEST(GitFileCommandsTest, UnstageBeforeTheFirstCommit) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  // Made with no files, the repository has no commit yet.
  const auto repo = git.make_repo("fresh");
  git.dir().write("fresh/pubspec.yaml", "name: fresh\n");
  Dispatcher d;
  EXPECT_EQ(d.ok("git_stage", file_call(repo, "pubspec.yaml")), "File staged");
  EXPECT_EQ(porcelain(git, repo), "A  pubspec.yaml\n");
  // The staged addition leaves the index while the file stays on disk, so it is untracked again.
  EXPECT_EQ(d.ok("git_unstage", file_call(repo, "pubspec.yaml")), "File unstaged");
  EXPECT_EQ(porcelain(git, repo), "?? pubspec.yaml\n");
  // An untracked file has nothing staged; unstaging leaves it as it is.
  EXPECT_EQ(d.ok("git_unstage", file_call(repo, "pubspec.yaml")), "File unstaged");
  EXPECT_EQ(porcelain(git, repo), "?? pubspec.yaml\n");
}

// Discarding what git does not track removes it, within the project and nothing more.
TEST(GitFileCommandsTest, DiscardRemovesWhatGitDoesNotTrack) {
  HALBOR_SKIP_WITHOUT(git);
  // The link case needs a system that can create symbolic links.
  HALBOR_SKIP_WITHOUT(symlink);
  GitSandbox git;
  // .gitignore names build/, so build/out.txt is ignored rather than untracked.
  const auto repo = git.make_repo("app", {{".gitignore", "build/\n"}, {"lib/main.dart", "m\n"}});
  git.dir().write("app/scratch.txt", "s\n");
  git.dir().write("app/lib/src/a.dart", "a\n");
  git.dir().write("app/lib/src/deeper/b.dart", "b\n");
  git.dir().write("app/build/out.txt", "ignored\n");
  git.dir().write("app/notes/todo.txt", "keep\n");
  // A relative link pointing at a file inside the project.
  std::filesystem::create_symlink("notes/todo.txt", repo / "todo-link");
  // A repository of its own inside the project. The outer status shows its folder only as part of
  // the untracked packages/.
  git.make_repo("app/packages/nested", {{"x.txt", "x\n"}});
  Dispatcher d;

  EXPECT_EQ(d.ok("git_discard", file_call(repo, "scratch.txt")), "Changes discarded");
  EXPECT_FALSE(std::filesystem::exists(repo / "scratch.txt"));
  // An untracked folder goes with everything below it, deeper folders included, while tracked
  // lib/main.dart beside it stays.
  EXPECT_EQ(d.ok("git_discard", file_call(repo, "lib/src/")), "Changes discarded");
  EXPECT_FALSE(std::filesystem::exists(repo / "lib" / "src"));
  EXPECT_EQ(git.read(repo / "lib" / "main.dart"), "m\n");

  // A link goes, what it points to stays.
  EXPECT_EQ(d.ok("git_discard", file_call(repo, "todo-link")), "Changes discarded");
  EXPECT_FALSE(std::filesystem::is_symlink(repo / "todo-link"));
  EXPECT_EQ(git.read(repo / "notes" / "todo.txt"), "keep\n");

  // Ignored files and a repository of its own are not git clean's to remove.
  EXPECT_EQ(d.err("git_discard", file_call(repo, "build/out.txt")),
            "error: pathspec 'build/out.txt' did not match any file(s) known to git");
  EXPECT_EQ(d.err("git_discard", file_call(repo, "packages/nested/")),
            "error: pathspec 'packages/nested' did not match any file(s) known to git");
  // Both refusals leave the ignored file and the nested repository's file as they were.
  EXPECT_EQ(git.read(repo / "build" / "out.txt"), "ignored\n");
  EXPECT_EQ(git.read(repo / "packages" / "nested" / "x.txt"), "x\n");
  // What stays untracked: notes/ still holds the link's target, and packages/ holds the nested
  // repository.
  EXPECT_EQ(porcelain(git, repo), "?? notes/\n?? packages/\n");
}

TEST(GitFileCommandsTest, ANameLikeAnOptionIsOnlyAPath) {
  HALBOR_SKIP_WITHOUT(git);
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
  HALBOR_SKIP_WITHOUT(git);
  HALBOR_SKIP_WITHOUT(symlink);
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"a.txt", "a\n"}});
  git.dir().write("secret/key.txt", "key\n");
  // A link inside the project pointing at a folder outside it.
  std::filesystem::create_symlink(git.root() / "secret", repo / "link");
  Dispatcher d;
  for (const char* command : {"git_stage", "git_unstage", "git_discard"}) {
    EXPECT_EQ(d.err(command, file_call(repo, "../secret/key.txt")),
              "The requested path is outside the opened project.")
        << command;
    // The path starts inside, but it resolves through the link to a file outside the project.
    EXPECT_EQ(d.err(command, file_call(repo, "link/key.txt")),
              "The requested path is outside the opened project.")
        << command;
    // A path below a regular file fails with the system's error while it is being resolved, for
    // all three commands.
    EXPECT_EQ(d.err(command, file_call(repo, "a.txt/x")),
              "Failed to resolve project file: Not a directory (os error 20)")
        << command;
    // A project folder that does not exist is refused as such, whatever the file path.
    EXPECT_EQ(d.err(command, file_call(git.root() / "missing", "a.txt")),
              "Project path is not a directory.")
        << command;
  }
}

TEST(GitCommitTest, CommitsTheTrimmedMessageAsOneArgument) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"a.txt", "a\n"}});
  git.dir().write("app/a.txt", "b\n");
  git.git(repo, {"add", "a.txt"});
  Dispatcher d;

  // Option, quoting, command-substitution and separator syntax. If the message were split into
  // words or run through a shell, it would amend or run commands instead of becoming the text.
  const std::string message = "--amend \"quoted\" $(touch x) `y` ; rm -rf z";
  // The surrounding newline and spaces are trimmed before the message is committed.
  const Json answer =
      d.ok("git_commit", {{"projectPath", repo.string()}, {"message", "\n  " + message + "  \n"}});
  const std::string hash = git.git(repo, {"rev-parse", "--short", "HEAD"});
  // The answer is git commit's output. rev-parse's hash ends in a newline, which substr drops
  // before comparing.
  EXPECT_EQ(answer, "[main " + hash.substr(0, hash.size() - 1) + "] " + message +
                        "\n 1 file changed, 1 insertion(+), 1 deletion(-)\n");
  EXPECT_EQ(git.git(repo, {"log", "-1", "--format=%B"}), message + "\n\n");
  // Two commits, the first and this one, so "--amend" was taken as message text and not as an
  // option.
  EXPECT_EQ(git.git(repo, {"rev-list", "--count", "HEAD"}), "2\n");

  // Nothing staged: git's report (on stdout, exit 1) trimmed is the error.
  EXPECT_EQ(d.err("git_commit", {{"projectPath", repo.string()}, {"message", "Again"}}),
            "On branch main\nnothing to commit, working tree clean");
}

// An app in a subfolder of its repository: its status lists only its own changes, so its
// commit must not take along what is staged elsewhere in the repository.
TEST(GitCommitTest, FromASubfolderNothingStagedOutsideGoesIn) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = git.make_repo("shop", {{"LICENSE", "MIT\n"},
                                           {"docs/guide.md", "# Guide\n"},
                                           {"app/pubspec.yaml", "name: shop_app\n"},
                                           {"app/lib/main.dart", "void main() {}\n"},
                                           {"app/lib/cart.dart", "class Cart {}\n"}});
  const auto app = repo / "app";
  // Stages the deletion of LICENSE at the repository's top, outside app.
  git.git(repo, {"rm", "-q", "LICENSE"});
  git.dir().write("shop/app/lib/main.dart", "void main() { run(); }\n");
  // main.dart is staged inside app, while cart.dart below is changed but left unstaged.
  git.git(app, {"add", "lib/main.dart"});
  git.dir().write("shop/app/lib/cart.dart", "class Cart { }\n");
  // Kept to show the refused commit made no new commit.
  const std::string head = git.git(repo, {"rev-parse", "HEAD"});
  Dispatcher d;
  const auto commit = [&](const std::filesystem::path& project) {
    return Json{{"projectPath", project.string()}, {"message", "Run the app"}};
  };

  // Refused, naming the outside path as the status names paths; nothing changes.
  EXPECT_EQ(d.err("git_commit", commit(app)),
            "Changes are staged outside the project folder and would go into this commit: "
            "../LICENSE. Unstage them first, or commit from the repository's top folder.");
  EXPECT_EQ(git.git(repo, {"rev-parse", "HEAD"}), head);
  // The index is untouched by the refusal: both staged changes remain and cart.dart is still
  // unstaged.
  EXPECT_EQ(porcelain(git, repo), "D  LICENSE\n M app/lib/cart.dart\nM  app/lib/main.dart\n");

  // A rename from outside into the app leaves a deletion outside; many paths are cut short.
  git.git(repo, {"mv", "docs/guide.md", "app/guide.md"});
  // Eleven staged files under tool make the outside list long enough to be cut short.
  for (int i = 0; i < 11; ++i) {
    git.dir().write("shop/tool/step" + std::to_string(i) + ".sh", "true\n");
  }
  git.git(repo, {"add", "tool"});
  const std::string refused = d.err("git_commit", commit(app));
  // Outside paths are named from app with "../", in git's sorted order, so step10 comes before
  // step2.
  EXPECT_TRUE(
      refused.starts_with("Changes are staged outside the project folder and would go "
                          "into this commit: ../LICENSE, ../docs/guide.md, "
                          "../tool/step0.sh, ../tool/step1.sh, ../tool/step10.sh, "))
      << refused;
  // Worked count: there are 13 outside paths (LICENSE, docs/guide.md and eleven steps). Ten are
  // named, through step6, and step7 to step9 become "3 more".
  EXPECT_TRUE(
      refused.ends_with(", ../tool/step6.sh and 3 more. Unstage them first, or commit "
                        "from the repository's top folder."))
      << refused;
  // Unstages the outside paths only. The rename's new side, app/guide.md, stays staged as an
  // addition.
  git.git(repo, {"reset", "-q", "--", "LICENSE", "docs", "tool"});

  // With the outside unstaged the app commits just what it staged; the rest stays as it was.
  EXPECT_TRUE(d.ok("git_commit", commit(app)).get<std::string>().starts_with("[main "));
  // The commit holds app/guide.md as an addition plus the staged main.dart, and nothing outside.
  EXPECT_EQ(git.git(repo, {"show", "--name-status", "--format=", "HEAD"}),
            "A\tapp/guide.md\nM\tapp/lib/main.dart\n");
  // docs/guide.md shows as an unstaged deletion because its index entry came back while the file
  // stays moved.
  EXPECT_EQ(porcelain(git, repo), " D LICENSE\n M app/lib/cart.dart\n D docs/guide.md\n?? tool/\n");

  // From the repository's top folder everything staged is listed, and commits.
  git.git(repo, {"add", "-A"});
  // From the top folder nothing lies outside the project, so everything staged commits and status
  // is empty.
  EXPECT_TRUE(d.ok("git_commit", commit(repo)).get<std::string>().starts_with("[main "));
  EXPECT_EQ(porcelain(git, repo), "");
}

// Before the first commit there is no HEAD; what is staged outside still counts.
TEST(GitCommitTest, FromASubfolderBeforeTheFirstCommit) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = git.make_repo("shop");
  git.dir().write("shop/README.md", "# shop\n");
  git.dir().write("shop/app/pubspec.yaml", "name: shop_app\n");
  // Stages both files, one of them above the app folder.
  git.git(repo, {"add", "-A"});
  Dispatcher d;
  // With no HEAD to compare against, everything in the index still counts, so README.md is named
  // as staged outside.
  EXPECT_EQ(d.err("git_commit", {{"projectPath", (repo / "app").string()}, {"message", "Start"}}),
            "Changes are staged outside the project folder and would go into this commit: "
            "../README.md. Unstage them first, or commit from the repository's top folder.");
  // Takes README.md out of the index and leaves it on disk.
  git.git(repo, {"rm", "-q", "--cached", "README.md"});
  EXPECT_TRUE(d.ok("git_commit", {{"projectPath", (repo / "app").string()}, {"message", "Start"}})
                  .get<std::string>()
                  .starts_with("[main (root-commit) "));
  // The root commit holds only the app's file.
  EXPECT_EQ(git.git(repo, {"ls-tree", "-r", "--name-only", "HEAD"}), "app/pubspec.yaml\n");
}

TEST(GitCommitTest, ABlankMessageIsRefusedFirst) {
  GitSandbox git;
  // Each of these messages trims to nothing.
  const auto repo = git.make_repo_where_git_runs("app", {{"a.txt", "a\n"}});
  Dispatcher d;
  for (const char* message : {"", "   ", "\t\n \u3000"}) {
    EXPECT_EQ(d.err("git_commit", {{"projectPath", repo.string()}, {"message", message}}),
              "Commit message cannot be empty.");
    // The blank message is refused even for a folder that does not exist, so that check comes
    // before the project path check.
    EXPECT_EQ(d.err("git_commit", {{"projectPath", "/no/such/folder"}, {"message", message}}),
              "Commit message cannot be empty.");
  }
  // With a real message, the path check is the one that fails.
  EXPECT_EQ(d.err("git_commit", {{"projectPath", "/no/such/folder"}, {"message", "Fix"}}),
            "Project path is not a directory.");
}

TEST(GitInitTest, MakesAFolderARepository) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto folder = git.dir().mkdir("new project");
  Dispatcher d;
  EXPECT_EQ(d.ok("git_init", {{"projectPath", folder.string()}}),
            "Initialized empty Git repository in " + folder.string() + "/.git/\n");
  EXPECT_EQ(d.ok("git_status", {{"projectPath", folder.string()}})["is_repo"], true);
  // A second init on an existing repository still succeeds, with git's reinitialised message.
  EXPECT_EQ(d.ok("git_init", {{"projectPath", folder.string()}}),
            "Reinitialized existing Git repository in " + folder.string() + "/.git/\n");
}

}  // namespace
}  // namespace halbor::workspace
