/*
 * Checks how a file path handed to the Git commands becomes a path relative to the opened project
 * folder, or an error message. resolve_project_file takes relative, absolute, dot-laden, missing
 * and linked paths, as well as the quoted and rename forms git status prints, and refuses anything
 * that lands outside the project. porcelain_path_target and parse_porcelain_path unquote a status
 * path and split a rename into its two names. resolve_listed_path builds on that: it keeps a
 * rename's old name and treats a link as itself. Two fixtures build a project beside a sibling
 * folder and an outside folder, and their table-driven check methods compare each result or error
 * text.
 */
#include "workspace/git_project_file.h"

#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "support/expected_matchers.h"
#include "support/system_forms.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"

namespace halbor::workspace {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

constexpr const char* kOutside = "The requested path is outside the opened project.";
// The error expected when resolving hits a missing name, built with testing::error_text from the
// system's text and error code.
const std::string kMissing = "Failed to resolve project file: " +
                             testing::error_text("No such file or directory (os error 2)", 2);

// A project with a sibling and an outside folder beside it, named canonically as the commands
// give it: the verbatim form on Windows.
class ResolveProjectFileTest : public ::testing::Test {
 protected:
  // app holds a nested file, a name with a space and a name like an option. app2 begins with the
  // project's name, so a string prefix comparison could take it for inside; other lies wholly
  // outside.
  ResolveProjectFileTest() {
    dir.write("app/lib/main.dart", "main");
    dir.write("app/a b.txt", "space");
    dir.write("app/-A", "dash");
    dir.write("app2/x.txt", "sibling");
    dir.write("other/x.txt", "outside");
  }

  // result holds either the expected project-relative path or the expected error message.
  struct Case {
    const char* name;
    std::string file_path;
    std::expected<std::string, std::string> result;
  };
  // On success the whole expected value is compared. On failure the test first asserts the
  // failure, then compares only the error's message text.
  void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      auto result = resolve_project_file(project, c.file_path);
      if (c.result) {
        EXPECT_EQ(result, *c.result) << c.name << ": " << (result ? "" : result.error().message);
      } else {
        ASSERT_FALSE(result) << c.name << ": " << *result;
        EXPECT_EQ(result.error().message, c.result.error()) << c.name;
      }
    }
  }

  TempDir dir;
  // Declared after dir so that dir exists when the project folder is made in it.
  const fs::path project = testing::verbatim(dir.mkdir("app"));
};

TEST_F(ResolveProjectFileTest, GivesThePathBelowTheProjectOrAnError) {
  // Missing names resolve through the nearest existing folder, dot segments fold away, and a
  // status line resolves to its rename target or unquoted name.
  check({
      {"relative", "lib/main.dart", "lib/main.dart"},
      {"absolute inside", platform::path_string(project / "lib" / "main.dart"), "lib/main.dart"},
      // As a user types it: on Windows the drive form of the verbatim project folder.
      {"absolute inside as typed", platform::path_string(dir.path() / "app" / "lib" / "main.dart"),
       "lib/main.dart"},
      {"dot segments inside", "./lib/../lib/main.dart", "lib/main.dart"},
      {"the folder itself", "", ""},
      {"a name like an option", "-A", "-A"},
      {"a name with a space", "a b.txt", "a b.txt"},
      {"climbs out through ..", "../other/x.txt", std::unexpected(kOutside)},
      {"sibling with a longer name", "../app2/x.txt", std::unexpected(kOutside)},
      {"absolute outside", platform::path_string(dir.path() / "other" / "x.txt"),
       std::unexpected(kOutside)},
      {"below a file", "lib/main.dart/x",
       std::unexpected("Failed to resolve project file: " +
                       testing::error_text("Not a directory (os error 20)", 3))},
      // A file that is gone resolves through the nearest folder that is still there.
      {"missing file", "lib/deleted.dart", "lib/deleted.dart"},
      {"missing folder and file", "lib/gone/deeper/file.txt", "lib/gone/deeper/file.txt"},
      {"missing with dot segments", "lib/./gone/./x", "lib/gone/x"},
      {"missing absolute inside", platform::path_string(project / "gone.txt"), "gone.txt"},
      {"missing absolute inside as typed",
       platform::path_string(dir.path() / "app" / "lib" / "gone" / "x.txt"), "lib/gone/x.txt"},
      {"missing below a climb that exists", "lib/../gone.txt", "gone.txt"},
      // Windows takes each ".." off the path before it looks at any name, so there the climb
      // reaches the file outside.
      {"missing with .. among the missing names", "gone/../../other/x.txt",
       std::unexpected(testing::per_system(kMissing, kOutside))},
      {"missing outside", "../other/gone.txt", std::unexpected(kOutside)},
      {"missing absolute outside", platform::path_string(dir.path() / "gone.txt"),
       std::unexpected(kOutside)},
      // Paths as git status prints them.
      {"quoted", "\"a b.txt\"", "a b.txt"},
      {"rename", "old.txt -> lib/main.dart", "lib/main.dart"},
      {"rename to a missing file", "a.txt -> lib/moved.dart", "lib/moved.dart"},
      {"quoted rename", "\"old name.txt\" -> \"a b.txt\"", "a b.txt"},
      {"rename out of the project", "a.txt -> ../other/x.txt", std::unexpected(kOutside)},
  });
}

TEST_F(ResolveProjectFileTest, LinksAreFollowedAndMayNotLeadOut) {
  HALBOR_SKIP_WITHOUT(symlink);
  // Four links: to a file outside, to a folder outside, to a file inside, and to nothing.
  fs::create_symlink(dir.path() / "other" / "x.txt", project / "leak.txt");
  fs::create_symlink(dir.path() / "other", project / "leak");
  fs::create_symlink(project / "lib" / "main.dart", project / "alias.dart");
  fs::create_symlink(dir.path() / "nowhere", project / "dangling");
  // A link inside the project resolves to its target's path. One whose target is missing is named
  // as itself, and any route through a link out of the project is refused.
  check({
      {"link to a file inside", "alias.dart", "lib/main.dart"},
      {"link to a file outside", "leak.txt", std::unexpected(kOutside)},
      {"through a linked folder outside", "leak/x.txt", std::unexpected(kOutside)},
      {"dangling link is the link", "dangling", "dangling"},
      {"missing through a linked folder outside", "leak/gone.txt", std::unexpected(kOutside)},
  });
}

TEST_F(ResolveProjectFileTest, AnExistingFileWinsOverItsReadingAsAStatusPath) {
  HALBOR_SKIP_WITHOUT(status_name);
  dir.write("app/a -> b", "literal");
  dir.write("app/\"q\"", "literal");
  // A real file whose name looks like a rename or a quoted status path resolves as itself, not as
  // its status reading.
  EXPECT_EQ(resolve_project_file(project, "a -> b"), "a -> b");
  EXPECT_EQ(resolve_project_file(project, "\"q\""), "\"q\"");
}

// A plain name gives nullopt, as does malformed text: a missing closing quote, an unknown escape,
// an octal escape under three digits, text after the quote, or an empty new name. Octal escapes
// give raw bytes, so "\377" is one byte.
TEST(PorcelainPathTargetTest, UnquotesAndFollowsRenames) {
  struct Case {
    const char* path;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"plain.txt", std::nullopt},
      {"\"a b.txt\"", "a b.txt"},
      {"\"q\\\"x\"", "q\"x"},
      {"\"back\\\\slash\"", "back\\slash"},
      {"\"tab\\there\"", "tab\there"},
      {"\"\\303\\251t\\303\\251.txt\"", "\xC3\xA9t\xC3\xA9.txt"},
      {"\"\\377\"", "\xFF"},
      {"old -> new", "new"},
      {"\"old a\" -> \"new b\"", "new b"},
      {"\"old a\" -> new", "new"},
      {"old -> \"new b\"", "new b"},
      {"\"unterminated", std::nullopt},
      {"\"bad escape\\q\"", std::nullopt},
      {"\"short octal\\30\"", std::nullopt},
      {"\"a\" tail", std::nullopt},
      {"old -> ", std::nullopt},
      {"old -> \"new\" tail", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(porcelain_path_target(c.path), c.target) << c.path;

  // parse_porcelain_path gives both names of a rename, and no old name when there is no arrow.
  EXPECT_EQ(parse_porcelain_path("\"old a\" -> new"), (PorcelainPath{"old a", "new"}));
  EXPECT_EQ(parse_porcelain_path("old -> \"new b\""), (PorcelainPath{"old", "new b"}));
  EXPECT_EQ(parse_porcelain_path("\"a b.txt\""), (PorcelainPath{std::nullopt, "a b.txt"}));
}

// What git is handed for a path of the status answer: the entry itself, and a rename's two
// names.
class ResolveListedPathTest : public ::testing::Test {
 protected:
  // new name.dart exists for the rename cases, and notes is the target for the link cases.
  ResolveListedPathTest() {
    dir.write("app/lib/main.dart", "main");
    dir.write("app/new name.dart", "moved");
    dir.write("app/notes/todo.txt", "todo");
    dir.write("other/x.txt", "outside");
  }

  struct Case {
    const char* name;
    std::string file_path;
    std::expected<std::pair<std::string, std::optional<std::string>>, std::string> result;
  };
  void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      // Returns the path to hand git, plus renamed_from for a rename's old name.
      auto result = resolve_listed_path(project, c.file_path);
      if (c.result) {
        ASSERT_TRUE(result) << c.name << ": " << result.error().message;
        EXPECT_EQ(result->path, c.result->first) << c.name;
        EXPECT_EQ(result->renamed_from, c.result->second) << c.name;
      } else {
        ASSERT_FALSE(result) << c.name << ": " << result->path;
        EXPECT_EQ(result.error().message, c.result.error()) << c.name;
      }
    }
  }

  TempDir dir;
  const fs::path project = testing::verbatim(dir.mkdir("app"));
};

// A rename whose new name is inside is still refused when its old name lies outside.
TEST_F(ResolveListedPathTest, GivesTheEntryAndARenamesOldName) {
  check({
      {"plain", "lib/main.dart", std::pair{"lib/main.dart", std::nullopt}},
      {"quoted", "\"new name.dart\"", std::pair{"new name.dart", std::nullopt}},
      {"missing", "lib/gone.dart", std::pair{"lib/gone.dart", std::nullopt}},
      {"rename", "lib/old.dart -> lib/main.dart", std::pair{"lib/main.dart", "lib/old.dart"}},
      {"quoted rename", "\"old name.dart\" -> \"new name.dart\"",
       std::pair{"new name.dart", "old name.dart"}},
      {"rename from outside", "../other/y.txt -> lib/main.dart", std::unexpected(kOutside)},
  });
}

// A link named directly stays the link, so git acts on it rather than on its target. A path below
// a linked folder resolves to the real folder, and a link out of the project is refused.
TEST_F(ResolveListedPathTest, ALinkIsTheLinkAndWhatIsBelowItWhereItLeads) {
  HALBOR_SKIP_WITHOUT(symlink);
  fs::create_symlink("notes/todo.txt", project / "todo-link");
  fs::create_symlink("notes", project / "notes-link");
  fs::create_symlink(dir.path() / "other" / "x.txt", project / "leak.txt");
  check({
      {"a link is the link", "todo-link", std::pair{"todo-link", std::nullopt}},
      {"a linked folder is the link", "notes-link", std::pair{"notes-link", std::nullopt}},
      {"below a linked folder", "notes-link/todo.txt", std::pair{"notes/todo.txt", std::nullopt}},
      {"a link out of the project", "leak.txt", std::unexpected(kOutside)},
  });
}

}  // namespace
}  // namespace halbor::workspace
