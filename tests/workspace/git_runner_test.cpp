/*
 * Tests run_git, which starts the real git in a folder with an empty stdin, and git_output_text,
 * which picks the stream to answer with and collapses progress redraws. On success the answer is
 * stdout, or stderr when stdout is empty. A failure's message is trimmed, and bytes that are not
 * UTF-8 become replacement characters. The last test checks that every dispatched git command
 * gives the same error when PATH holds no git.
 */
#include "workspace/git_runner.h"

#include <gtest/gtest.h>

#include "support/expected_matchers.h"
#include "support/fake_tools.h"
#include "support/system_gaps.h"
#include "workspace/git_sandbox.h"

namespace halbor::workspace {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::GitSandbox;
using testing::ScopedEnv;

TEST(RunGitTest, RunsInTheFolderWithAnEmptyStdin) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"lib/main.dart", "main"}});
  // Run in repo/lib, --show-prefix answers "lib/", and a successful answer keeps its trailing
  // newline.
  EXPECT_EQ(run_git(repo / "lib", {"rev-parse", "--show-prefix"}, GitUse::Look), "lib/\n");
  // git reads its stdin to the end at once: the hash of nothing.
  EXPECT_EQ(run_git(repo, {"hash-object", "--stdin"}, GitUse::Act),
            "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n");
}

TEST(RunGitTest, ChoosesTheStreamAndTrimsOnlyFailures) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto repo = git.make_repo("app", {{"a.txt", "a"}});
  const auto plain = git.dir().mkdir("plain");
  // Success with nothing on stdout gives stderr, untrimmed.
  EXPECT_EQ(run_git(repo, {"checkout", "-b", "topic"}, GitUse::Act),
            "Switched to a new branch 'topic'\n");
  // The sandbox root is git's ceiling, so "plain" lies in no repository wherever the root is and
  // log fails; the message loses its final newline.
  auto failure = run_git(plain, {"log"}, GitUse::Look);
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().message,
            "fatal: not a git repository (or any of the parent directories): .git");
  // Output that is not UTF-8 is decoded with replacement characters.
  git.dir().write(
      "app/a\xFF"
      "b",
      "x");
  // core.quotePath=false makes ls-files print the raw 0xFF byte instead of an octal escape, so the
  // decoder sees it and gives EF BF BD, the bytes of U+FFFD.
  EXPECT_EQ(run_git(repo, {"-c", "core.quotePath=false", "ls-files", "--others"}, GitUse::Look),
            "a\xEF\xBF\xBD"
            "b\n");
}

// Progress that git redraws in place reads as a terminal leaves it; stdout is never touched.
TEST(RunGitTest, ProgressReadsAsATerminalLeavesIt) {
  struct Case {
    const char* name;
    std::string stdout_text;
    std::string stderr_text;
    std::string text;
  };
  // Only a lone CR is a redraw: the text after it replaces the line back to the last newline. CR
  // LF is a plain line end and stays.
  const Case cases[] = {
      {"meter redrawn", "", "Counting objects:  50% (1/2)\rCounting objects: 100% (2/2), done.\n",
       "Counting objects: 100% (2/2), done.\n"},
      {"remote meter then a message", "",
       "remote: Total 3 (delta 0)\nremote: Compressing:  33% (1/3)\rremote: Compressing: 100% "
       "(3/3), done.\nTo origin\n",
       "remote: Total 3 (delta 0)\nremote: Compressing: 100% (3/3), done.\nTo origin\n"},
      {"cut off while drawing", "", "Cloning into 'app'...\nReceiving objects:  12% (9/70)\r",
       "Cloning into 'app'...\nReceiving objects:  12% (9/70)"},
      {"line ends of CR LF kept", "", "fatal: denied\r\nhint: ask\r\n",
       "fatal: denied\r\nhint: ask\r\n"},
      {"stdout as it is", "a\rb\n", "x\ry\n", "a\rb\n"},
  };
  for (const auto& c : cases) {
    // When stdout is not empty it is the answer as it stands and stderr is ignored, as the last
    // case shows.
    EXPECT_EQ(git_output_text(GitOutput{{}, c.stdout_text, c.stderr_text}), c.text) << c.name;
  }
}

// Every command answers the same when there is no git to start.
TEST(RunGitTest, GitMissingFromPath) {
  GitSandbox git;
  // Where git is missing this is a plain folder, which is enough because the error comes before
  // git would start.
  const auto repo = git.make_repo_where_git_runs("app", {{"a.txt", "a"}});
  const auto destination = git.dir().mkdir("projects");
  // A git in the project folder is never started, even with the current folder on PATH.
  const auto marker = git.root() / "started";
  // The fake git only creates the marker, with a sh body and a cmd body so it works on either kind
  // of system.
  testing::write_tool(git.dir(), "app/git",
                      {.sh = ": > '" + marker.string() + "'\n",
                       .cmd = "type nul > \"" + marker.string() + "\"\r\n"});
  // PATH gives the current folder twice, as "." and as an empty entry, plus an empty folder, so no
  // real git can be found.
  ScopedEnv path("PATH", testing::path_list({".", "", git.dir().mkdir("empty").string()}));
  const std::string project = repo.string();
  const std::pair<const char*, Json> calls[] = {
      {"git_status", {{"projectPath", project}}},
      {"git_stage", {{"projectPath", project}, {"filePath", "a.txt"}}},
      {"git_unstage", {{"projectPath", project}, {"filePath", "a.txt"}}},
      {"git_discard", {{"projectPath", project}, {"filePath", "a.txt"}}},
      {"git_commit", {{"projectPath", project}, {"message", "Fix"}}},
      {"git_pull", {{"projectPath", project}}},
      {"git_push", {{"projectPath", project}}},
      {"git_init", {{"projectPath", project}}},
      {"git_clone",
       {{"repositoryUrl", "https://127.0.0.1:1/app.git"}, {"destination", destination.string()}}},
  };
  Dispatcher d;
  for (const auto& [name, payload] : calls) {
    EXPECT_EQ(d.err(name, payload), "Git is not available") << name;
  }
  // No marker means the git in the project folder never ran for any of the nine calls.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace halbor::workspace
