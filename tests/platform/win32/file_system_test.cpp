/*
 * Checks the Windows file-system layer against a temporary folder: canonical paths come back
 * verbatim, errors carry the OS code in a one-line message, listings give UTF-8 names with kinds,
 * reads respect a size limit, saves replace files whole, missing folders are made and directory
 * links are followed. Each test makes its own TempDir, so the tests share no state.
 */
#include "platform/file_system.h"

#include <fstream>
#include <map>
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/directory.h"
#include "platform/file_io.h"
#include "platform/os_error.h"
#include "platform/path_text.h"
#include "support/temp_project.h"
#include "wine.h"

namespace halbor::platform {
namespace {

using testing::TempDir;

TEST(WindowsFileSystem, CanonicalPathsAreVerbatim) {
  TempDir dir;
  dir.write("lib/main.dart", "void main() {}\n");
  auto canonical = canonical_path(dir.path() / "lib" / ".." / "lib");
  ASSERT_TRUE(canonical) << canonical.error().text();
  const std::string text = path_string(*canonical);
  EXPECT_TRUE(text.starts_with("\\\\?\\")) << text;
  EXPECT_TRUE(text.ends_with("\\lib")) << text;
  // A name joined below it reaches the file.
  EXPECT_TRUE(platform::is_file(join_path_text(text, "main.dart")));
  EXPECT_TRUE(platform::is_directory(*canonical));
}

TEST(WindowsFileSystem, ErrorsEndWithTheCodeAndNoLineBreak) {
  TempDir dir;
  auto missing = canonical_path(dir.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), OsErrorKind::NotFound);
  const std::string text = missing.error().text();
  // The code comes last and the message before it is non-empty, as the size check below requires.
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_GT(text.size(), std::string(" (os error 2)").size());
}

TEST(WindowsFileSystem, ListingsGiveUtf8NamesAndKinds) {
  TempDir dir;
  std::ofstream(dir.path() / L"caf\u00e9.txt") << "x";
  dir.mkdir("lib");
  auto listing = DirectoryListing::open(dir.path());
  ASSERT_TRUE(listing);
  std::map<std::string, FileKind> seen;
  while (true) {
    auto entry = listing->next();
    ASSERT_TRUE(entry);
    if (!*entry) break;
    seen[std::string((*entry)->name)] = (*entry)->kind.value_or(FileKind::Other);
  }
  EXPECT_EQ(seen, (std::map<std::string, FileKind>{{"caf\xC3\xA9.txt", FileKind::Regular},
                                                   {"lib", FileKind::Folder}}));
  EXPECT_TRUE(listing->identity().has_value());
  EXPECT_FALSE(DirectoryListing::open(dir.path() / "lib" / "missing"));
}

TEST(WindowsFileIo, ReadsRefuseFoldersAndFilesPastTheLimit) {
  TempDir dir;
  const auto file = dir.write("pubspec.yaml", std::string(100, 'a'));
  EXPECT_EQ(read_file(file).value(), std::string(100, 'a'));
  EXPECT_EQ(read_regular_file(file, 99).error().kind(), OsErrorKind::TooLarge);
  // The limit is inclusive: a 100-byte file fails with 99 and passes with 100.
  EXPECT_EQ(read_regular_file(file, 100).value().size(), 100u);
  // The system's answer for a folder opened as a file.
  EXPECT_EQ(read_file(dir.path()).error().code, ERROR_ACCESS_DENIED);
  EXPECT_EQ(read_file(dir.path() / "missing").error().kind(), OsErrorKind::NotFound);
}

TEST(WindowsFileIo, SavesReplaceTheFileWholeAndLeaveNothingBeside) {
  TempDir dir;
  const auto file = dir.write("lib/main.dart", "old content that is longer");
  ASSERT_TRUE(save_file(file, "new"));
  EXPECT_EQ(dir.read("lib/main.dart"), "new");
  ASSERT_TRUE(save_file(dir.path() / "lib" / "fresh.dart", "made"));
  EXPECT_EQ(dir.read("lib/fresh.dart"), "made");
  std::size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(dir.path() / "lib");
       it != std::filesystem::directory_iterator(); ++it) {
    ++entries;
  }
  // Only main.dart and fresh.dart remain, so saving leaves no temporary file in the folder.
  EXPECT_EQ(entries, 2u);
}

TEST(WindowsFileIo, AReadOnlyFileFailsAsADirectWriteWould) {
  TempDir dir;
  const auto file = dir.write("locked.txt", "kept");
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  auto saved = save_file(file, "lost");
  ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, ERROR_ACCESS_DENIED);
  EXPECT_EQ(dir.read("locked.txt"), "kept");
}

TEST(WindowsFileIo, MissingFoldersAreMadeOnTheWay) {
  TempDir dir;
  ASSERT_TRUE(create_missing_directories(dir.path() / "a" / "b" / "c"));
  EXPECT_TRUE(platform::is_directory(dir.path() / "a" / "b" / "c"));
  // A folder that already exists succeeds again, while a path that is a file fails.
  ASSERT_TRUE(create_missing_directories(dir.path() / "a"));
  const auto file = dir.write("f", "");
  EXPECT_FALSE(create_missing_directories(file));
}

TEST(WindowsFileSystem, LinksAreFollowed) {
  TempDir dir;
  const auto target = dir.mkdir("real");
  dir.write("real/a.txt", "a");
  const auto link = dir.path() / "link";
  const bool made = ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                          SYMBOLIC_LINK_FLAG_DIRECTORY |
                                              SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
  // Creating the link may do nothing or be refused, so the test is skipped, not failed.
  if (!made || !platform::exists(link)) {
    GTEST_SKIP() << (testing::running_under_wine() ? "Wine's CreateSymbolicLinkW creates nothing"
                                                   : "this account may not create symbolic links");
  }
  EXPECT_TRUE(platform::is_directory(link));
  // Both canonical paths must end at the same real folder.
  EXPECT_EQ(path_string(canonical_path(link).value()), path_string(canonical_path(target).value()));
}

}  // namespace
}  // namespace halbor::platform
