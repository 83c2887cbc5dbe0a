/*
 * Defines the special members of the pty types here, where the Impl structs from pty_parts.h are
 * complete. PtyProcess moves take the pid and handles, and replacing or destroying one terminates
 * its program first.
 */
#include "platform/pty.h"

#include <utility>

#include "platform/pty_parts.h"

namespace halbor::platform {

PtyReader::PtyReader() = default;
PtyReader::PtyReader(PtyReader&&) noexcept = default;
PtyReader& PtyReader::operator=(PtyReader&&) noexcept = default;
PtyReader::~PtyReader() = default;

PtyWriter::PtyWriter() = default;
PtyWriter::PtyWriter(PtyWriter&&) noexcept = default;
PtyWriter& PtyWriter::operator=(PtyWriter&&) noexcept = default;
PtyWriter::~PtyWriter() = default;

PtyProcess::PtyProcess(PtyProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      process_(std::move(other.process_)),
      group_(std::move(other.group_)) {}

PtyProcess& PtyProcess::operator=(PtyProcess&& other) noexcept {
  if (this != &other) {
    // The self-check keeps self-assignment from terminating the program it still holds.
    terminate();
    pid_ = std::exchange(other.pid_, -1);
    process_ = std::move(other.process_);
    group_ = std::move(other.group_);
  }
  return *this;
}

PtyProcess::~PtyProcess() { terminate(); }

}  // namespace halbor::platform
