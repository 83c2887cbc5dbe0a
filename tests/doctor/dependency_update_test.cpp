/*
 * Tests update_dependency_version, which rewrites one dependency's version in a project's
 * pubspec.yaml and returns either a message or an error text. It also tests strip_yaml_comment,
 * which finds where a trailing comment begins. The table test writes each case's file into a fresh
 * temporary project, runs the update, and then checks three things: the success flag, the message
 * or error, and the file afterwards. The other tests cover a pubspec.yaml that is missing or is a
 * directory, one reached through a symbolic link, and a write refused by file modes.
 */
#include "doctor/dependency_update.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/system_forms.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"

namespace halbor::doctor {
namespace {

using testing::TempDir;

// One table row. `package` and `version` are passed exactly as written, blanks included. `answer`
// is compared with the message on success and with the error on failure, and `ok` says which of
// the two is expected.
struct EditCase {
  const char* name;
  std::string before;
  const char* package;
  const char* version;
  std::string after;  // the file afterwards
  std::string answer;
  bool ok;
};

// The cases pin down the rewrite rules. A single condition keeps its operator and quotes, for
// example "^1.2.0" with 1.3.0 becomes "^1.3.0". Ranges, alternatives and inline maps are replaced
// by the bare version. The old value is reported as written, or as "any" when the key has no
// value. Comments, line ends and a missing final line feed survive the rewrite.
TEST(UpdateDependencyTest, ChangesExactlyTheDependencyLine) {
  // The failing rows need a header made of exactly the section name and a colon, and a colon after
  // the key. They also reject git, path and sdk sources and any version that carries a letter or
  // an operator. In every failing row, `after` equals `before`.
  const EditCase cases[] = {
      {"caret kept, comment kept",
       "name: app\ndependencies:\n  http: ^1.2.0 # networking\n  intl: any\n", "http", "1.3.0",
       "name: app\ndependencies:\n  http: ^1.3.0 # networking\n  intl: any\n",
       "Updated http from ^1.2.0 to 1.3.0 in pubspec.yaml.", true},
      {"no value means any", "dependencies:\n    http:\n", "http", "1.3.0",
       "dependencies:\n    http: 1.3.0\n", "Updated http from any to 1.3.0 in pubspec.yaml.", true},
      {"any in another case is replaced", "dependencies:\n  http: ANY # x\n", "http", "1.3.0",
       "dependencies:\n  http: 1.3.0 # x\n", "Updated http from ANY to 1.3.0 in pubspec.yaml.",
       true},
      {"quotes kept", "dependencies:\n  http: '1.2.0'\n", "http", "1.3.0",
       "dependencies:\n  http: '1.3.0'\n", "Updated http from '1.2.0' to 1.3.0 in pubspec.yaml.",
       true},
      {"operator inside quotes kept", "dependencies:\n  http: \"^1.2.0\"\n", "http", "1.3.0",
       "dependencies:\n  http: \"^1.3.0\"\n",
       "Updated http from \"^1.2.0\" to 1.3.0 in pubspec.yaml.", true},
      // A range written as one operator and the new version would lose its upper bound.
      {"a range becomes the version alone", "dependencies:\n  http: >=1.0.0 <2.0.0\n", "http",
       "1.5.0", "dependencies:\n  http: 1.5.0\n",
       "Updated http from >=1.0.0 <2.0.0 to 1.5.0 in pubspec.yaml.", true},
      {"a quoted range becomes the version alone in its quotes",
       "dependencies:\n  grid_view: \">=0.6.1 <0.8.0\" # layout\n", "grid_view", "0.7.1",
       "dependencies:\n  grid_view: \"0.7.1\" # layout\n",
       "Updated grid_view from \">=0.6.1 <0.8.0\" to 0.7.1 in pubspec.yaml.", true},
      {"alternatives become the version alone", "dependencies:\n  http: '^1.0.0 || ^2.0.0'\n",
       "http", "2.1.0", "dependencies:\n  http: '2.1.0'\n",
       "Updated http from '^1.0.0 || ^2.0.0' to 2.1.0 in pubspec.yaml.", true},
      {"alternatives without blanks too", "dependencies:\n  http: ^1.0.0||^2.0.0\n", "http",
       "2.1.0", "dependencies:\n  http: 2.1.0\n",
       "Updated http from ^1.0.0||^2.0.0 to 2.1.0 in pubspec.yaml.", true},
      {"one quoted condition keeps its operator", "dependencies:\n  http: \">=1.2.0\"\n", "http",
       "1.5.0", "dependencies:\n  http: \">=1.5.0\"\n",
       "Updated http from \">=1.2.0\" to 1.5.0 in pubspec.yaml.", true},
      {"a lone operator", "dependencies:\n  http: <\n", "http", "1.5.0",
       "dependencies:\n  http: <1.5.0\n", "Updated http from < to 1.5.0 in pubspec.yaml.", true},
      {"an inline map is a value without operator",
       "dependencies:\n  http: {hosted: x, version: ^1.0.0}\n", "http", "1.5.0",
       "dependencies:\n  http: 1.5.0\n",
       "Updated http from {hosted: x, version: ^1.0.0} to 1.5.0 in pubspec.yaml.", true},
      {"map form: the key line only",
       "dependencies:\n  http:\n    hosted: https://pub.dev\n    version: ^1.0.0\n", "http",
       "1.5.0", "dependencies:\n  http: 1.5.0\n    hosted: https://pub.dev\n    version: ^1.0.0\n",
       "Updated http from any to 1.5.0 in pubspec.yaml.", true},
      {"blanks after the colon shrink to one", "dependencies:\n  http:     ^1.0.0\n", "http",
       "1.5.0", "dependencies:\n  http: ^1.5.0\n",
       "Updated http from ^1.0.0 to 1.5.0 in pubspec.yaml.", true},
      {"the first of overrides and dependencies",
       "dependency_overrides:\n  http: 1.0.0\ndependencies:\n  http: ^1.0.0\n", "http", "1.5.0",
       "dependency_overrides:\n  http: 1.5.0\ndependencies:\n  http: ^1.0.0\n",
       "Updated http from 1.0.0 to 1.5.0 in pubspec.yaml.", true},
      {"dev dependencies count", "dev_dependencies:\n  lints: ^2.0.0\n", "lints", "3.0.0",
       "dev_dependencies:\n  lints: ^3.0.0\n",
       "Updated lints from ^2.0.0 to 3.0.0 in pubspec.yaml.", true},
      {"line ends and the missing last line feed are kept",
       "name: app\r\ndependencies:\r\n  http: ^1.2.0\r\n  intl: any", "http", "1.3.0",
       "name: app\r\ndependencies:\r\n  http: ^1.3.0\r\n  intl: any",
       "Updated http from ^1.2.0 to 1.3.0 in pubspec.yaml.", true},
      {"the last line without a line feed", "dependencies:\n  http: ^1.2.0", "http", "1.3.0",
       "dependencies:\n  http: ^1.3.0", "Updated http from ^1.2.0 to 1.3.0 in pubspec.yaml.", true},
      {"arguments are trimmed", "dependencies:\n  http: ^1.2.0\n", " http\t", " 1.3.0 ",
       "dependencies:\n  http: ^1.3.0\n", "Updated http from ^1.2.0 to 1.3.0 in pubspec.yaml.",
       true},
      {"a version starting with a dot passes", "dependencies:\n  http: 1.0.0\n", "http", ".5",
       "dependencies:\n  http: .5\n", "Updated http from 1.0.0 to .5 in pubspec.yaml.", true},
      {"already set: nothing written", "dependencies:\n  http:   ^1.3.0  # keep  \n", "http",
       "1.3.0", "dependencies:\n  http:   ^1.3.0  # keep  \n", "http is already set to ^1.3.0.",
       true},
      {"header with trailing blanks is no section", "dependencies:  \n  http: ^1.0.0\n", "http",
       "1.5.0", "dependencies:  \n  http: ^1.0.0\n",
       "Dependency 'http' was not found in a supported dependency section of pubspec.yaml.", false},
      {"header with a comment is no section", "dependencies: # main\n  http: ^1.0.0\n", "http",
       "1.5.0", "dependencies: # main\n  http: ^1.0.0\n",
       "Dependency 'http' was not found in a supported dependency section of pubspec.yaml.", false},
      {"a tab under two blanks ends the section", "  dependencies:\n\thttp: ^1.0.0\n", "http",
       "1.5.0", "  dependencies:\n\thttp: ^1.0.0\n",
       "Dependency 'http' was not found in a supported dependency section of pubspec.yaml.", false},
      {"a key without colon is skipped", "dependencies:\n  http\n", "http", "1.5.0",
       "dependencies:\n  http\n",
       "Dependency 'http' was not found in a supported dependency section of pubspec.yaml.", false},
      {"git source", "dependencies:\n  http: git: https://example.com/http.git\n", "http", "1.5.0",
       "dependencies:\n  http: git: https://example.com/http.git\n",
       "Dependency 'http' is not a normal version dependency.", false},
      {"path source", "dependencies:\n  http: path: ../http\n", "http", "1.5.0",
       "dependencies:\n  http: path: ../http\n",
       "Dependency 'http' is not a normal version dependency.", false},
      {"sdk source", "dependencies:\n  flutter: sdk: flutter\n", "flutter", "1.5.0",
       "dependencies:\n  flutter: sdk: flutter\n",
       "Dependency 'flutter' is not a normal version dependency.", false},
      {"version with a letter", "dependencies:\n  http: ^1.0.0\n", "http", "v1.5.0",
       "dependencies:\n  http: ^1.0.0\n", "Invalid dependency version 'v1.5.0'.", false},
      {"version with an operator", "dependencies:\n  http: ^1.0.0\n", "http", "^1.5.0",
       "dependencies:\n  http: ^1.0.0\n", "Invalid dependency version '^1.5.0'.", false},
      {"empty package", "dependencies:\n  http: ^1.0.0\n", "  ", "1.5.0",
       "dependencies:\n  http: ^1.0.0\n", "Dependency package name cannot be empty.", false},
      {"empty version", "dependencies:\n  http: ^1.0.0\n", "http", " ",
       "dependencies:\n  http: ^1.0.0\n", "Dependency version cannot be empty.", false},
      {"not UTF-8", "dependencies:\n  http: ^1.0.0 # caf\xE9\n", "http", "1.5.0",
       "dependencies:\n  http: ^1.0.0 # caf\xE9\n",
       "Failed to read pubspec.yaml: stream did not contain valid UTF-8", false},
  };
  // Each case gets its own TempDir, so one case's rewrite cannot become the next case's input.
  for (const auto& c : cases) {
    TempDir project;
    project.write("pubspec.yaml", c.before);
    auto answer = update_dependency_version(project.path(), c.package, c.version);
    EXPECT_EQ(answer.has_value(), c.ok) << c.name;
    // A success is checked against its message and a failure against its error. The case name
    // labels whichever row went wrong.
    EXPECT_EQ(answer ? *answer : answer.error(), c.answer) << c.name;
    // This check covers both the successful rewrites and the rule that failures and "already set"
    // cases leave every byte in place, trailing blanks included.
    EXPECT_EQ(project.read("pubspec.yaml"), c.after) << c.name;
  }
}

// A missing file and a directory named pubspec.yaml give the same error.
TEST(UpdateDependencyTest, ThePubspecMustBeARegularFile) {
  TempDir project;
  EXPECT_EQ(update_dependency_version(project.path(), "http", "1.0.0").error(),
            "pubspec.yaml was not found.");
  // A directory under the file's name is reported as not found, not as a read failure.
  project.mkdir("pubspec.yaml");
  EXPECT_EQ(update_dependency_version(project.path(), "http", "1.0.0").error(),
            "pubspec.yaml was not found.");

  // A link is followed and written through.
  HALBOR_SKIP_WITHOUT(symlink);
  TempDir elsewhere;
  elsewhere.write("real.yaml", "dependencies:\n  http: ^1.0.0\n");
  // The empty directory made above must be removed before a link can take its name.
  std::filesystem::remove(project.path() / "pubspec.yaml");
  std::filesystem::create_symlink(elsewhere.path() / "real.yaml", project.path() / "pubspec.yaml");
  EXPECT_EQ(update_dependency_version(project.path(), "http", "1.1.0").value(),
            "Updated http from ^1.0.0 to 1.1.0 in pubspec.yaml.");
  // The link is still a link after the update, and its target holds the new text. The update wrote
  // through the link and did not replace it with a new regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(project.path() / "pubspec.yaml"));
  EXPECT_EQ(elsewhere.read("real.yaml"), "dependencies:\n  http: ^1.1.0\n");
}

// Making the file owner-read-only makes the rewrite fail after the file has already been read and
// parsed.
TEST(UpdateDependencyTest, AWriteThatFailsLeavesTheFile) {
  TempDir project;
  project.write("pubspec.yaml", "dependencies:\n  http: ^1.0.0\n");
  std::filesystem::permissions(project.path() / "pubspec.yaml", std::filesystem::perms::owner_read);
  auto answer = update_dependency_version(project.path(), "http", "1.1.0");
  // The modes are restored before the skip and before any check. GTEST_SKIP returns from the test,
  // and the temporary directory must still be removable afterwards.
  std::filesystem::permissions(project.path() / "pubspec.yaml", std::filesystem::perms::owner_all);
  // Under rights that ignore file modes the write succeeds, so there is nothing to check.
  if (answer) GTEST_SKIP() << "running with rights that ignore file modes";
  // testing::error_text supplies the operating system's wording of the permission error for the
  // system running the test.
  EXPECT_EQ(answer.error(), "Failed to update pubspec.yaml: " +
                                testing::error_text("Permission denied (os error 13)", 5));
  // After the failed write the file still holds its original text.
  EXPECT_EQ(project.read("pubspec.yaml"), "dependencies:\n  http: ^1.0.0\n");
}

// strip_yaml_comment returns the index of the first blank that is directly followed by '#'. In "a
// # b # c" that is index 1. A '#' with no blank before it, or an empty string, gives no index.
TEST(YamlCommentTest, FindsTheFirstBlankBeforeAHash) {
  EXPECT_EQ(strip_yaml_comment("^1.0.0 # pinned"), 6u);
  EXPECT_EQ(strip_yaml_comment("^1.0.0#no"), std::nullopt);
  EXPECT_EQ(strip_yaml_comment("a # b # c"), 1u);
  EXPECT_EQ(strip_yaml_comment(""), std::nullopt);
}

}  // namespace
}  // namespace halbor::doctor
