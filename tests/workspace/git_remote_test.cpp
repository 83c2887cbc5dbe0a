// git_pull, git_push and git_clone against real remotes: a bare repository on disk, and
// loopback HTTP servers that serve a repository or demand a password.

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "support/fake_tools.h"
#include "support/loopback_http_server.h"
#include "support/system_gaps.h"
#include "workspace/git_clone.h"
#include "workspace/git_runner.h"
#include "workspace/git_sandbox.h"

namespace halbor::workspace {
namespace {

using testing::Dispatcher;
using testing::GitSandbox;
using testing::LoopbackHttpServer;
using testing::ScopedEnv;

std::string short_head(const GitSandbox& git, const std::filesystem::path& repo) {
  std::string hash = git.git(repo, {"rev-parse", "--short", "HEAD"});
  return hash.substr(0, hash.find('\n'));
}

// A bare repository with one commit, ready to be served over dumb HTTP.
std::filesystem::path served_repository(const GitSandbox& git) {
  const auto work = git.make_repo("seed", {{"README.md", "# app\n"}, {"lib/main.dart", "main"}});
  const auto bare = git.root() / "served" / "app.git";
  git.git(git.root(), {"clone", "-q", "--bare", "--", work.string(), bare.string()});
  git.git(bare, {"update-server-info"});
  return bare;
}

TEST(GitPushPullTest, SyncThroughABareRepositoryOnDisk) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto remote = git.root() / "remote.git";
  git.git(git.root(), {"init", "-q", "--bare", remote.string()});
  const auto work = git.make_repo("work", {{"a.txt", "one\n"}});
  git.git(work, {"remote", "add", "origin", remote.string()});
  git.git(work, {"push", "-q", "-u", "origin", "main"});
  git.git(git.root(), {"clone", "-q", remote.string(), (git.root() / "other").string()});
  const auto other = git.root() / "other";
  Dispatcher d;

  // git push reports on stderr only; that text is the answer, its progress as a terminal
  // would leave it (each meter's last state, nothing it redrew).
  const std::string before = short_head(git, work);
  git.dir().write("work/a.txt", "one\ntwo\n");
  git.git(work, {"commit", "-q", "-am", "Two"});
  const std::string after = short_head(git, work);
  const std::string pushed = d.ok("git_push", {{"projectPath", work.string()}});
  EXPECT_TRUE(
      pushed.starts_with("Enumerating objects: 5, done.\nCounting objects: 100% (5/5), "
                         "done.\n"))
      << pushed;
  EXPECT_TRUE(pushed.ends_with("\nTo " + remote.string() + "\n   " + before + ".." + after +
                               "  main -> main\n"))
      << pushed;
  EXPECT_EQ(pushed.find('\r'), std::string::npos) << pushed;
  EXPECT_EQ(d.ok("git_push", {{"projectPath", work.string()}}), "Everything up-to-date\n");

  EXPECT_EQ(d.ok("git_pull", {{"projectPath", other.string()}}),
            "Updating " + before + ".." + after +
                "\nFast-forward\n a.txt | 1 +\n 1 file changed, 1 insertion(+)\n");
  EXPECT_EQ(git.read(other / "a.txt"), "one\ntwo\n");
  EXPECT_EQ(d.ok("git_pull", {{"projectPath", other.string()}}), "Already up to date.\n");

  // A repository without a remote: git's own message, trimmed.
  const auto lonely = git.make_repo("lonely", {{"x", "x"}});
  EXPECT_EQ(d.err("git_push", {{"projectPath", lonely.string()}}),
            "fatal: No configured push destination.\n"
            "Either specify the URL from the command-line or configure a remote repository using\n"
            "\n"
            "    git remote add <name> <url>\n"
            "\n"
            "and then push using the remote name\n"
            "\n"
            "    git push <name>");
  EXPECT_EQ(d.err("git_pull", {{"projectPath", (git.root() / "missing").string()}}),
            "Project path is not a directory.");
}

TEST(GitCloneTest, ClonesOverLoopbackHttp) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto bare = served_repository(git);
  LoopbackHttpServer server(git.root() / "served", LoopbackHttpServer::Mode::ServeFiles);
  const auto destination = git.dir().mkdir("projects");
  Dispatcher d;

  // Blanks around both arguments are trimmed; the answer is the new folder.
  EXPECT_EQ(d.ok("git_clone", {{"repositoryUrl", "  " + server.url("/app.git") + "\n"},
                               {"destination", " " + destination.string() + " "}}),
            (destination / "app").string());
  EXPECT_EQ(git.read(destination / "app" / "lib" / "main.dart"), "main");
  EXPECT_EQ(git.git(destination / "app", {"remote", "get-url", "origin"}),
            server.url("/app.git") + "\n");

  // The same name again is refused before git runs.
  const int requests = server.requests();
  EXPECT_EQ(
      d.err("git_clone", {{"repositoryUrl", server.url("/app.git")}, {"destination", destination}}),
      "A folder named 'app' already exists in the selected destination.");
  EXPECT_EQ(server.requests(), requests);

  // git's failure is the answer, stderr trimmed, and git leaves no folder behind.
  const std::string target = (destination / "nothing").string();
  const std::string failure = d.err(
      "git_clone", {{"repositoryUrl", server.url("/nothing.git")}, {"destination", destination}});
  EXPECT_TRUE(failure.starts_with("Cloning into '" + target + "'...\nfatal: repository '" +
                                  server.url("/nothing.git/") + "' not found"))
      << failure;
  EXPECT_FALSE(std::filesystem::exists(destination / "nothing"));
}

TEST(GitCloneTest, CheckedBeforeGitRuns) {
  GitSandbox git;
  const auto destination = git.dir().mkdir("projects");
  git.dir().mkdir("projects/app");
  git.dir().write("projects/tool", "a file");
  const auto file = git.dir().write("plain.txt", "x");
  const std::string dest = destination.string();
  struct Case {
    const char* name;
    std::string url;
    std::string destination;
    std::string error;
  };
  std::vector<Case> cases = {
      {"capital scheme", "HTTPS://host/team/new.git", dest,
       "Enter a valid HTTPS or SSH Git repository URL."},
      {"other scheme", "ssh://git@host/team/new.git", dest,
       "Enter a valid HTTPS or SSH Git repository URL."},
      {"blank url", "   ", dest, "Enter a valid HTTPS or SSH Git repository URL."},
      {"option-like url", "--upload-pack=touch /tmp/x", dest,
       "Enter a valid HTTPS or SSH Git repository URL."},
      {"url checked before destination", "ftp://host/x", "/no/such/folder",
       "Enter a valid HTTPS or SSH Git repository URL."},
      {"missing destination", "https://host/team/new.git", dest + "/missing",
       "Clone destination must be an existing directory."},
      {"destination is a file", "https://host/team/new.git", file.string(),
       "Clone destination must be an existing directory."},
      {"blank destination", "https://host/team/new.git", "  ",
       "Clone destination must be an existing directory."},
      {"no name", "https://", dest, "Could not determine repository name from the URL."},
      {"no name after colon", "git@host:", dest,
       "Could not determine repository name from the URL."},
      {"folder exists", "https://host/team/app.git", dest,
       "A folder named 'app' already exists in the selected destination."},
      {"file exists", "git@host:team/tool.git", dest,
       "A folder named 'tool' already exists in the selected destination."},
  };
  // Where the system makes links, a link whose target is gone is in the way too.
  if (!testing::symlink_gap()) {
    std::filesystem::create_symlink(git.root() / "gone", destination / "dangling");
    cases.push_back({"dangling link exists", "https://host/dangling", dest,
                     "A folder named 'dangling' already exists in the selected destination."});
  }
  Dispatcher d;
  for (const auto& c : cases) {
    EXPECT_EQ(d.err("git_clone", {{"repositoryUrl", c.url}, {"destination", c.destination}}),
              c.error)
        << c.name;
  }
}

TEST(SplitRepositoryUrlTest, FindsTheFolderName) {
  struct Case {
    const char* url;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"https://host/team/app.git", "app"},
      {"https://host/team/app/", "app"},
      {"git@host:team/app.git", "app"},
      {"git@host:app.git", "app"},
      {"https://host/", "host"},
      {"https://", std::nullopt},
      {"git@host:", std::nullopt},
      {"https://host/team/repo.git.git", "repo"},
      {"https://host/team/app.GIT", "app.GIT"},
      {"https://host/team/my app .git", "my app"},
      {"https://host/team/.git", std::nullopt},
      {"https://host/team/app.git///", "app"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(split_repository_url(c.url), c.name) << c.url;
}

// A remote that asks for a password must fail at once with git's own message, never wait for
// a person: not on a terminal (even when the workbench's environment allows prompts) and not
// through an askpass helper window (configured through any of the three ways git knows).
TEST(GitRemoteTest, NeverWaitsForCredentials) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto marker = git.root() / "asked";
  const auto helper = git.dir().write_executable(
      "askpass", "#!/bin/sh\necho \"$1\" >> '" + marker.string() + "'\necho secret\n");
  ScopedEnv prompt("GIT_TERMINAL_PROMPT", "1");
  ScopedEnv git_askpass("GIT_ASKPASS", helper.string());
  ScopedEnv ssh_askpass("SSH_ASKPASS", helper.string());
  ScopedEnv display("DISPLAY", ":0");
  // Forward slashes: git's configuration reads a backslash as an escape.
  git.dir().write("home/.gitconfig",
                  "[user]\n\tname = T\n\temail = t@example.invalid\n[init]\n\tdefaultBranch = "
                  "main\n[core]\n\taskPass = " +
                      helper.generic_string() + "\n");
  LoopbackHttpServer server(git.root(), LoopbackHttpServer::Mode::DemandAuthentication);
  const std::string host = "http://127.0.0.1:" + std::to_string(server.port());
  const auto destination = git.dir().mkdir("projects");
  Dispatcher d;

  EXPECT_EQ(d.err("git_clone",
                  {{"repositoryUrl", server.url("/team/app.git")}, {"destination", destination}}),
            "Cloning into '" + (destination / "app").string() +
                "'...\nfatal: could not read Username for '" + host +
                "': terminal prompts disabled");
  EXPECT_FALSE(std::filesystem::exists(destination / "app"));

  const auto work = git.make_repo("work", {{"a.txt", "a"}});
  git.git(work, {"remote", "add", "origin", server.url("/team/app.git")});
  git.git(work, {"config", "push.autoSetupRemote", "true"});
  for (const char* command : {"git_pull", "git_push"}) {
    EXPECT_EQ(d.err(command, {{"projectPath", work.string()}}),
              "fatal: could not read Username for '" + host + "': terminal prompts disabled")
        << command;
  }
  EXPECT_GE(server.requests(), 3);
  EXPECT_FALSE(std::filesystem::exists(marker)) << *git.read(marker);
}

// A remote that accepts and never answers: each network command ends with a clear error once
// git has reported no progress for the stall limit, instead of holding every window.
TEST(GitRemoteTest, AStalledRemoteEndsWithAnError) {
  HALBOR_SKIP_WITHOUT(git);
  using namespace std::chrono_literals;
  EXPECT_EQ(git_stall_limit(), 30s);
  struct Limit {
    Limit() { set_git_stall_limit(2s); }
    ~Limit() { set_git_stall_limit(30s); }
  } limit;
  GitSandbox git;
  LoopbackHttpServer server(git.root(), LoopbackHttpServer::Mode::NeverAnswer);
  const auto destination = git.dir().mkdir("projects");
  const auto work = git.make_repo("work", {{"pubspec.yaml", "name: work\n"}});
  git.git(work, {"remote", "add", "origin", server.url("/team/app.git")});
  git.git(work, {"config", "push.autoSetupRemote", "true"});
  Dispatcher d;

  constexpr std::string_view kStopped = "Git made no progress for 2 seconds and was stopped.";
  for (const char* command : {"git_pull", "git_push"}) {
    EXPECT_EQ(d.err(command, {{"projectPath", work.string()}}), kStopped) << command;
  }
  EXPECT_EQ(d.err("git_clone",
                  {{"repositoryUrl", server.url("/team/app.git")}, {"destination", destination}}),
            std::string(kStopped) + "\nCloning into '" + (destination / "app").string() + "'...");
  // Stopped, git still cleaned up after itself: no half-made clone is left in the way.
  EXPECT_FALSE(std::filesystem::exists(destination / "app"));
  EXPECT_EQ(server.requests(), 3);
}

// ssh runs in batch mode, so it fails instead of asking for a password, a passphrase or a
// host key; an ssh command the user chose keeps its own options.
TEST(GitRemoteTest, SshRunsInBatchModeUnlessTheUserChoseACommand) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox git;
  const auto log = git.root() / "ssh.log";
  const auto tools = git.dir().mkdir("tools");
  git.dir().write_executable("tools/ssh",
                             "#!/bin/sh\necho \"$*\" >> '" + log.string() +
                                 "'\necho 'Permission denied (publickey).' >&2\nexit 255\n");
  testing::ScopedEnv path(
      "PATH", testing::path_list({tools.string(), platform::get_env("PATH").value_or("")}));
  testing::ScopedEnv ssh_command("GIT_SSH_COMMAND", std::nullopt);
  testing::ScopedEnv ssh("GIT_SSH", std::nullopt);
  const auto work = git.make_repo("work", {{"pubspec.yaml", "name: work\n"}});
  git.git(work, {"remote", "add", "origin", "git@127.0.0.1:team/app.git"});
  git.git(work, {"config", "push.autoSetupRemote", "true"});
  Dispatcher d;

  std::string answer = d.err("git_pull", {{"projectPath", work.string()}});
  EXPECT_NE(answer.find("fatal: Could not read from remote repository."), std::string::npos)
      << answer;
  EXPECT_EQ(
      git.read(log),
      "-o BatchMode=yes -o SendEnv=GIT_PROTOCOL git@127.0.0.1 git-upload-pack 'team/app.git'\n");

  std::filesystem::remove(log);
  git.git(work, {"config", "core.sshCommand", "ssh -i deploy_key"});
  answer = d.err("git_push", {{"projectPath", work.string()}});
  EXPECT_NE(answer.find("fatal: Could not read from remote repository."), std::string::npos)
      << answer;
  EXPECT_EQ(git.read(log), "-i deploy_key git@127.0.0.1 git-receive-pack 'team/app.git'\n");
}

}  // namespace
}  // namespace halbor::workspace
