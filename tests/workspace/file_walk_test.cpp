/*
 * Tests the project file walk behind search and replace, and its glob filters. It goes through the
 * dispatcher's search_project and replace_in_project answers and also calls glob_to_pattern,
 * split_filter_list, PathGlob and path_passes_filters directly. Each test lays out files holding
 * "hit" in a TempDir and compares the files a search selects with an expected list. That list is
 * brought to the answers' relative form and sorted, except where listing order itself is under
 * test. Tests that need links, git, unreadable files or another user skip through
 * HALBOR_SKIP_WITHOUT when the system lacks them.
 */
#include "workspace/file_walk.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "support/fake_tools.h"
#include "support/file_failures.h"
#include "support/system_forms.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"
#include "workspace/search_payload.h"
#include "workspace/tracked_build_repository.h"

namespace halbor::workspace {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::answered_files;
using testing::Dispatcher;
using testing::replace_payload;
using testing::search_payload;
using testing::SearchOptions;
using testing::TempDir;
using Files = std::vector<std::string>;

// Every file that a search for "hit" selects, in answer order.
Files selected(const TempDir& dir, const SearchOptions& options = {}) {
  // A fresh dispatcher per call, so nothing carries over between searches in one test.
  Dispatcher dispatcher;
  return answered_files(dispatcher.ok("search_project", search_payload(dir.str(), "hit", options)));
}

Files sorted(Files files) {
  std::sort(files.begin(), files.end());
  return files;
}

// Relative paths in the form the answers give them, sorted.
Files shown(Files files) {
  // Converted before sorting, so both sides of a comparison are ordered in the same form.
  for (std::string& file : files) file = testing::relative_form(file);
  return sorted(files);
}

// The depth-first listing order, worked out independently of the walk.
void depth_first(const fs::path& root, const fs::path& folder, Files& files) {
  // Visits each folder's entries in the order directory_iterator lists them, descending into a
  // folder where it stands. The expected list therefore follows the system's listing rather than
  // name order.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_directory()) {
      depth_first(root, entry.path(), files);
    } else {
      files.push_back(testing::relative_form(entry.path().lexically_relative(root).string()));
    }
  }
}

TEST(GlobToRegexTest, WorkedTranslations) {
  struct Case {
    std::string_view glob, pattern;
  };
  const Case cases[] = {
      {"*.dart", R"(^(?:.*/)?[^/]*\.dart$)"},   {"lib/**", "^lib/.*$"},
      {"**/test/**", "^(?:.*/)?test/.*$"},      {R"(lib\*.g.dart)", R"(^lib/[^/]*\.g\.dart$)"},
      {"  a?c  ", "^(?:.*/)?a[^/]c$"},          {"lib/***", "^lib/.*[^/]*$"},
      {"[x]+{y}", R"(^(?:.*/)?\[x\]\+\{y\}$)"},
  };
  // The glob is printed with a failure so the failing case is named.
  for (const Case& c : cases) EXPECT_EQ(glob_to_pattern(c.glob), c.pattern) << c.glob;
}

TEST(SplitFilterListTest, CommasOnlyTrimmedAndEmptyPiecesDropped) {
  struct Case {
    std::string_view text;
    Files globs;
  };
  // Only commas split: semicolons and inner spaces stay inside a piece. Pieces are trimmed of
  // white space, em spaces included, and empty pieces drop. Braces give no grouping, so
  // "*.{dart,yaml}" splits at its comma.
  const Case cases[] = {
      {"", {}},
      {" , ,\t, \n", {}},
      {"*.dart, lib/** ,test", {"*.dart", "lib/**", "test"}},
      {"a;b c,\xE2\x80\x83x\xE2\x80\x83", {"a;b c", "x"}},  // em spaces are white space
      {"*.{dart,yaml}", {"*.{dart", "yaml}"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_filter_list(c.text), c.globs) << c.text;
}

TEST(FileWalkTest, SkipsOnlyTheWalksToolFolders) {
  TempDir dir;
  // Each of these names is a folder the walk skips, so none of their files may be selected.
  for (const char* folder :
       {".git", "build", ".idea", "target", ".vscode", ".dart_tool", "node_modules"}) {
    dir.write(std::string(folder) + "/a.txt", "hit\n");
  }
  // Windows names are blind to case: there the other spellings sit in a folder of their own.
  const std::string cased = testing::per_system("", "cased/");
  // Other spellings of skipped names, a tool folder that is not on the list, and ".Git" below lib
  // must all be walked, since skipping matches exact names only.
  for (const char* folder : {".gradle", "Build", "Node_Modules", "lib/.Git"}) {
    dir.write(cased + folder + "/a.txt", "hit\n");
  }
  // Skipping applies to folders alone: a file named like a skipped folder, or whose name starts
  // with one, is kept.
  dir.write("build.txt", "hit\n");
  dir.write("lib/target", "hit\n");  // a file, not a folder
  EXPECT_EQ(sorted(selected(dir)),
            shown({cased + ".gradle/a.txt", cased + "Build/a.txt", cased + "Node_Modules/a.txt",
                   "build.txt", cased + "lib/.Git/a.txt", "lib/target"}));
}

// A tool or build folder name is left out where it holds no file that Git tracks; a source
// folder of that name is searched and replaced in like any other.
TEST(FileWalkTest, AFolderOfASkippedNameThatGitTracksIsWalked) {
  HALBOR_SKIP_WITHOUT(git);
  testing::GitSandbox sandbox;
  // In this repository, tracked sources under lib/cli/commands/build are found, while
  // build/web/main.dart.js, which also holds BuildCommand, is not.
  const fs::path repo = testing::make_tracked_build_repository(sandbox);
  Dispatcher dispatcher;
  EXPECT_EQ(sorted(answered_files(
                dispatcher.ok("search_project", search_payload(repo.string(), "BuildCommand")))),
            shown({"lib/cli/commands/build/build_command.dart",
                   "lib/cli/commands/build/build_web.dart", "lib/cli/runner.dart"}));
  const Json changed = dispatcher.ok(
      "replace_in_project", replace_payload(repo.string(), "BuildCommand", "AssembleCommand"));
  Files written;
  for (const Json& file : changed) written.push_back(file.at("relative_path"));
  EXPECT_EQ(sorted(written),
            shown({"lib/cli/commands/build/build_command.dart",
                   "lib/cli/commands/build/build_web.dart", "lib/cli/runner.dart"}));
  // The replacement reached the source file inside the tracked build folder.
  EXPECT_NE(sandbox.read(repo / "lib/cli/commands/build/build_command.dart")
                ->find("class AssembleCommand extends"),
            std::string::npos);
  // The generated output in the untracked build folder keeps the old name.
  EXPECT_NE(sandbox.read(repo / "build/web/main.dart.js")->find("BuildCommand"), std::string::npos);

  // The same tree outside any repository: every folder named build is left out, as before.
  fs::remove_all(repo / ".git");
  EXPECT_EQ(answered_files(
                dispatcher.ok("search_project", search_payload(repo.string(), "AssembleCommand"))),
            shown({"lib/cli/runner.dart"}));
}

TEST(FileWalkTest, DepthFirstInListingOrder) {
  TempDir dir;
  for (const char* file : {"a.txt", "b/c.txt", "b/d/e.txt", "b/f.txt", "g.txt", "h/i/j/k.txt",
                           "h/l.txt", "m.txt", "n/o.txt"}) {
    dir.write(file, "hit\n");
  }
  Files expected;
  depth_first(dir.path(), dir.path(), expected);
  // Compared unsorted, since the order is what is under test.
  EXPECT_EQ(selected(dir), expected);
}

TEST(FileWalkTest, LinksAreFollowedAndCyclesEnteredOnce) {
  HALBOR_SKIP_WITHOUT(symlink);
  TempDir dir;
  dir.write("lib/a.txt", "hit\n");
  dir.write("other/b.txt", "hit\n");
  // lib/linked leads into other, which the walk also reaches directly. file-link.txt points to
  // other/b.txt, and broken.txt points at nothing; neither may add a file or stop the walk.
  fs::create_directory_symlink(dir.path() / "other", dir.path() / "lib/linked");
  fs::create_symlink(dir.path() / "other/b.txt", dir.path() / "file-link.txt");
  fs::create_symlink(dir.path() / "gone", dir.path() / "broken.txt");
  // Where the walk would not go by itself: a skipped folder, reached twice.
  dir.write("build/generated/c.txt", "hit\n");
  fs::create_directory_symlink(dir.path() / "build/generated", dir.path() / "lib/generated");
  fs::create_directory_symlink("../build/generated", dir.path() / "other/generated");
  fs::create_symlink(dir.path() / "build/generated/c.txt", dir.path() / "c-link.txt");
  // Each real file appears once by its own path, including build/generated/c.txt, which is reached
  // only through links despite lying in a skipped folder.
  const Files before = sorted(selected(dir));
  EXPECT_EQ(before, shown({"build/generated/c.txt", "lib/a.txt", "other/b.txt"}));

  // Links back up the tree: without a guard the walk would go on until paths got too long.
  fs::create_directory_symlink(dir.path(), dir.path() / "lib/root-again");
  fs::create_directory_symlink("..", dir.path() / "other/parent");
  fs::create_directory_symlink("..", dir.path() / "build/generated/up");
  // The cycles must leave the selection exactly as before.
  EXPECT_EQ(sorted(selected(dir)), before);
}

// Search lists what replace would change: a file once, by its own path, however many links
// lead to it, and nothing whose real path lies outside the project.
TEST(FileWalkTest, LinksOutOfTheProjectAreNotFollowed) {
  HALBOR_SKIP_WITHOUT(symlink);
  TempDir home;
  const std::string plugin = ".pub-cache/hosted/pub.dev/url_launcher_linux-3.1.1";
  home.write(plugin + "/lib/src/messages.g.dart", "// hit: generated by pigeon\n");
  home.write(plugin + "/linux/url_launcher_plugin.cc", "// hit\n");
  TempDir dir;
  dir.write("pubspec.yaml", "name: app\ndependencies:\n  url_launcher: ^6.3.0\n");
  dir.write("lib/main.dart", "void main() {} // hit\n");
  dir.write("lib/l10n/app_en.arb", "{\n  \"title\": \"hit\"\n}\n");
  dir.write("linux/flutter/generated_plugins.cmake",
            "list(APPEND FLUTTER_PLUGIN_LIST\n  url_launcher_linux # hit\n)\n");
  dir.mkdir("linux/flutter/ephemeral/.plugin_symlinks");
  // The link's target lies in the other TempDir, outside the project, so none of the plugin's
  // files may be selected or replaced.
  fs::create_directory_symlink(
      home.path() / plugin,
      dir.path() / "linux/flutter/ephemeral/.plugin_symlinks/url_launcher_linux");
  // The translations shared with a package of the workspace and a tool, both by links.
  dir.write("packages/app_ui/pubspec.yaml", "name: app_ui\n");
  dir.mkdir("packages/app_ui/lib");
  dir.mkdir("tool");
  fs::create_directory_symlink("../../../lib/l10n", dir.path() / "packages/app_ui/lib/l10n");
  fs::create_directory_symlink("../lib/l10n", dir.path() / "tool/l10n");
  fs::create_symlink(dir.path() / "lib/main.dart", dir.path() / "tool/main_link.dart");

  // Only the project's real files; the linked translations and the main link add nothing.
  const Files expected =
      shown({"lib/l10n/app_en.arb", "lib/main.dart", "linux/flutter/generated_plugins.cmake"});
  EXPECT_EQ(sorted(selected(dir)), expected);
  Dispatcher dispatcher;
  const Json changed =
      dispatcher.ok("replace_in_project", replace_payload(dir.str(), "hit", "HIT"));
  Files written;
  for (const Json& file : changed) {
    written.push_back(file.at("relative_path"));
    // Each file is written once, with its single match, so reaching a file by several links does
    // not repeat its replacement.
    EXPECT_EQ(file.at("match_count"), 1) << file.dump();
  }
  EXPECT_EQ(sorted(written), expected);
  // The file outside the project keeps its text.
  EXPECT_EQ(*home.read(plugin + "/lib/src/messages.g.dart"), "// hit: generated by pigeon\n");
}

TEST(FileWalkTest, AnFvmProjectsSdkLinkIsNotEntered) {
  HALBOR_SKIP_WITHOUT(symlink);
  TempDir home;
  home.write_executable("fvm/versions/3.24.0/bin/flutter", "#!/bin/sh\n# hit\n");
  home.write("fvm/versions/3.24.0/packages/flutter/lib/src/widgets/framework.dart", "hit\n");
  TempDir dir;
  dir.write("pubspec.yaml", "name: app\n# hit\n");
  dir.write("lib/main.dart", "void main() {} // hit\n");
  dir.write(".fvmrc", "{\n  \"flutter\": \"3.24.0\"\n}\n");
  dir.write(".fvm/fvm_config.json", "{\n  \"flutterSdkVersion\": \"3.24.0\"\n}\n");
  dir.write(".fvm/version", "3.24.0");
  // The SDK lies outside the project, so nothing of it, the executable included, is selected; the
  // .fvm files and .fvmrc hold no "hit".
  fs::create_directory_symlink(home.path() / "fvm/versions/3.24.0",
                               dir.path() / ".fvm/flutter_sdk");
  EXPECT_EQ(sorted(selected(dir)), shown({"lib/main.dart", "pubspec.yaml"}));
}

TEST(FileWalkTest, AFolderReachedByManyLinksIsWalkedOnce) {
  HALBOR_SKIP_WITHOUT(symlink);
  // Each level links twice to the next, so there are 2^21 ways down to the last one.
  constexpr int kLevels = 22;
  TempDir dir;
  for (int level = 0; level < kLevels; ++level) dir.mkdir("d" + std::to_string(level));
  for (int level = 0; level + 1 < kLevels; ++level) {
    for (const char* side : {"left", "right"}) {
      // Relative targets, so each link resolves inside the temporary folder.
      fs::create_directory_symlink("../d" + std::to_string(level + 1),
                                   dir.path() / ("d" + std::to_string(level)) / side);
    }
  }
  dir.write("d" + std::to_string(kLevels - 1) + "/hit.txt", "hit\n");
  // Once, where it lies.
  EXPECT_EQ(selected(dir), shown({"d21/hit.txt"}));
}

TEST(FileWalkTest, OnlyUtf8TextWithoutZeroBytesIsSelected) {
  TempDir dir;
  dir.write("plain.txt", "hit\n");
  dir.write("bom.txt", "\xEF\xBB\xBFhit\n");
  // The UTF-16 text holds zero bytes, so its trailing plain "hit" does not get it selected. The
  // PNG holds zero bytes as well. The Latin-1 file's 0xE9 and the truncated file's unfinished
  // sequence are not valid UTF-8. The byte order mark is valid UTF-8, so bom.txt is kept.
  dir.write("utf16.txt", std::string("\xFF\xFEh\0i\0t\0", 8) + "hit");
  dir.write("image.png", std::string("\x89PNG\r\n\x1A\n\0\0hit", 13));
  dir.write("latin1.txt", "hit caf\xE9\n");
  dir.write("truncated.txt", "hit \xE2\x82");
  const fs::path unreadable = dir.write("unreadable.txt", "hit\n");
  // The skip comes after the other files exist; beyond this point the unreadable file must be left
  // out without failing the search.
  HALBOR_SKIP_WITHOUT(unreadable);
  ASSERT_TRUE(testing::set_mode(unreadable, 0));
  testing::run_as_ordinary_user([&] {
    EXPECT_EQ(sorted(selected(dir)), (Files{"bom.txt", "plain.txt"}));
  });
}

TEST(FileWalkTest, AFolderThatCannotBeListedEndsTheSearch) {
  TempDir dir;
  dir.write("a.txt", "hit\n");
  dir.write("shut/b.txt", "hit\n");
  HALBOR_SKIP_WITHOUT(unreadable);
  ASSERT_TRUE(testing::set_mode(dir.path() / "shut", 0));
  testing::run_as_ordinary_user([&] {
    Dispatcher dispatcher;
    // With no include filter and with one that matches nothing alike, the unlistable folder still
    // fails the search, so the filters do not spare the listing.
    for (const char* include : {"", "*.none"}) {
      EXPECT_EQ(
          dispatcher.err("search_project",
                         search_payload(dir.str(), "hit", SearchOptions().including(include))),
          "Failed to read project directory: Permission denied (os error 13)")
          << include;
    }
  });
  // Opening the folder again lets TempDir's destructor list and remove it.
  ASSERT_TRUE(testing::set_mode(dir.path() / "shut", 0755));
}

class FilterTest : public ::testing::Test {
 protected:
  FilterTest() {
    for (const char* file : {"main.dart", "pubspec.yaml", "lib/main.dart", "lib/src/app.dart",
                             "lib/main.g.dart", "lib/test/x.dart", "test/widget_test.dart",
                             "tool/test", "[ab].txt", "a.txt", "docs/read me.md"}) {
      dir_.write(file, "hit\n");
    }
  }
  TempDir dir_;
};

TEST_F(FilterTest, IncludeAndExcludeGlobs) {
  struct Case {
    std::string include, exclude;
    Files files;
  };
  const Files all = {"[ab].txt",        "a.txt",
                     "docs/read me.md", "lib/main.dart",
                     "lib/main.g.dart", "lib/src/app.dart",
                     "lib/test/x.dart", "main.dart",
                     "pubspec.yaml",    "test/widget_test.dart",
                     "tool/test"};
  const Case cases[] = {
      {"", "", all},
      {" , ,  ", "", all},
      {"*.dart",
       "",
       {"lib/main.dart", "lib/main.g.dart", "lib/src/app.dart", "lib/test/x.dart", "main.dart",
        "test/widget_test.dart"}},
      {"lib/*.dart", "", {"lib/main.dart", "lib/main.g.dart"}},
      {R"(lib\*.dart)", "", {"lib/main.dart", "lib/main.g.dart"}},
      {"lib/**", "", {"lib/main.dart", "lib/main.g.dart", "lib/src/app.dart", "lib/test/x.dart"}},
      {"*.{dart,yaml}", "", {}},
      {"[ab].txt", "", {"[ab].txt"}},
      {"*.DART", "", {}},
      {"?.txt", "", {"a.txt"}},
      {"read me.md", "", {"docs/read me.md"}},
      {"*.yaml, lib/src/**", "", {"lib/src/app.dart", "pubspec.yaml"}},
      {"",
       "test",
       {"[ab].txt", "a.txt", "docs/read me.md", "lib/main.dart", "lib/main.g.dart",
        "lib/src/app.dart", "lib/test/x.dart", "main.dart", "pubspec.yaml",
        "test/widget_test.dart"}},
      {"*.dart",
       "test/**",
       {"lib/main.dart", "lib/main.g.dart", "lib/src/app.dart", "lib/test/x.dart", "main.dart"}},
      {"*.dart",
       "**/test/**",
       {"lib/main.dart", "lib/main.g.dart", "lib/src/app.dart", "main.dart"}},
      {"lib/**", "*.g.dart", {"lib/main.dart", "lib/src/app.dart", "lib/test/x.dart"}},
      {"main.dart", "main.dart", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted(selected(dir_, SearchOptions().including(c.include).excluding(c.exclude))),
              shown(c.files))
        << "include \"" << c.include << "\" exclude \"" << c.exclude << "\"";
  }
}

TEST(PathGlobTest, AgreesWithTheGlobsRegularExpression) {
  const char* globs[] = {"*.dart", "lib/**",    "**/test/**", "lib/*.dart", "?.txt",
                         "a**b",   "lib/***",   "**",         "*",          "**/",
                         "x/**/y", "\xC3\xA9?", "[ab].txt",   "*a*a*a?",    "lib\\*.g.dart"};
  const char* paths[] = {"main.dart",
                         "lib/main.dart",
                         "lib/src/app.dart",
                         "test/x",
                         "a/test/b/c",
                         "a.txt",
                         "ab.txt",
                         "a/b",
                         "aXb",
                         "a/x/b",
                         "lib/",
                         "x/y",
                         "x/a/b/y",
                         "x/y/y",
                         "\xC3\xA9\xC3\xA9",
                         "\xC3\xA9/",
                         "[ab].txt",
                         "aaa",
                         "aaaa/a",
                         "lib/m.g.dart",
                         "a\nb",
                         "line\nfeed.dart",
                         "",
                         "/"};
  for (const char* glob : globs) {
    auto regex = glob_to_regex(glob);
    ASSERT_TRUE(regex.has_value()) << glob;
    const PathGlob path_glob(glob);
    for (const char* path : paths) {
      // The matcher must agree with the regular expression on every path, including the empty one,
      // a lone '/', paths with newlines and paths of two-byte characters.
      EXPECT_EQ(path_glob.matches(path), regex->is_match(path)) << glob << " on " << path;
    }
  }
}

TEST(PathGlobTest, ManyStarsOverALongNameMatchInLinearTime) {
  TempDir dir;
  // A backtracking match tries every way to place twelve a's among the folder's 40.
  dir.write(std::string(40, 'a') + "/x.txt", "hit\n");
  dir.write("a.txt", "hit\n");
  EXPECT_EQ(selected(dir, SearchOptions().including("*a*a*a*a*a*a*a*a*a*a*a*a?")), Files{});
  EXPECT_EQ(selected(dir, SearchOptions().excluding("*a*a*a*a*a*a*a*a*a*a*a*a?")).size(), 2u);
}

TEST_F(FilterTest, PathPassesFiltersMatchesTheWholeRelativePath) {
  const fs::path root = dir_.path();
  const fs::path main = root / "lib" / "main.dart";
  // A glob must match the whole relative path: "main" and "lib" match neither the file's name nor
  // its path. An exclude overrides an include.
  EXPECT_TRUE(path_passes_filters(root, main, "lib/*.dart", ""));
  EXPECT_FALSE(path_passes_filters(root, main, "main", ""));
  EXPECT_FALSE(path_passes_filters(root, main, "lib", ""));
  EXPECT_FALSE(path_passes_filters(root, main, "*.dart", "lib/**"));
  EXPECT_EQ(relative_project_path(root, root / "lib" / "main.dart"),
            testing::relative_form("lib/main.dart"));
  // A path outside the root comes back whole, since "library" is not inside "lib" although it
  // starts with the same letters.
  EXPECT_EQ(relative_project_path(root / "lib", root / "library" / "x"),
            testing::relative_form(platform::path_string(root / "library" / "x")));
  const fs::path top = testing::per_system("/", "C:\\");
  // With the root at the top of the file system, the relative path has no leading separator.
  EXPECT_EQ(relative_project_path(top, top / "etc" / "hosts"), testing::relative_form("etc/hosts"));
}

}  // namespace
}  // namespace halbor::workspace
