#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace halbor::testing {

// Facilities of POSIX systems that some fixtures are made of. Each gives why the running
// system cannot provide it (checked when asked), or none where it can.

// Named pipes in the file system (mkfifo).
std::optional<std::string> fifo_gap();
// Permission bits that keep the process out (chmod): none on Windows, and root passes them.
std::optional<std::string> file_mode_gap();
// Symbolic links made by the process.
std::optional<std::string> symlink_gap();
// Names that differ only in case, as two files in one folder: the file system of the temporary
// folder tells them apart (checked there; Windows' file systems do not).
std::optional<std::string> case_gap();
// Names that git status quotes or reads as a rename ('"' and " -> " in them), as files:
// Windows' file systems refuse '"' and '>' in a name.
std::optional<std::string> status_name_gap();
// Giving a folder to another user (chown, or a new owner in its security descriptor), which
// only a privileged account may do.
std::optional<std::string> owner_gap();
// Names made of bytes that are not UTF-8, as an archive from an old system holds them (Latin-1):
// Windows' names are UTF-16, so none of theirs is such bytes.
std::optional<std::string> byte_name_gap();
// The real git, found on PATH. Here it is part of the test machine; a Windows prefix may have
// none.
std::optional<std::string> git_gap();

// Makes a named pipe at `path`; false when it cannot. Call only where fifo_gap() is none.
bool make_fifo(const std::filesystem::path& path);

// Makes another user the owner of `path`; false when it cannot. Call only where owner_gap()
// is none.
bool give_to_another_user(const std::filesystem::path& path);

}  // namespace halbor::testing

// Skips the running test, naming the gap, when the system lacks the facility.
#define HALBOR_SKIP_WITHOUT(gap)                                          \
  if (const auto halbor_gap = ::halbor::testing::gap##_gap(); halbor_gap) \
  GTEST_SKIP() << *halbor_gap
