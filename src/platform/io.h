#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"
#include "platform/unique_handle.h"

namespace halbor::platform {

// Reads up to buffer.size() bytes; 0 means end of stream. Retries on EINTR.
[[nodiscard]] std::expected<std::size_t, OsError> read_some(const UniqueHandle& fd,
                                                            std::span<char> buffer);

// The bytes that reads of `fd` can still give when it is a regular file (a standard input
// redirected from one), so that a reader can take its room at once; none for a pipe, a
// terminal or anything else. The file may still change meanwhile.
std::optional<std::size_t> bytes_left_in_file(const UniqueHandle& fd);

// Writes all bytes, retrying short writes and EINTR. A closed reader gives EPIPE as an
// error value; SIGPIPE never reaches the process, whatever its disposition.
[[nodiscard]] std::expected<void, OsError> write_all(const UniqueHandle& fd, std::string_view data);
// The same for pieces written one after the other, many to a system call.
[[nodiscard]] std::expected<void, OsError> write_all(const UniqueHandle& fd,
                                                     std::span<const std::string_view> pieces);
// The same, where a pipe takes the pieces' memory itself instead of a copy, so the reader
// reads them from where they lie (a large answer leaves at the speed of one copy, not two).
// REQUIRES: the pieces' bytes stay unchanged until the process ends.
[[nodiscard]] std::expected<void, OsError> write_all_lent(const UniqueHandle& fd,
                                                          std::span<const std::string_view> pieces);

// Points the process's standard output at its standard error and gives a descriptor (close
// on exec) of what the standard output was, so that a command-line tool keeps that channel
// for its own answers while everything else the process writes to its standard output lands
// on the standard error. Call before any other thread writes to the standard output.
[[nodiscard]] std::expected<UniqueHandle, OsError> divert_standard_output();

// The process's standard input as the system names it; the caller does not own it.
NativeHandle standard_input();

// Makes writes to a pipe whose reader has gone fail with EPIPE instead of ending the process.
// Call once at start-up of every binary that writes to children.
void ignore_broken_pipe_signal();

// The process's command-line arguments after the program's name, as UTF-8. Windows hands
// `main` its arguments in the ANSI code page, which cannot hold every letter; there they come
// from the command line's own UTF-16.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace halbor::platform
