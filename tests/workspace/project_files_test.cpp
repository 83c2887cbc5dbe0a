/*
 * Tests the workspace file commands (listing, reading, writing and opening) through a Dispatcher
 * against temporary folders. The pure helpers sort_file_entries and project_file_path are tested
 * directly. Where the expected text differs between systems, per_system picks it. Paths are
 * compared as the text that platform::path_string gives, so a listing's paths must match exactly
 * what a search or a read accepts. Tests that need symlinks, FIFOs, git, byte-named files or a
 * non-root user are skipped with HALBOR_SKIP_WITHOUT where the system lacks them. The non-UTF-8
 * test ties the commands together: a path one command answers must be usable by the others.
 */
#include "workspace/project_files.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "support/fake_opener.h"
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
using testing::Dispatcher;
using testing::TempDir;

// name -> is_dir of a listing, in answer order.
std::vector<std::pair<std::string, bool>> names_of(const Json& listing) {
  // at() throws when an entry lacks "name" or "is_dir", so a malformed listing fails the test
  // instead of yielding defaults.
  std::vector<std::pair<std::string, bool>> names;
  for (const Json& entry : listing) {
    names.emplace_back(entry.at("name").get<std::string>(), entry.at("is_dir").get<bool>());
  }
  return names;
}

using Names = std::vector<std::pair<std::string, bool>>;

// The text of a path below `dir` in the system's form.
std::string below(const TempDir& dir, std::string_view relative) {
  // Relative text such as "cased" or "file.txt" is placed below the temporary folder and turned
  // back into a string.
  return platform::path_string(platform::path_below(dir.path(), relative));
}

// An entry's path as a listing of `dir` answers it: below the folder's real path, as a search
// names the file, which is the verbatim form on Windows.
std::string entry_path(const TempDir& dir, std::string_view name) {
  return platform::path_string(platform::path_below(testing::verbatim(dir.path()), name));
}

// Folders come before files, and each group is ordered by its lower-cased name. Thus "Assets"
// precedes "Zeta", and the "build" folder is left out as a tool folder.
TEST(ListProjectFilesTest, FoldersFirstByLowerCasedNameWithoutToolFolders) {
  TempDir dir;
  dir.write("b.txt", "");
  dir.write("a.txt", "");
  dir.mkdir("Zeta");
  dir.mkdir("build");
  dir.mkdir("Assets");
  Dispatcher dispatcher;
  const Json listing = dispatcher.ok("list_project_files", {{"path", dir.str()}});
  EXPECT_EQ(names_of(listing),
            (Names{{"Assets", true}, {"Zeta", true}, {"a.txt", false}, {"b.txt", false}}));
  EXPECT_EQ(
      listing.dump(),
      Json::array({
                      {{"name", "Assets"}, {"path", entry_path(dir, "Assets")}, {"is_dir", true}},
                      {{"name", "Zeta"}, {"path", entry_path(dir, "Zeta")}, {"is_dir", true}},
                      {{"name", "a.txt"}, {"path", entry_path(dir, "a.txt")}, {"is_dir", false}},
                      {{"name", "b.txt"}, {"path", entry_path(dir, "b.txt")}, {"is_dir", false}},
                  })
          .dump());
  // A trailing separator on the folder gives the same paths.
  EXPECT_EQ(dispatcher.ok("list_project_files", {{"path", dir.str() + platform::kPathSeparator}}),
            listing);
}

// Each listed name is dropped only when it is a folder spelled exactly that way. Other casings
// such as ".GIT" and "Build" stay, and so do plain files with those names.
TEST(ListProjectFilesTest, OnlyFoldersNamedExactlyLikeToolFoldersAreLeftOut) {
  TempDir dir;
  for (const char* skipped :
       {".git", "build", ".idea", "target", ".gradle", ".dart_tool", "node_modules"}) {
    dir.mkdir(skipped);
  }
  // Windows names are blind to case: there the other spellings sit in a folder of their own.
  const std::string cased = testing::per_system("", "cased/");
  dir.mkdir(cased + "Build");
  dir.mkdir(cased + ".GIT");
  dir.mkdir(".vscode");
  dir.mkdir("real");
  // A ".git" file pointing elsewhere is not a folder, so it is listed.
  dir.write("plain/.git", "gitdir: elsewhere\n");
  dir.write("plain/build", "");
  Dispatcher dispatcher;
  const auto listed = [&](const std::string& folder) {
    return names_of(dispatcher.ok("list_project_files", {{"path", folder}}));
  };
  if (cased.empty()) {
    EXPECT_EQ(
        listed(dir.str()),
        (Names{
            {".GIT", true}, {".vscode", true}, {"Build", true}, {"plain", true}, {"real", true}}));
  } else {
    EXPECT_EQ(listed(dir.str()),
              (Names{{".vscode", true}, {"cased", true}, {"plain", true}, {"real", true}}));
    EXPECT_EQ(listed(below(dir, "cased")), (Names{{".GIT", true}, {"Build", true}}));
  }
  EXPECT_EQ(listed(below(dir, "plain")), (Names{{".git", false}, {"build", false}}));
}

// A link to a folder counts as a folder. That is why "target", which links to one, is dropped as a
// tool folder and "linked" sorts among the folders. A dangling link such as "broken" is listed as
// a file.
TEST(ListProjectFilesTest, LinksCountAsWhatTheyLeadTo) {
  HALBOR_SKIP_WITHOUT(symlink);
  TempDir dir;
  dir.mkdir("real");
  dir.write("plain/build", "");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "plain" / "target");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "plain" / "linked");
  fs::create_symlink(dir.path() / "gone", dir.path() / "plain" / "broken");
  Dispatcher dispatcher;
  EXPECT_EQ(names_of(dispatcher.ok("list_project_files", {{"path", below(dir, "plain")}})),
            (Names{{"linked", true}, {"broken", false}, {"build", false}}));
}

// Only bin and lib survive at the repository root. Under lib/cli/commands, a folder named "build"
// is listed, per the test's name because git tracks files in it.
TEST(ListProjectFilesTest, AToolFolderNameThatGitTracksFilesInIsListed) {
  HALBOR_SKIP_WITHOUT(git);
  testing::GitSandbox sandbox;
  const fs::path repo = testing::make_tracked_build_repository(sandbox);
  Dispatcher dispatcher;
  EXPECT_EQ(names_of(dispatcher.ok("list_project_files", {{"path", platform::path_string(repo)}})),
            (Names{{"bin", true}, {"lib", true}, {".gitignore", false}, {"pubspec.yaml", false}}));
  EXPECT_EQ(names_of(dispatcher.ok(
                "list_project_files",
                {{"path", platform::path_string(platform::path_below(repo, "lib/cli/commands"))}})),
            (Names{{"build", true}}));
}

// A file gets one message, while both a missing path and an empty path are "does not exist". An
// empty folder answers an empty array, not an error.
TEST(ListProjectFilesTest, RefusesWhatIsNoFolder) {
  TempDir dir;
  dir.write("file.txt", "x");
  dir.mkdir("empty");
  Dispatcher dispatcher;
  EXPECT_EQ(dispatcher.err("list_project_files", {{"path", below(dir, "file.txt")}}),
            "Path is not a directory.");
  EXPECT_EQ(dispatcher.err("list_project_files", {{"path", below(dir, "missing")}}),
            "Directory does not exist.");
  EXPECT_EQ(dispatcher.err("list_project_files", {{"path", ""}}), "Directory does not exist.");
  EXPECT_EQ(dispatcher.ok("list_project_files", {{"path", below(dir, "empty")}}), Json::array());
}

// Mode 0 blocks only a non-root reader, so the listing runs as an ordinary user. The mode is
// restored afterwards so that the temporary folder can be removed.
TEST(ListProjectFilesTest, AFolderThatMayNotBeListedIsAnError) {
  HALBOR_SKIP_WITHOUT(unreadable);
  TempDir dir;
  dir.mkdir("shut");
  ASSERT_TRUE(testing::set_mode(dir.path() / "shut", 0));
  testing::run_as_ordinary_user([&] {
    Dispatcher user;
    EXPECT_EQ(user.err("list_project_files", {{"path", below(dir, "shut")}}),
              "Failed to read directory: Permission denied (os error 13)");
  });
  ASSERT_TRUE(testing::set_mode(dir.path() / "shut", 0755));
}

// Names are lower-cased and then compared as bytes, which for UTF-8 follows code point order. For
// example, "B", "_x", "a" lower-case to "b", "_x", "a", and '_' (0x5F) sorts before 'a' (0x61),
// giving "_x", "a", "B". A name sorts before any longer name it begins, so "ab" precedes "ab.txt".
// Names that lower-case alike keep their input order, so the sort must be stable.
TEST(SortFileEntriesTest, FullUnicodeLowerCasingAndStableTies) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      // Only full lower-casing puts "ác" (C3 A1) before "Ád" (C3 81 as written).
      {"non-ASCII capitals",
       {"\xC3\x81"
        "d",
        "\xC3\xA1"
        "c"},
       {"\xC3\xA1"
        "c",
        "\xC3\x81"
        "d"}},
      {"lower-cased before compared", {"B", "_x", "a"}, {"_x", "a", "B"}},
      {"prefix first", {"ab.txt", "ab", "Ab.dart"}, {"ab", "Ab.dart", "ab.txt"}},
      {"equal names keep order",
       {"readme.md", "README.md", "Readme.md"},
       {"readme.md", "README.md", "Readme.md"}},
      {"code point order", {"\xE2\x82\xAC", "z", "\xC3\xA9"}, {"z", "\xC3\xA9", "\xE2\x82\xAC"}},
  };
  for (const Case& c : cases) {
    std::vector<FileEntry> entries;
    // All the entries are files and their paths play no part, so only the names decide the order.
    for (const std::string& name : c.names) entries.push_back({name, "/x/" + name, false});
    sort_file_entries(entries);
    std::vector<std::string> sorted;
    for (const FileEntry& entry : entries) sorted.push_back(entry.name);
    EXPECT_EQ(sorted, c.sorted) << c.what;
  }

  // The folders A, Z and z come first, with Z before z because they tie and keep their input
  // order. The files a and b follow.
  std::vector<FileEntry> mixed = {
      {"b", "", false}, {"Z", "", true}, {"a", "", false}, {"z", "", true}, {"A", "", true}};
  sort_file_entries(mixed);
  std::vector<std::string> order;
  for (const FileEntry& entry : mixed) order.push_back(entry.name);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "Z", "z", "a", "b"}));
}

// A relative file is joined to the project, and a separator is added only when the project lacks a
// trailing one. An absolute file is kept as given, and an empty project leaves a relative name
// unchanged. On Windows, "C:" plus "etc" gives the drive-relative "C:etc". Under a verbatim root,
// dot segments are resolved and climbing stops at the drive, so "../../../x" from "\\?\C:\app"
// ends at "\\?\C:\x".
TEST(ProjectFilePathTest, JoinsRelativePathsAndKeepsAbsoluteOnes) {
  struct Case {
    std::string project, file, path;
  };
  using testing::per_system;
  const Case cases[] = {
      {per_system("/app", "C:\\app"), "lib/main.dart",
       per_system("/app/lib/main.dart", "C:\\app\\lib/main.dart")},
      {per_system("/app/", "C:\\app\\"), "lib/main.dart",
       per_system("/app/lib/main.dart", "C:\\app\\lib/main.dart")},
      {per_system("/app", "C:\\app"), per_system("/other/x.txt", "D:\\other\\x.txt"),
       per_system("/other/x.txt", "D:\\other\\x.txt")},
      {"", per_system("/other/x.txt", "C:/other/x.txt"),
       per_system("/other/x.txt", "C:/other/x.txt")},
      {"", per_system("/other/x.txt", "\\\\server\\share\\x.txt"),
       per_system("/other/x.txt", "\\\\server\\share\\x.txt")},
      {"", "notes.txt", "notes.txt"},
      {per_system("/", "C:"), "etc", per_system("/etc", "C:etc")},
      // A verbatim folder is read literally, so the name put after it is normalised there.
      {per_system("/app", "\\\\?\\C:\\app"), "lib/./x/../main.dart",
       per_system("/app/lib/./x/../main.dart", "\\\\?\\C:\\app\\lib\\main.dart")},
      {per_system("/app", "\\\\?\\C:\\app"), per_system("../../..", "../../../x"),
       per_system("/app/../../..", "\\\\?\\C:\\x")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(project_file_path(c.project, c.file), c.path) << c.project << " + " << c.file;
  }
}

TEST(ReadProjectFileTest, AnswersTheTextExactlyAsStored) {
  TempDir dir;
  // The byte order mark, CRLF line ends and trailing multibyte character must all come back
  // unchanged, so no decoding or newline conversion happens.
  const std::string text = "\xEF\xBB\xBFimport x;\r\nvoid main() {}\n\xE2\x82\xAC";
  dir.write("lib/main.dart", text);
  Dispatcher dispatcher;
  EXPECT_EQ(dispatcher.ok("read_project_file",
                          {{"projectPath", dir.str()}, {"filePath", "lib/main.dart"}}),
            Json(text));
  const std::string absolute = below(dir, "lib/main.dart");
  // An absolute filePath is read as it stands, whether the project path is empty, unrelated or the
  // same folder.
  for (const std::string& project : {std::string(), std::string("/somewhere/else"), dir.str()}) {
    EXPECT_EQ(
        dispatcher.ok("read_project_file", {{"projectPath", project}, {"filePath", absolute}}),
        Json(text))
        << project;
  }
}

TEST(ReadProjectFileTest, RefusalsAndReadFailures) {
  TempDir dir;
  dir.mkdir("folder");
  // Both UTF-16 text with its byte order mark and Latin-1 text are refused as invalid UTF-8, not
  // converted.
  dir.write("utf16.txt", std::string("\xFF\xFEh\0i\0", 6));
  dir.write("latin1.txt", "caf\xE9");
  // What a cloned repository can hold: a multi-gigabyte file (sparse, so it takes no room).
  fs::resize_file(dir.write("huge.log", ""), std::uintmax_t{4} << 30);
  // 256 << 20 is 268,435,456 bytes, and one byte more is already refused. The limit is judged from
  // the file's size, and resize_file makes both files sparse, so they take no room.
  fs::resize_file(dir.write("just-over.log", ""), (std::uintmax_t{256} << 20) + 1);
  Dispatcher dispatcher;
  auto read = [&](std::string file) {
    return dispatcher.err("read_project_file", {{"projectPath", dir.str()}, {"filePath", file}});
  };
  EXPECT_EQ(read("folder"), "Selected path is not a file.");
  EXPECT_EQ(read("missing.txt"), "File does not exist.");
  EXPECT_EQ(read("utf16.txt"), "Failed to read file: stream did not contain valid UTF-8");
  EXPECT_EQ(read("latin1.txt"), "Failed to read file: stream did not contain valid UTF-8");
  EXPECT_EQ(read("huge.log"), "Failed to read file: file is larger than 256 MiB");
  EXPECT_EQ(read("just-over.log"), "Failed to read file: file is larger than 256 MiB");
}

// A pipe that nobody writes and a link to an endless device, as a cloned repository can hold:
// neither is read.
TEST(ReadProjectFileTest, APipeIsNoFile) {
  // Opening a pipe that no one writes would block. The quick "not a file" answer shows the type is
  // checked before any read.
  HALBOR_SKIP_WITHOUT(fifo);
  TempDir dir;
  ASSERT_TRUE(testing::make_fifo(dir.path() / "pipe"));
  Dispatcher dispatcher;
  EXPECT_EQ(dispatcher.err("read_project_file", {{"projectPath", dir.str()}, {"filePath", "pipe"}}),
            "Selected path is not a file.");
}

// The link is followed, and its target is a device, not a regular file, so the endless device is
// never read.
TEST(ReadProjectFileTest, ALinkToADeviceIsNoFile) {
  HALBOR_SKIP_WITHOUT(symlink);
  TempDir dir;
  fs::create_symlink(testing::per_system("/dev/zero", "\\\\.\\NUL"), dir.path() / "zero.txt");
  Dispatcher dispatcher;
  EXPECT_EQ(
      dispatcher.err("read_project_file", {{"projectPath", dir.str()}, {"filePath", "zero.txt"}}),
      "Selected path is not a file.");
}

// The file's mode is cleared and the read runs as an ordinary user, because root could read the
// file anyway.
TEST(ReadProjectFileTest, AFileThatMayNotBeReadIsAnError) {
  HALBOR_SKIP_WITHOUT(unreadable);
  TempDir dir;
  const fs::path secret = dir.write("secret.txt", "x");
  ASSERT_TRUE(testing::set_mode(secret, 0));
  testing::run_as_ordinary_user([&] {
    Dispatcher user;
    EXPECT_EQ(
        user.err("read_project_file", {{"projectPath", dir.str()}, {"filePath", "secret.txt"}}),
        "Failed to read file: Permission denied (os error 13)");
  });
}

// Names written in Latin-1 (an archive made on an old system) are not UTF-8: the page has
// them with U+FFFD for their bad bytes, and reads and writes by those paths reach the same
// files, from the tree as from a search hit, without making a second file beside them.
TEST(ProjectFilesTest, NamesThatAreNotUtf8RoundTrip) {
  HALBOR_SKIP_WITHOUT(byte_name);
  TempDir dir;
  dir.write("pubspec.yaml", "name: app\n");
  dir.write(
      "lib/l10n/intl_fran\xE7"
      "ais.arb",
      "{\n  \"title\": \"Bonjour\"\n}\n");
  dir.write("docs/r\xE9sum\xE9/notes.md", "# Notes\n");
  // This is the name the listing shows for the Latin-1 file, built from its bad byte.
  const std::string shown =
      "intl_fran\xEF\xBF\xBD"
      "ais.arb";
  Dispatcher dispatcher;
  const Json listing = dispatcher.ok("list_project_files", {{"path", dir.str() + "/lib/l10n"}});
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].at("name"), shown);
  const std::string path = listing[0].at("path");
  // The answered path joins the asked-for folder text with the shown name, not with the name's
  // bytes on disk.
  EXPECT_EQ(path, dir.str() + "/lib/l10n/" + shown);

  const Json hits = dispatcher.ok("search_project", testing::search_payload(dir.str(), "Bonjour"));
  ASSERT_EQ(hits.size(), 1u);
  // A search hit names the file by the same path as the tree, so either can be passed back to read
  // or write.
  EXPECT_EQ(hits[0].at("file_path"), path);

  const auto read = [&](const std::string& file) {
    return dispatcher.ok("read_project_file", {{"projectPath", dir.str()}, {"filePath", file}});
  };
  EXPECT_EQ(read(path), "{\n  \"title\": \"Bonjour\"\n}\n");
  EXPECT_EQ(read("lib/l10n/" + shown), "{\n  \"title\": \"Bonjour\"\n}\n");
  // Writing by the shown path replaces the Latin-1 named file. The count at 730 proves that no
  // second file was made beside it.
  EXPECT_EQ(dispatcher.ok("write_project_file", {{"projectPath", dir.str()},
                                                 {"filePath", path},
                                                 {"content", "{\n  \"title\": \"Salut\"\n}\n"}}),
            Json(nullptr));
  EXPECT_EQ(dir.read("lib/l10n/intl_fran\xE7"
                     "ais.arb"),
            "{\n  \"title\": \"Salut\"\n}\n");
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir.path() / "lib/l10n"), fs::directory_iterator()), 1);

  // A folder of such a name lists and its files read and write through it.
  const std::string folder = dir.str() + "/docs/r\xEF\xBF\xBDsum\xEF\xBF\xBD";
  EXPECT_EQ(names_of(dispatcher.ok("list_project_files", {{"path", folder}})),
            (Names{{"notes.md", false}}));
  EXPECT_EQ(read(folder + "/notes.md"), "# Notes\n");
  EXPECT_EQ(
      dispatcher.ok("write_project_file",
                    {{"projectPath", ""}, {"filePath", folder + "/todo.md"}, {"content", "-"}}),
      Json(nullptr));
  EXPECT_EQ(dir.read("docs/r\xE9sum\xE9/todo.md"), "-");
  // The "docs" folder still holds a single entry, so the write went into the byte-named folder and
  // did not create a new one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "docs"), fs::directory_iterator()),
            1);

  // Two names that read alike: which one is meant cannot be told, and nothing is made.
  dir.write("lib/caf\xE9.dart", "// Latin-1\n");
  dir.write("lib/caf\xE8.dart", "// another\n");
  const std::string alike = "lib/caf\xEF\xBF\xBD.dart";
  EXPECT_EQ(dispatcher.err("read_project_file", {{"projectPath", dir.str()}, {"filePath", alike}}),
            "Failed to read file: more than one file's name reads as caf\xEF\xBF\xBD.dart");
  EXPECT_EQ(dispatcher.err("write_project_file",
                           {{"projectPath", dir.str()}, {"filePath", alike}, {"content", "x"}}),
            "Failed to write file: more than one file's name reads as caf\xEF\xBF\xBD.dart");
  EXPECT_FALSE(fs::exists(dir.path() / alike));
  // A name the user typed with that character in it is made as typed.
  EXPECT_EQ(dispatcher.ok("write_project_file", {{"projectPath", dir.str()},
                                                 {"filePath", "lib/new\xEF\xBF\xBD.dart"},
                                                 {"content", ""}}),
            Json(nullptr));
  EXPECT_TRUE(fs::exists(dir.path() / "lib/new\xEF\xBF\xBD.dart"));
}

// Missing parent folders are created, CRLF and multibyte bytes are written unchanged, and empty
// content makes an empty file. Writing works with an empty project and an absolute path, and also
// with a project and a relative path.
TEST(WriteProjectFileTest, CreatesMissingFoldersAndWritesTheBytesUnchanged) {
  TempDir dir;
  Dispatcher dispatcher;
  const std::string content = "line one\r\nline two\n\xC3\xA9";
  EXPECT_EQ(dispatcher.ok("write_project_file", {{"projectPath", ""},
                                                 {"filePath", below(dir, "new/deep/file.txt")},
                                                 {"content", content}}),
            Json(nullptr));
  EXPECT_EQ(dir.read("new/deep/file.txt"), content);
  EXPECT_EQ(
      dispatcher.ok("write_project_file",
                    {{"projectPath", dir.str()}, {"filePath", "rel/empty.txt"}, {"content", ""}}),
      Json(nullptr));
  EXPECT_EQ(dir.read("rel/empty.txt"), "");
}

TEST(WriteProjectFileTest, ReplacesAnExistingFileKeepingItsMode) {
  TempDir dir;
  const fs::path script = dir.write("tool.sh", "#!/bin/sh\n");
  ASSERT_TRUE(testing::set_mode(script, 0755));
  // The expected mode is read back from the file instead of assumed to be 0755, so the comparison
  // holds however the system reports modes.
  const fs::perms mode = fs::status(script).permissions();
  Dispatcher dispatcher;
  dispatcher.ok(
      "write_project_file",
      {{"projectPath", dir.str()}, {"filePath", "tool.sh"}, {"content", "#!/bin/sh\n:\n"}});
  EXPECT_EQ(dir.read("tool.sh"), "#!/bin/sh\n:\n");
  EXPECT_EQ(fs::status(script).permissions(), mode);
}

TEST(WriteProjectFileTest, Failures) {
  TempDir dir;
  dir.write("plain.txt", "x");
  dir.mkdir("folder");
  Dispatcher dispatcher;
  auto write = [&](std::string file) {
    return dispatcher.err("write_project_file",
                          {{"projectPath", dir.str()}, {"filePath", file}, {"content", "y"}});
  };
  // When a parent in the path is a file, the folder cannot be created, so the error names
  // directory creation, not the write.
  EXPECT_EQ(
      write("plain.txt/sub/file.txt"),
      "Failed to create directory: " + testing::error_text("Not a directory (os error 20)", 183));
  EXPECT_EQ(write("folder"),
            "Failed to write file: " + testing::error_text("Is a directory (os error 21)", 5));
  const fs::path locked = dir.write("locked.txt", "keep");
  // A read-only file refuses the ordinary user, and its old content "keep" is checked afterwards.
  ASSERT_TRUE(testing::set_mode(locked, 0444));
  testing::run_as_ordinary_user([&] {
    Dispatcher user;
    EXPECT_EQ(user.err("write_project_file",
                       {{"projectPath", dir.str()}, {"filePath", "locked.txt"}, {"content", "y"}}),
              "Failed to write file: " + testing::error_text("Permission denied (os error 13)", 5));
  });
  EXPECT_EQ(dir.read("locked.txt"), "keep");
}

TEST(WriteProjectFileTest, AWriteThatFailsPartWayKeepsTheOldFile) {
  HALBOR_SKIP_WITHOUT(file_size_limit);
  TempDir dir;
  dir.write("lib/main.dart", "void main() {}\n");
  Dispatcher dispatcher;
  {
    // The size limit lives only in this scope, so the checks after it can write freely.
    testing::ScopedFileSizeLimit limit(100);
    EXPECT_EQ(dispatcher.err("write_project_file", {{"projectPath", dir.str()},
                                                    {"filePath", "lib/main.dart"},
                                                    {"content", std::string(5000, 'x')}}),
              "Failed to write file: File too large (os error 27)");
  }
  // The old content survives a write that failed part way. The listing at 835 shows that nothing
  // was left beside the file in "lib".
  EXPECT_EQ(dir.read("lib/main.dart"), "void main() {}\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path() / "lib")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"main.dart"});
}

// The name is full of shell metacharacters. The opener must receive exactly one argument equal to
// the path, so the name is neither split nor interpreted.
TEST(OpenFileTest, HandsThePathOverAsOneArgument) {
  testing::ScopedOpener opener;
  // Windows refuses '"' in a name.
  const std::string name = "a & b ^ 100% (x) " + testing::per_system("\"q\" ", "") +
                           "'y' $HOME; echo hi" + testing::opened_extension();
  opener.dir().write(name, "");
  const std::string odd = below(opener.dir(), name);
  Dispatcher dispatcher;
  EXPECT_EQ(dispatcher.ok("open_file", {{"path", odd}}), Json(nullptr));
  EXPECT_EQ(opener.opened_with(), std::vector<std::string>{odd});
}

// The relative name "--help" is opened from its own folder. On POSIX the opener receives
// "./--help", so the name cannot be read as an option.
TEST(OpenFileTest, ALeadingDashIsNotTakenForAnOption) {
  testing::ScopedOpener opener;
  const std::string name = "--help" + testing::opened_extension();
  opener.dir().write(name, "");
  testing::ScopedCurrentFolder here(opener.dir().path());
  Dispatcher dispatcher;
  EXPECT_EQ(dispatcher.ok("open_file", {{"path", name}}), Json(nullptr));
  // The shell hands the application the whole path of the file.
  EXPECT_EQ(opener.opened_with(),
            std::vector<std::string>{testing::per_system("./" + name, below(opener.dir(), name))});
}

// Here no opener on PATH; on Windows the shell refuses a file that is not there.
TEST(OpenFileFailureTest, NoOpenerIsAnError) {
  TempDir empty;
  // PATH points at an empty folder, so no opener program can be found and the command must fail
  // with the system's error text.
  testing::ScopedEnv path("PATH", empty.str());
  Dispatcher dispatcher;
  EXPECT_EQ(
      dispatcher.err("open_file",
                     {{"path", testing::per_system("/tmp/x.txt", below(empty, "x.txt"))}}),
      "Failed to open file: " + testing::error_text("No such file or directory (os error 2)", 2));
}

}  // namespace
}  // namespace halbor::workspace
