/*
 * Exercises read_file, read_file_into, read_regular_file, create_missing_directories and save_file
 * against temporary folders, /proc and /dev. Reads must return every byte or the system error,
 * rendered as its text plus "(os error N)". Saves must replace a file as a whole: the old content
 * and permissions survive any failure and links are written through. No stray file may be left in
 * the folder, which is checked by listing it after saves. Some tests run as an ordinary user,
 * limit the file size, or fork and kill a saving process to force those failures.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/expected_matchers.h"
#include "support/file_failures.h"
#include "support/temp_project.h"

namespace halbor::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Gives the sorted names in a folder, used to show a save left no temporary file beside its
// target.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Masks with 07777 so only permission, setuid, setgid and sticky bits are compared, not the file
// type.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The size of a file that process `pid` has open in `folder`, named or not: how a save under
// way shows from outside.
std::optional<off_t> size_of_file_open_in(pid_t pid, const fs::path& folder) {
  // On any error, such as the process having exited, the loop sees no entries and the result is
  // nullopt.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    // Each fd entry is a link whose text names the open file. Only files directly in folder count,
    // and unreadable links are skipped.
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (ec || target.parent_path() != folder) continue;
    struct stat st {};
    // stat through the fd link reaches the open file itself, so its size shows even when it has no
    // name in folder. The first regular match wins.
    if (::stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_size;
  }
  return std::nullopt;
}

TEST(ReadFileTest, IntoAReusedBufferGivesEachFileWhole) {
  TempDir dir;
  const std::string big(300000, 'b');
  const fs::path files[] = {dir.write("big.txt", big), dir.write("small.txt", "tiny"),
                            dir.write("empty.txt", "")};
  // The buffer starts non-empty and the files go big, small, empty. A read that kept old bytes
  // would therefore differ from read_file.
  std::string buffer = "left over";
  for (const fs::path& file : files) {
    ASSERT_TRUE(read_file_into(file, buffer).has_value()) << file;
    EXPECT_EQ(buffer, *read_file(file)) << file;
  }
  EXPECT_EQ(read_file_into(dir.path() / "missing", buffer).error().code, ENOENT);
  EXPECT_EQ(read_file_into(dir.path(), buffer).error().code, EISDIR);
}

TEST(ReadFileTest, GivesEveryByteOrTheSystemError) {
  TempDir dir;
  std::string big(200000, 'x');
  // A NUL inside and 0xff at the end check that reading is byte-exact and does not stop at NUL.
  big[1234] = '\0';
  big.back() = '\xff';
  dir.write("big.bin", big);
  dir.write("empty", "");
  dir.mkdir("folder");

  auto read = read_file(dir.path() / "big.bin");
  ASSERT_OK(read);
  EXPECT_EQ(*read, big);
  ASSERT_OK(read_file(dir.path() / "empty"));
  EXPECT_EQ(*read_file(dir.path() / "empty"), "");

  auto missing = read_file(dir.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
  auto folder = read_file(dir.path() / "folder");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text(), "Is a directory (os error 21)");
}

TEST(ReadFileTest, ReadsFilesWithoutARecordedSize) {
  // Files in /proc report size 0 yet have content, so read_file cannot rely on the recorded size.
  auto status = read_file("/proc/self/status");
  ASSERT_OK(status);
  EXPECT_NE(status->find("Name:"), std::string::npos);
}

TEST(ReadRegularFileTest, ReadsOnlyRegularFilesUpToTheLimit) {
  TempDir dir;
  dir.write("ten.txt", "0123456789");
  dir.mkdir("folder");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
  struct Case {
    fs::path path;
    std::size_t max_bytes;
    std::string expected;  // the content, or the error's text
  };
  // The limit is inclusive: ten bytes pass with 10 and fail with 9 or 0 as File too large.
  // Anything that is not a regular file is refused.
  const Case cases[] = {
      {dir.path() / "ten.txt", 10, "0123456789"},
      {dir.path() / "ten.txt", 9, "File too large (os error 27)"},
      {dir.path() / "ten.txt", 0, "File too large (os error 27)"},
      // A size of 0 on record, yet more to read: the limit holds while reading.
      {"/proc/self/status", 16, "File too large (os error 27)"},
      {dir.path() / "folder", 100, "Is a directory (os error 21)"},
      {dir.path() / "pipe", 100, "Invalid argument (os error 22)"},
      {"/dev/zero", 100, "Invalid argument (os error 22)"},
      {dir.path() / "missing", 100, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    auto read = read_regular_file(c.path, c.max_bytes);
    EXPECT_EQ(read ? *read : read.error().text(), c.expected) << c.path << " " << c.max_bytes;
  }
}

TEST(CreateMissingDirectoriesTest, MakesEveryMissingFolder) {
  TempDir dir;
  // Creates each missing level, and calling it again on an existing folder succeeds.
  ASSERT_OK(create_missing_directories(dir.path() / "a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
  EXPECT_OK(create_missing_directories(dir.path() / "a/b"));  // existing: no error

  dir.write("file", "x");
  auto under_file = create_missing_directories(dir.path() / "file/sub");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().code, ENOTDIR);
  // A regular file already at the path gives EEXIST, while a file in the middle of the path gives
  // ENOTDIR.
  auto onto_file = create_missing_directories(dir.path() / "file");
  ASSERT_FALSE(onto_file);
  EXPECT_EQ(onto_file.error().code, EEXIST);
}

TEST(SaveFileTest, CreatesAndReplacesFilesLeavingNothingElse) {
  TempDir dir;
  const fs::path file = dir.path() / "notes.txt";
  // CR LF is kept as written, and saving empty text leaves an empty file.
  ASSERT_OK(save_file(file, "first\r\n"));
  EXPECT_EQ(dir.read("notes.txt"), "first\r\n");
  ASSERT_OK(save_file(file, ""));
  EXPECT_EQ(dir.read("notes.txt"), "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"notes.txt"});
}

TEST(SaveFileTest, KeepsPermissionsOfAnExistingFile) {
  TempDir dir;
  const fs::path script = dir.write("run.sh", "#!/bin/sh\n");
  ASSERT_EQ(::chmod(script.c_str(), 0750), 0);
  ASSERT_OK(save_file(script, "#!/bin/sh\necho hi\n"));
  EXPECT_EQ(mode_of(script), 0750u);

  // With umask 022, a new file gets 0666 minus 022, which is 0644.
  const mode_t old_mask = ::umask(022);
  ASSERT_OK(save_file(dir.path() / "new.txt", "x"));
  ::umask(old_mask);
  EXPECT_EQ(mode_of(dir.path() / "new.txt"), 0644u);
}

TEST(SaveFileTest, WritesThroughLinksToTheirTargets) {
  TempDir dir;
  dir.write("real/target.txt", "old");
  fs::create_symlink("real/target.txt", dir.path() / "relative-link");
  fs::create_symlink(dir.path() / "relative-link", dir.path() / "chained-link");
  fs::create_symlink("real/not-yet.txt", dir.path() / "dangling-link");

  // The chain resolves, relative to each link's folder, down to real/target.txt, and both links
  // stay links afterwards.
  ASSERT_OK(save_file(dir.path() / "chained-link", "new"));
  EXPECT_EQ(dir.read("real/target.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "relative-link"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "chained-link"));

  // The dangling link's target is created; the link itself is not replaced.
  ASSERT_OK(save_file(dir.path() / "dangling-link", "made"));
  EXPECT_EQ(dir.read("real/not-yet.txt"), "made");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling-link"));
}

TEST(SaveFileTest, RefusesWhatADirectWriteWouldRefuse) {
  TempDir dir;
  dir.mkdir("folder");
  auto onto_folder = save_file(dir.path() / "folder", "x");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().text(), "Is a directory (os error 21)");

  auto missing_parent = save_file(dir.path() / "missing/file.txt", "x");
  ASSERT_FALSE(missing_parent);
  EXPECT_EQ(missing_parent.error().text(), "No such file or directory (os error 2)");

  // The folder stays writable while the file is 0444, so the refusal must come from the file's own
  // mode. Content and mode are unchanged afterwards.
  const fs::path locked = dir.write("locked.txt", "keep");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  testing::run_as_ordinary_user([&] {
    auto refused = save_file(locked, "changed");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Permission denied (os error 13)");
  });
  EXPECT_EQ(dir.read("locked.txt"), "keep");
  EXPECT_EQ(mode_of(locked), 0444u);
}

TEST(SaveFileTest, AWriteThatFailsPartWayLeavesTheOldContent) {
  TempDir dir;
  const fs::path file = dir.write("data.txt", "the old content");
  {
    // A 64-byte file size limit in this scope makes the 1000-byte save fail with EFBIG part way.
    testing::ScopedFileSizeLimit limit(64);
    auto failed = save_file(file, std::string(1000, 'n'));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "File too large (os error 27)");
  }
  // After the failure the old content is intact and no leftover file sits beside it.
  EXPECT_EQ(dir.read("data.txt"), "the old content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.txt"});
}

TEST(SaveFileTest, AProcessKilledPartWayLeavesNothingBehind) {
  TempDir dir;
  const std::string old_content = "void main() {}\n";
  const fs::path file = dir.write("lib/main.dart", old_content);
  // 64 << 20 is 64 MiB, large enough that the write is still under way when the parent notices it.
  const std::string bytes(64 << 20, 'x');
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)save_file(file, bytes);
    ::_exit(0);
  }
  // Killed as soon as the new bytes start landing on disk.
  int status = 0;
  // The parent polls the child's open files without pausing, and after 60 seconds it kills the
  // child anyway.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    const auto size = size_of_file_open_in(child, dir.path() / "lib");
    if ((size && *size > 0) || std::chrono::steady_clock::now() > give_up) {
      ::kill(child, SIGKILL);
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      break;
    }
  }
  // If the child finished first, the save was never interrupted and the checks below prove
  // nothing.
  EXPECT_TRUE(WIFSIGNALED(status)) << "the save ended before it could be killed";
  // Even when killed mid-write, lib holds only main.dart with its old content, so the new bytes
  // never appeared under any name there.
  EXPECT_EQ(names_in(dir.path() / "lib"), std::vector<std::string>{"main.dart"});
  EXPECT_EQ(dir.read("lib/main.dart"), old_content);
}

TEST(SaveFileTest, WritesInPlaceWhereTheFolderTakesNoNewFiles) {
  struct Case {
    const char* name;
    std::string old_content, new_content;
  } cases[] = {
      {"same size", "old", "new"},
      {"shorter", "name: old_app\nversion: 1.0.0+1\n", "name: app\n"},
      {"longer", "x", std::string(300 << 10, 'y')},
  };
  // Three sizes are tried. An equal size. A shorter one, so leftover old bytes would show. A
  // longer one (300 << 10 = 307200 bytes), so the file must grow in place.
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.write("shut/inside.txt", c.old_content);
    // 0555 on the folder forbids creating files in it, so save_file must write into the existing
    // file.
    ASSERT_EQ(::chmod((dir.path() / "shut").c_str(), 0555), 0);
    SCOPED_TRACE(c.name);
    testing::run_as_ordinary_user([&] { EXPECT_OK(save_file(file, c.new_content)); });
    // Write permission is given back before checking, and the listing then shows that no other
    // file was made.
    ASSERT_EQ(::chmod((dir.path() / "shut").c_str(), 0755), 0);
    EXPECT_EQ(dir.read("shut/inside.txt"), c.new_content);
    EXPECT_EQ(names_in(dir.path() / "shut"), std::vector<std::string>{"inside.txt"});
  }
}

TEST(SaveFileTest, AnInPlaceSaveWithoutRoomLeavesTheOldContent) {
  TempDir dir;
  const std::string old_content = "import 'package:flutter/material.dart';\n";
  const fs::path file = dir.write("shut/main.dart", old_content);
  ASSERT_EQ(::chmod((dir.path() / "shut").c_str(), 0555), 0);
  testing::run_as_ordinary_user([&] {
    // As on a full disk: the file may not grow past 4 KiB.
    testing::ScopedFileSizeLimit limit(4096);
    // 471 << 10 is 482304 bytes, far over the 4096-byte limit, so the in-place write fails and the
    // old content must still be there.
    auto failed = save_file(file, std::string(471 << 10, 'n'));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "File too large (os error 27)");
  });
  ASSERT_EQ(::chmod((dir.path() / "shut").c_str(), 0755), 0);
  EXPECT_EQ(dir.read("shut/main.dart"), old_content);
}

}  // namespace
}  // namespace halbor::platform
