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
// File names made of bytes that are not UTF-8, as a POSIX file system keeps them.
std::optional<std::string> byte_name_gap();
// The real git, found on PATH. Here it is part of the test machine; a Windows prefix may have
// none.
std::optional<std::string> git_gap();
// POSIX signals, and the sessions and nohup that a terminal's program detaches itself with.
std::optional<std::string> signal_gap();

// Makes a named pipe at `path`; false when it cannot. Call only where fifo_gap() is none.
bool make_fifo(const std::filesystem::path& path);

}  // namespace halbor::testing

// Skips the running test, naming the gap, when the system lacks the facility.
#define HALBOR_SKIP_WITHOUT(gap)                                          \
  if (const auto halbor_gap = ::halbor::testing::gap##_gap(); halbor_gap) \
  GTEST_SKIP() << *halbor_gap
