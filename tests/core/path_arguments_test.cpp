// A path argument with a NUL character would reach the system cut short at the NUL, so a
// different file than the one named would be read, written, staged or searched. Every path
// argument is refused before its command runs.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "support/fake_tools.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"
#include "workspace/git_sandbox.h"

namespace halbor::testing {
namespace {

using core::Json;

// Builds before, then one NUL, then after. The NUL goes in through std::string(1, '\0') because a
// string literal would end at it; with_nul("victim.txt", ".bak") is 15 characters whose part
// before the NUL names the real victim file.
std::string with_nul(const std::string& before, std::string_view after) {
  return before + std::string(1, '\0') + std::string(after);
}

// Gives the sorted relative names of every entry below folder, leaving out what lies inside .git/
// so the repository's own files do not count; a change in the listing means a command created,
// moved or removed something.
std::vector<std::string> listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string relative = std::filesystem::relative(entry.path(), folder).generic_string();
    if (!relative.starts_with(".git/")) names.push_back(relative);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One command call: key is the argument that carries the NUL and must be named in the refusal,
// payload holds all of the call's arguments.
struct NulCase {
  const char* command;
  const char* key;
  Json payload;
};

// Runs every command with a path cut short by a NUL against the project folder, which holds
// victim.txt changed to "changed\n", and checks that each is refused and nothing is touched.
void expect_every_nul_path_refused(const std::filesystem::path& folder) {
  const std::string project = folder.string();
  const std::string victim = with_nul("victim.txt", ".bak");
  // Cut at its NUL this is the project folder itself, so a command that let it through would act
  // on the real project.
  const std::string cut_project = with_nul(project, "/elsewhere");
  const std::vector<std::string> before = listing(folder);

  // In each case exactly one argument holds a NUL and the others are valid, so the refusal can
  // only come from the named key; write_project_file appears twice to cover both of its paths.
  const std::vector<NulCase> cases = {
      {"list_project_files", "path", {{"path", cut_project}}},
      {"read_project_file", "filePath", {{"projectPath", project}, {"filePath", victim}}},
      {"write_project_file",
       "filePath",
       {{"projectPath", project}, {"filePath", victim}, {"content", "overwritten"}}},
      {"write_project_file",
       "projectPath",
       {{"projectPath", cut_project}, {"filePath", "victim.txt"}, {"content", "overwritten"}}},
      {"open_file", "path", {{"path", with_nul(project + "/victim.txt", ".bak")}}},
      {"search_project",
       "projectPath",
       {{"projectPath", cut_project},
        {"query", "changed"},
        {"caseSensitive", false},
        {"wholeWord", false},
        {"regex", false},
        {"filesToInclude", ""},
        {"filesToExclude", ""}}},
      {"replace_in_project",
       "projectPath",
       {{"projectPath", cut_project},
        {"query", "changed"},
        {"replacement", "replaced"},
        {"caseSensitive", false},
        {"wholeWord", false},
        {"regex", false},
        {"filesToInclude", ""},
        {"filesToExclude", ""}}},
      {"git_status", "projectPath", {{"projectPath", cut_project}}},
      {"git_stage", "filePath", {{"projectPath", project}, {"filePath", victim}}},
      {"git_unstage", "filePath", {{"projectPath", project}, {"filePath", victim}}},
      {"git_discard", "filePath", {{"projectPath", project}, {"filePath", victim}}},
      {"git_commit", "projectPath", {{"projectPath", cut_project}, {"message", "Second"}}},
      {"git_init", "projectPath", {{"projectPath", with_nul(project + "/lib", "")}}},
      {"git_clone",
       "destination",
       {{"repositoryUrl", "https://example.invalid/tool.git"}, {"destination", cut_project}}},
      {"run_flutter_project", "projectPath", {{"projectPath", cut_project}, {"deviceId", "linux"}}},
      {"flutter_build",
       "projectPath",
       {{"projectPath", cut_project}, {"target", "web"}, {"mode", "release"}}},
      {"start_terminal",
       "cwd",
       {{"terminalId", "1"}, {"cwd", cut_project}, {"rows", 24}, {"cols", 80}}},
      {"analyze_project_doctor", "projectPath", {{"projectPath", cut_project}, {"output", ""}}},
      {"apply_safe_fix", "projectPath", {{"projectPath", cut_project}, {"fixType", "pub_get"}}},
      {"detect_project", "path", {{"path", cut_project}}},
      {"detect_run_targets", "projectPath", {{"projectPath", cut_project}}},
  };
  Dispatcher dispatcher;
  for (const NulCase& c : cases) {
    // For read_project_file the expected text is: invalid args `filePath` for command
    // `read_project_file`: a path cannot contain a NUL character.
    EXPECT_EQ(dispatcher.err(c.command, c.payload), std::string("invalid args `") + c.key +
                                                        "` for command `" + c.command +
                                                        "`: a path cannot contain a NUL character")
        << c.command;
  }

  // Read in binary so the bytes compare exactly, with no line-end translation.
  std::ifstream kept(folder / "victim.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "changed\n");
  EXPECT_EQ(listing(folder), before);
  // Stopping the terminal id that start_terminal was given still answers with a plain null.
  EXPECT_EQ(dispatcher.ok("stop_terminal", {{"terminalId", "1"}}), Json(nullptr));
}

TEST(PathArgumentsTest, APathWithANulIsRefusedBeforeAnythingIsTouched) {
  TempDir dir;
  // victim.txt starts with the changed text that the shared check expects to find afterwards.
  dir.write("app/victim.txt", "changed\n");
  expect_every_nul_path_refused(dir.path() / "app");
}

// The git commands among them leave the repository's index and work tree as they were.
TEST(PathArgumentsTest, AGitRepositoryIsLeftAsItWas) {
  HALBOR_SKIP_WITHOUT(git);
  GitSandbox sandbox;
  const std::filesystem::path repo = sandbox.make_repo("app", {{"victim.txt", "committed\n"}});
  // Writing after the commit leaves victim.txt modified in the work tree but unstaged.
  sandbox.dir().write("app/victim.txt", "changed\n");
  expect_every_nul_path_refused(repo);
  // In porcelain output a leading space then M means changed in the work tree and not in the
  // index, the state set up before the commands ran.
  EXPECT_EQ(sandbox.git(repo, {"status", "--porcelain"}), " M victim.txt\n");
}

}  // namespace
}  // namespace halbor::testing
