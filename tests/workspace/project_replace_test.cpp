/*
 * Drives replace_in_project through a test dispatcher against temporary project directories, then
 * checks three things: the JSON answer, the bytes left on disk, and the modification times of
 * files that must stay untouched. Most tests first run search_project on the same tree, so the
 * expected answer follows the search's file order rather than a fixed list. Path and pattern
 * errors must come back before any file is written. A fixture of three matching files checks
 * rollback when a write, a permission check or the read-back after writing fails part way. One
 * test installs a before-verification hook to alter a file between its write and its read-back,
 * and clears it after each use.
 */
#include "workspace/project_replace.h"

#include <algorithm>
#include <chrono>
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

// Sets a file's modification time a day back, so that any write shows.
void age(const fs::path& file) {
  // Uses the error_code overload so a failure is reported instead of thrown; ASSERT_FALSE here
  // returns only from this helper, not from the calling test.
  std::error_code error;
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24), error);
  ASSERT_FALSE(error) << file << ": " << error.message();
}

// EXPECT is used because ASSERT cannot return from a function with a value; on failure the
// standard overload returns file_time_type::min(), so a later comparison is then meaningless.
fs::file_time_type modified(const fs::path& file) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(file, error);
  EXPECT_FALSE(error) << file << ": " << error.message();
  return time;
}

bool same_time(fs::file_time_type a, fs::file_time_type b) { return a == b; }

TEST(ReplaceInProjectTest, ChangesEveryMatchAndAnswersTheChangedFiles) {
  TempDir dir;
  dir.write("lib/a.dart", "foo(foo);\r\nbar\n");
  dir.write("lib/b.dart", "nothing here\n");
  dir.write("c.txt", "foo");
  age(dir.path() / "lib/b.dart");
  const fs::file_time_type untouched = modified(dir.path() / "lib/b.dart");
  Dispatcher dispatcher;
  // The search answer fixes the order the replace answer must list its files in; lib/b.dart has no
  // match and is absent from both.
  const std::vector<std::string> order =
      answered_files(dispatcher.ok("search_project", search_payload(dir.str(), "foo")));
  const Json answer = dispatcher.ok("replace_in_project", replace_payload(dir.str(), "foo", "baz"));
  Json expected = Json::array();
  for (const std::string& file : order) {
    // The answer's relative paths have "/" between their parts; its full paths, the system's.
    const fs::path full = (dir.path() / platform::path_from_text(file)).make_preferred();
    expected.push_back({{"file_path", platform::path_string(testing::verbatim(full))},
                        {"relative_path", file},
                        {"match_count", file == "c.txt" ? 1 : 2}});
  }
  EXPECT_EQ(answer.dump(), expected.dump());
  // The CRLF line ending and the untouched second line survive the rewrite byte for byte.
  EXPECT_EQ(dir.read("lib/a.dart"), "baz(baz);\r\nbar\n");
  EXPECT_EQ(dir.read("c.txt"), "baz");
  EXPECT_EQ(dir.read("lib/b.dart"), "nothing here\n");
  // lib/b.dart was aged a day earlier, so any rewrite, even with identical content, would move its
  // time and fail this check.
  EXPECT_TRUE(same_time(modified(dir.path() / "lib/b.dart"), untouched));
  // After the first replace no foo is left, so a second run answers an empty array.
  EXPECT_EQ(dispatcher.ok("replace_in_project", replace_payload(dir.str(), "foo", "baz")),
            Json::array());
}

TEST(ReplaceInProjectTest, ChecksBeforeAnythingIsWritten) {
  TempDir dir;
  dir.write("a.txt", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\n");
  dir.write("b.txt", "b\n");
  Dispatcher dispatcher;
  // A path that does not exist is rejected before any query or pattern is looked at.
  EXPECT_EQ(dispatcher.err("replace_in_project", replace_payload(dir.str() + "/no", "a", "b")),
            "Project path is not a directory.");
  // An empty query matches nothing, so the call succeeds with an empty array even though the
  // replacement is all dollar signs.
  EXPECT_EQ(dispatcher.ok("replace_in_project", replace_payload(dir.str(), "", "$$$")),
            Json::array());
  EXPECT_EQ(dispatcher.err("replace_in_project",
                           replace_payload(dir.str(), "[", "x", SearchOptions().expression())),
            "Invalid search expression: missing terminating ] for character class at offset 1");
  // The first alternative cannot reach $ after the run of a's before "!", so backtracking over
  // a.txt exceeds the engine's match limit. The "b" alternative would match b.txt, but the call
  // fails as a whole and b.txt is still unchanged below.
  EXPECT_EQ(dispatcher.err("replace_in_project", replace_payload(dir.str(), R"((a+)+\1$|b)", "x",
                                                                 SearchOptions().expression())),
            "Search expression failed on " +
                platform::path_string(testing::verbatim(dir.path() / "a.txt")) +
                ": match limit exceeded");
  EXPECT_EQ(dir.read("b.txt"), "b\n");
}

TEST(ReplaceInProjectTest, ReplacementTemplates) {
  struct Case {
    std::string query;
    SearchOptions options;
    std::string replacement;
    std::string before;
    std::string after;
    int count;
  };
  // Literal options insert the replacement verbatim; only expression mode reads dollar references
  // in it.
  const auto literal = SearchOptions();
  const auto regex = SearchOptions().expression();
  // In expression mode, $0 is the whole match and a group the pattern lacks ($1, $5) becomes
  // empty. $$ yields one dollar, and a dollar not starting a valid reference stays as typed. A
  // bare reference takes the longest run of word characters, so $10 and $1a name missing groups
  // and empty the line, while ${1}0 ends the name early. ${} and ${ 1} give nothing, and $01 gives
  // group 1. x* on "abc" matches empty before each letter and at the end, 4 times, and "aa" in
  // "aaaaa" counts 2 non-overlapping matches.
  const Case cases[] = {
      {"a.b", literal, "x", "a.b aXb", "x aXb", 1},
      {"a.b", regex, "x", "a.b aXb", "x x", 2},
      {"cost", regex, "$0$0", "cost cost", "costcost costcost", 2},
      {"cost", regex, "$1", "a cost b", "a  b", 1},
      {"price", regex, "cost: $5", "price 1", "cost:  1", 1},
      {"price", regex, "$$5", "price", "$5", 1},
      {"price", regex, "$", "price", "$", 1},
      {"price", regex, "${0", "price", "${0", 1},
      {"price", regex, "$-$ $\xC3\xA9", "price", "$-$ $\xC3\xA9", 1},
      // Without the expression switch the replacement is inserted exactly as typed.
      {"name", literal, "'$name'", "print(name);", "print('$name');", 1},
      {"cost", literal, "$0$0 $$5 ${1}", "a cost", "a $0$0 $$5 ${1}", 1},
      {R"((\w+)=(\w+))", regex, "$2=$1", "key=value", "value=key", 1},
      {R"((\w+)=(\w+))", regex, "${1}0", "key=value", "key0", 1},
      {R"((\w+)=(\w+))", regex, "$10", "key=value", "", 1},
      {R"((\w+)=(\w+))", regex, "$1a", "key=value", "", 1},
      {R"((\w+)=(\w+))", regex, "${}|${ 1}|$01", "key=value", "||key", 1},
      {R"((?<name>\w+)=(?<v_1>\w+))", regex, "$v_1:${name}", "key=value", "value:key", 1},
      {"(a)|(b)", regex, "[$1$2]", "ab", "[a][b]", 2},
      {"^", regex, "//", "one\ntwo\n", "//one\ntwo\n", 1},
      {"$", regex, ";", "one\ntwo\n", "one\ntwo\n;", 1},
      {R"(\r\n)", regex, "\\n", "a\r\nb\r\n", "a\\nb\\n", 2},
      {R"(\r\n)", regex, "\n", "a\r\nb\r\n", "a\nb\n", 2},
      {"aa", literal, "x", "aaaaa", "xxa", 2},
      {"x*", regex, "-", "abc", "-a-b-c-", 4},
      {"foo", SearchOptions().caseless().words(), "bar", "Foo FOO food", "bar bar food", 2},
      // A word ends only where its combining marks end.
      {"सेटिंग", SearchOptions().words(), "सेटिंग्ज़",
       "{\n  \"settingsTitle\": \"सेटिंग्स\",\n  \"openSetting\": \"सेटिंग खोलें\"\n}\n",
       "{\n  \"settingsTitle\": \"सेटिंग्स\",\n  \"openSetting\": \"सेटिंग्ज़ खोलें\"\n}\n", 1},
      {"abc", SearchOptions().words(), "xyz", "abc abc\u0301", "xyz abc\u0301", 1},
      {R"(\b\w)", regex, "_", "ab\u0301c d", "_b\u0301c _", 2},
  };
  // Each case gets a fresh directory and dispatcher, so one case's write cannot feed the next
  // case's input.
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("f.txt", c.before);
    Dispatcher dispatcher;
    const Json answer = dispatcher.ok(
        "replace_in_project", replace_payload(dir.str(), c.query, c.replacement, c.options));
    // The label ties each failure report to its query and replacement.
    const std::string what = "query \"" + c.query + "\" replacement \"" + c.replacement + "\"";
    ASSERT_EQ(answer.size(), 1u) << what;
    EXPECT_EQ(answer[0].at("match_count"), c.count) << what;
    EXPECT_EQ(dir.read("f.txt"), c.after) << what;
  }
}

TEST(ReplaceInProjectTest, TextFilesOnlyAndFiltersAsTheSearchHasThem) {
  TempDir dir;
  // A UTF-16 file with a byte-order mark, and a file holding a byte that is not valid UTF-8, both
  // contain foo in some form. Neither is taken as text, so neither is rewritten.
  const std::string utf16(
      "\xFF\xFE"
      "f\0o\0o\0",
      8);
  dir.write("utf16.txt", utf16);
  dir.write("latin1.txt", "foo caf\xE9");
  dir.write("lib/a.dart", "foo");
  dir.write("test/a.dart", "foo");
  dir.write(".vscode/settings.json", "foo");
  Dispatcher dispatcher;
  const Json answer =
      dispatcher.ok("replace_in_project",
                    replace_payload(dir.str(), "foo", "bar", SearchOptions().excluding("test/**")));
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].at("relative_path"), testing::relative_form("lib/a.dart"));
  EXPECT_EQ(dir.read("utf16.txt"), utf16);
  EXPECT_EQ(dir.read("latin1.txt"), "foo caf\xE9");
  EXPECT_EQ(dir.read("test/a.dart"), "foo");
  EXPECT_EQ(dir.read(".vscode/settings.json"), "foo");
}

TEST(ReplaceInProjectTest, NeverWritesOutsideTheProject) {
  HALBOR_SKIP_WITHOUT(symlink);
  // An FVM project: the SDK link sits in .fvm, and a vendored package links out as well.
  TempDir home;
  // The launcher is created executable so the permission check at the end has something to keep.
  const fs::path launcher =
      home.write_executable("fvm/versions/3.24.0/bin/flutter", "#!/bin/sh\nexec dart \"$@\"\n");
  home.write("packages/shared/lib/shared.dart", "void dart() {}\n");
  TempDir dir;
  dir.write("pubspec.yaml", "name: app\ndependencies:\n  shared:\n    path: packages/shared\n");
  dir.write("lib/main.dart", "// dart\nvoid main() {}\n");
  dir.write(".fvmrc", "{\n  \"flutter\": \"3.24.0\"\n}\n");
  dir.write(".fvm/fvm_config.json", "{\n  \"flutterSdkVersion\": \"3.24.0\"\n}\n");
  fs::create_directory_symlink(home.path() / "fvm/versions/3.24.0",
                               dir.path() / ".fvm/flutter_sdk");
  dir.mkdir("packages");
  fs::create_directory_symlink(home.path() / "packages/shared", dir.path() / "packages/shared");
  fs::create_symlink(home.path() / "packages/shared/lib/shared.dart",
                     dir.path() / "lib/shared_link.dart");
  // A link that stays inside the project leads to a file that is changed once, at its place.
  dir.write("tool/inside.dart", "dart\n");
  fs::create_directory_symlink(dir.path() / "tool", dir.path() / "lib/tool_link");

  Dispatcher dispatcher;
  // Links that lead out of the project are not followed, and lib/tool_link leads back into tool,
  // so inside.dart is found once, under its real place.
  std::vector<std::string> searched =
      answered_files(dispatcher.ok("search_project", search_payload(dir.str(), "dart")));
  // Both lists are sorted because only the set of files matters here, not their order.
  std::sort(searched.begin(), searched.end());
  const std::vector<std::string> expected{testing::relative_form("lib/main.dart"),
                                          testing::relative_form("tool/inside.dart")};
  EXPECT_EQ(searched, expected);
  const Json answer =
      dispatcher.ok("replace_in_project", replace_payload(dir.str(), "dart", "DART"));
  std::vector<std::string> changed;
  for (const Json& result : answer) changed.push_back(result.at("relative_path"));
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, expected);
  // Files reached only through outgoing links keep their text, though both contain the query.
  EXPECT_EQ(*home.read("fvm/versions/3.24.0/bin/flutter"), "#!/bin/sh\nexec dart \"$@\"\n");
  EXPECT_EQ(*home.read("packages/shared/lib/shared.dart"), "void dart() {}\n");
  EXPECT_EQ(dir.read("lib/main.dart"), "// DART\nvoid main() {}\n");
  EXPECT_EQ(dir.read("tool/inside.dart"), "DART\n");
  // The launcher keeps its owner execute bit, so nothing outside the project had its mode changed
  // either.
  EXPECT_EQ(fs::status(launcher).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST(ReplaceInProjectTest, APatternThatBacktracksExponentiallyReplacesInFull) {
  TempDir dir;
  dir.write("lib/a.dart", "aa1\n");
  std::string lines;
  // 200 lines of 22 a's with no digit make the pattern backtrack heavily on every line; only the
  // final "aaa7" line matches, and it is replaced whole.
  for (int i = 0; i < 200; ++i) lines += std::string(22, 'a') + "\n";
  dir.write("lib/b.txt", lines + "aaa7\n");
  Dispatcher dispatcher;
  const Json answer =
      dispatcher.ok("replace_in_project",
                    replace_payload(dir.str(), "(a|a)+[0-9]", "x", SearchOptions().expression()));
  EXPECT_EQ(answer.size(), 2u);
  EXPECT_EQ(dir.read("lib/a.dart"), "x\n");
  EXPECT_EQ(dir.read("lib/b.txt"), lines + "x\n");
}

// Three files that all match, in the order the replace takes them.
class ReplaceRollbackTest : public ::testing::Test {
 protected:
  // Each file holds one "x" line; order_ records the search's file order, which is the order the
  // replace writes in.
  ReplaceRollbackTest() {
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) dir_.write(name, "x\n");
    Dispatcher dispatcher;
    order_ = answered_files(dispatcher.ok("search_project", search_payload(dir_.str(), "x")));
    // EXPECT rather than ASSERT, since a constructor cannot return early through ASSERT.
    EXPECT_EQ(order_.size(), 3u);
  }

  fs::path file(std::size_t position) const { return dir_.path() / order_.at(position); }
  // The file's path as the answers name it.
  std::string shown(const fs::path& file) const {
    return platform::path_string(testing::verbatim(file));
  }
  // Dereferences the read result unchecked, so the file must exist when this is called.
  std::string text(std::size_t position) const { return *dir_.read(order_.at(position)); }

  TempDir dir_;
  std::vector<std::string> order_;
};

TEST_F(ReplaceRollbackTest, AFailedWritePutsBackTheFilesBeforeIt) {
  HALBOR_SKIP_WITHOUT(file_size_limit);
  // The large file is 2001 bytes, and replacing x with y keeps it at 2001, over the 1000-byte
  // limit set below. So file 0 is written, file 1 fails, and file 2 is never reached.
  const std::string large = "x" + std::string(2000, '.');
  dir_.write(order_[1], large);
  age(file(2));
  const fs::file_time_type last = modified(file(2));
  Dispatcher dispatcher;
  {
    // The limit ends with this block, so the reads after it are not affected by it.
    testing::ScopedFileSizeLimit limit(1000);
    EXPECT_EQ(dispatcher.err("replace_in_project", replace_payload(dir_.str(), "x", "y")),
              "Replace failed for " + shown(file(1)) +
                  ": File too large (os error 27). Changes were rolled back.");
  }
  EXPECT_EQ(text(0), "x\n");
  EXPECT_EQ(text(1), large);
  EXPECT_EQ(text(2), "x\n");
  // File 2 was aged beforehand; an unchanged time shows the replace stopped before touching it.
  EXPECT_TRUE(same_time(modified(file(2)), last));
}

TEST_F(ReplaceRollbackTest, AFileThatCannotBePutBackIsNamed) {
  HALBOR_SKIP_WITHOUT(file_size_limit);
  // The first file shrinks and is written; the second would grow past the limit and fails;
  // putting the first back needs more than the limit too.
  const std::string longer(1200, '.');
  dir_.write(order_[0], "x" + longer + "\n");
  dir_.write(order_[1], "x\nx\n");
  const std::string replacement(600, 'y');
  Dispatcher dispatcher;
  {
    testing::ScopedFileSizeLimit limit(1000);
    EXPECT_EQ(
        dispatcher.err("replace_in_project", replace_payload(dir_.str(), R"(x\.*)", replacement,
                                                             SearchOptions().expression())),
        "Replace failed for " + shown(file(1)) +
            ": File too large (os error 27). Rolling back failed for: " + shown(file(0)) + ".");
  }
  EXPECT_EQ(text(0), replacement + "\n");  // left changed, as the answer says
  EXPECT_EQ(text(1), "x\nx\n");
  EXPECT_EQ(text(2), "x\n");
}

TEST_F(ReplaceRollbackTest, AReadOnlyFileInTheMiddle) {
  // Mode 0444 makes the middle file read-only; the call runs as an ordinary user because
  // permission bits do not stop the superuser from writing.
  ASSERT_TRUE(testing::set_mode(file(1), 0444));
  age(file(2));
  const fs::file_time_type last = modified(file(2));
  testing::run_as_ordinary_user([&] {
    Dispatcher dispatcher;
    EXPECT_EQ(dispatcher.err("replace_in_project", replace_payload(dir_.str(), "x", "y")),
              "Replace failed for " + shown(file(1)) + ": " +
                  testing::error_text("Permission denied (os error 13)", 5) +
                  ". Changes were rolled back.");
  });
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(text(i), "x\n") << i;
  // File 2 comes after the failure and was never written, so its aged time is unchanged.
  EXPECT_TRUE(same_time(modified(file(2)), last));
}

TEST_F(ReplaceRollbackTest, AFileChangedBeforeItsReadBackPutsBackEveryFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> meddle;
  };
  const Case cases[] = {
      {"changed",
       [](const fs::path& f) {
         ASSERT_TRUE(fs::exists(f));
         fs::resize_file(f, 0);
       }},
      {"removed", [](const fs::path& f) { ASSERT_TRUE(fs::remove(f)); }},
  };
  for (const Case& c : cases) {
    // The hook runs after all writes and before they are read back. It first confirms file 1
    // already holds the replacement, then truncates or deletes it, so the read-back finds content
    // that differs from what was written.
    set_before_verification_hook([&] {
      EXPECT_EQ(text(1), "y\n") << c.what;
      c.meddle(file(1));
    });
    Dispatcher dispatcher;
    EXPECT_EQ(dispatcher.err("replace_in_project", replace_payload(dir_.str(), "x", "y")),
              "Verification failed for " + shown(file(1)) + ". Changes were rolled back.")
        << c.what;
    // Clearing the hook keeps it from firing in the next case's call or in later tests.
    set_before_verification_hook({});
    // Every file is restored, including the one that was truncated or removed.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(text(i), "x\n") << c.what << " " << i;
  }
}

}  // namespace
}  // namespace halbor::workspace
