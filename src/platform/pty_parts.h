#pragma once

// The parts of a Pty's readers and writer that every system shares.

#include <atomic>
#include <memory>

#include "platform/pty.h"
#include "platform/unique_handle.h"

namespace halbor::platform {

// How a Pty ends the waits of its readers and its writer as it goes: `released` is set first,
// so that a stream that never pauses ends too, and `signal` then wakes those that wait. On
// POSIX it is the read end of a pipe whose write end the Pty closes; on Windows an event set
// once the pseudo console has closed, the readers draining its output undelivered until then.
struct PtyRelease {
  std::atomic<bool> released{false};
  UniqueHandle signal;
  // On Windows an event set once the program started on the pseudo console has ended and the
  // console has closed: a reader's stream then ends when nothing is left to read, since the
  // console's output may stay open. Unused elsewhere: there the stream itself ends.
  UniqueHandle ended;

  bool is_released() const { return released.load(std::memory_order_acquire); }
};

// A reader's or the writer's side of the terminal: its stream, a handle of its own for its
// waits (a reader's read completions on Windows; unused elsewhere) and its Pty's release.
struct PtyEnd {
  UniqueHandle stream;
  UniqueHandle waits;
  std::shared_ptr<const PtyRelease> release;
};

struct PtyReader::Impl : PtyEnd {};
struct PtyWriter::Impl : PtyEnd {};

}  // namespace halbor::platform
