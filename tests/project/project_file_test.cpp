/*
 * Checks read_text_file and names_regular_file against real files in a temporary folder. Whole
 * reads are checked for regular UTF-8 files, an empty file and a symlink to a file. Each refused
 * kind is checked for its ReadFailure kind and its exact text: missing, directory, FIFO, device,
 * invalid UTF-8, oversize and unreadable. Cases that depend on the system are guarded by
 * HALBOR_SKIP_WITHOUT.
 */
#include "project/project_file.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/system_gaps.h"
#include "support/temp_project.h"

namespace halbor::project {
namespace {

using testing::TempDir;

TEST(ProjectFileTest, ReadsRegularUtf8FilesWhole) {
  TempDir folder;
  folder.write("pubspec.yaml", "name: caf\xC3\xA9\n");
  EXPECT_EQ(read_text_file(folder.path() / "pubspec.yaml").value(), "name: caf\xC3\xA9\n");
  folder.write("empty.yaml", "");
  EXPECT_EQ(read_text_file(folder.path() / "empty.yaml").value(), "");
  // The plain and empty reads above run first, so only the symlink case depends on this guard.
  HALBOR_SKIP_WITHOUT(symlink);
  std::filesystem::create_symlink(folder.path() / "pubspec.yaml", folder.path() / "linked.yaml");
  EXPECT_EQ(read_text_file(folder.path() / "linked.yaml").value(), "name: caf\xC3\xA9\n");
}

TEST(ProjectFileTest, RefusesWhatIsNoRegularFileWithoutBlocking) {
  HALBOR_SKIP_WITHOUT(fifo);
  TempDir folder;
  folder.mkdir("folder");
  ASSERT_TRUE(testing::make_fifo(folder.path() / "fifo"));
  // /dev/zero never ends, so a read that went ahead would never return. The expected NotRegular
  // kind shows the path is refused before any content is read.
  std::filesystem::create_symlink("/dev/zero", folder.path() / "zero");
  // The target is never created, so following the link finds nothing and it is expected to fail
  // like an absent name.
  std::filesystem::create_symlink(folder.path() / "gone", folder.path() / "dangling");
  folder.write("latin1", "caf\xE9\n");

  struct Case {
    const char* name;
    ReadFailure kind;
    const char* text;
  };
  const Case cases[] = {
      {"missing", ReadFailure::Missing, "No such file or directory (os error 2)"},
      {"dangling", ReadFailure::Missing, "No such file or directory (os error 2)"},
      {"folder", ReadFailure::NotRegular, "Is a directory (os error 21)"},
      {"fifo", ReadFailure::NotRegular, "not a regular file"},
      {"zero", ReadFailure::NotRegular, "not a regular file"},
      {"latin1", ReadFailure::NotUtf8, "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    auto read = read_text_file(folder.path() / c.name);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind, c.kind) << c.name;
    EXPECT_EQ(read.error().text, c.text) << c.name;
    // Only the latin1 case names a regular file: it exists and is regular, and fails only at
    // decoding.
    EXPECT_EQ(names_regular_file(folder.path() / c.name), c.kind == ReadFailure::NotUtf8) << c.name;
  }
}

TEST(ProjectFileTest, RefusesFilesBeyondTheCapUnread) {
  TempDir folder;
  const auto big = folder.path() / "pubspec.lock";
  {
    std::ofstream out(big, std::ios::binary);
    out << "packages:\n";
  }
  // A sparse file: its size is real, its blocks are not.
  std::filesystem::resize_file(big, kMaxProjectFileBytes + 1);
  auto read = read_text_file(big);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, ReadFailure::TooLarge);
  EXPECT_EQ(read.error().text, "file is larger than 32 MiB");

  // A file of exactly kMaxProjectFileBytes reads, so the cap is inclusive.
  std::filesystem::resize_file(big, kMaxProjectFileBytes);
  EXPECT_TRUE(read_text_file(big).has_value());
}

TEST(ProjectFileTest, UnreadableFileGivesTheSystemText) {
  HALBOR_SKIP_WITHOUT(file_mode);
  TempDir folder;
  const auto file = folder.write("pubspec.yaml", "name: app\n");
  // With every permission bit removed, the open fails with the system's text. names_regular_file
  // still holds, since it goes by the file's kind, not its access.
  std::filesystem::permissions(file, std::filesystem::perms::none);
  auto read = read_text_file(file);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, ReadFailure::Unreadable);
  EXPECT_EQ(read.error().text, "Permission denied (os error 13)");
  EXPECT_TRUE(names_regular_file(file));
}

}  // namespace
}  // namespace halbor::project
