/*
 * Checks DirectoryListing and file_status against a temporary folder holding a file, a folder,
 * links to each, a dangling link and a FIFO. A listing is opened once and next() is called until
 * it yields an empty entry. Each entry carries a name, a kind that follows links, and whether it
 * is a link itself. Folder identities are compared across a link, and failures keep the system's
 * errno.
 */
#include "platform/directory.h"

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace halbor::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Records, per name, what next() reported, so the order in which entries arrive does not matter.
struct Seen {
  std::optional<FileKind> kind;
  bool is_link = false;
};

TEST(DirectoryListingTest, GivesEachEntryWithItsKindFollowingLinks) {
  TempDir dir;
  dir.write("pubspec.yaml", "name: app\n");
  dir.mkdir("lib");
  fs::create_directory_symlink("lib", dir.path() / "lib_link");
  fs::create_symlink("pubspec.yaml", dir.path() / "file_link");
  fs::create_symlink("missing", dir.path() / "dangling");
  // A FIFO is neither file nor folder, so it checks the Other kind.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);

  auto listing = DirectoryListing::open(dir.path());
  ASSERT_TRUE(listing.has_value());
  std::map<std::string, Seen> seen;
  // next() gives an error, an empty entry at the end, or the next entry. An error fails the test
  // with its text.
  for (;;) {
    auto entry = listing->next();
    ASSERT_TRUE(entry.has_value()) << entry.error().text();
    if (!*entry) break;
    seen[std::string((*entry)->name)] = Seen{(*entry)->kind, (*entry)->is_link};
  }

  struct Case {
    const char* name;
    std::optional<FileKind> kind;
    bool is_link;
  };
  // The dangling link has no kind because its target is missing, yet is_link is still true.
  const Case cases[] = {
      {"pubspec.yaml", FileKind::Regular, false}, {"lib", FileKind::Folder, false},
      {"lib_link", FileKind::Folder, true},       {"file_link", FileKind::Regular, true},
      {"dangling", std::nullopt, true},           {"pipe", FileKind::Other, false},
  };
  EXPECT_EQ(seen.size(), std::size(cases));  // "." and ".." are left out
  for (const Case& c : cases) {
    ASSERT_TRUE(seen.contains(c.name)) << c.name;
    EXPECT_EQ(seen[c.name].kind, c.kind) << c.name;
    EXPECT_EQ(seen[c.name].is_link, c.is_link) << c.name;
  }
}

TEST(DirectoryListingTest, AFolderReachedThroughALinkHasOneIdentity) {
  TempDir dir;
  dir.mkdir("shared");
  fs::create_directory_symlink(dir.path() / "shared", dir.path() / "a");
  auto direct = DirectoryListing::open(dir.path() / "shared");
  auto linked = DirectoryListing::open(dir.path() / "a");
  ASSERT_TRUE(direct && linked);
  ASSERT_TRUE(direct->identity().has_value());
  EXPECT_EQ(direct->identity(), linked->identity());
  // file_status follows the link, so the link path gives the shared folder's identity, while the
  // parent folder's identity differs.
  EXPECT_EQ(file_status(dir.path() / "a")->identity, *direct->identity());
  EXPECT_NE(file_status(dir.path())->identity, *direct->identity());
}

TEST(DirectoryListingTest, FailuresCarryTheSystemsError) {
  TempDir dir;
  dir.write("file.txt", "x");
  EXPECT_EQ(DirectoryListing::open(dir.path() / "missing").error().code, ENOENT);
  EXPECT_EQ(DirectoryListing::open(dir.path() / "file.txt").error().code, ENOTDIR);
  EXPECT_EQ(file_status(dir.path() / "missing").error().code, ENOENT);
  // An empty path fails with ENOENT rather than standing for the current folder.
  EXPECT_EQ(file_status("").error().code, ENOENT);
  EXPECT_EQ(file_status(dir.path() / "file.txt")->kind, FileKind::Regular);
}

}  // namespace
}  // namespace halbor::platform
