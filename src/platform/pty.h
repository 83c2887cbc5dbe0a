#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/unique_handle.h"

namespace halbor::platform {

// A terminal window's size in character cells; a 0 is taken as 1.
struct PtySize {
  std::uint16_t rows = 24;
  std::uint16_t cols = 80;
};

// The terminal's output, for the one thread that reads it. Movable, not copyable.
class PtyReader {
 public:
  PtyReader();
  PtyReader(PtyReader&&) noexcept;
  PtyReader& operator=(PtyReader&&) noexcept;
  ~PtyReader();

  // Blocks until output is there and gives 1 to buffer.size() bytes of it. Gives 0 at the end
  // of the stream: every program on the terminal has closed its side (on Windows: the pseudo
  // console has ended), or the Pty it came from was released. Read on until then: on Windows
  // a released Pty's console closes only once its output is drained.
  [[nodiscard]] std::expected<std::size_t, OsError> read(std::span<char> buffer);

 private:
  friend class Pty;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The terminal's input: what is written here is what the program reads as typed keys.
class PtyWriter {
 public:
  PtyWriter();
  PtyWriter(PtyWriter&&) noexcept;
  PtyWriter& operator=(PtyWriter&&) noexcept;
  ~PtyWriter();

  // Writes the front of `data` (not empty), waiting for as long as the terminal accepts
  // nothing (its program does not read and the buffers are full). Gives how many bytes went,
  // at least 1; 0 once the Pty it came from was released. Fails when nothing is left to read
  // the input: on POSIX no program has the terminal's other side open and its buffers are
  // full, on Windows the pseudo console has ended. Blocks: call it from a thread of its own,
  // never from the command loop.
  [[nodiscard]] std::expected<std::size_t, OsError> write_some(std::string_view data);

 private:
  friend class Pty;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct PtySpawnOptions {
  // As SpawnOptions::program: started as it is when it has a folder in it, else looked up
  // through PATH. Never through a shell.
  std::filesystem::path program;
  std::vector<std::string> args;  // argv[1..], unchanged
  // Working folder of the program; the workbench's own when absent.
  std::optional<std::filesystem::path> cwd;
  // Set (or replaced) in the program's copy of the workbench's environment, after
  // TERM=xterm-256color, which the terminal always sets. On Windows the copy also takes the
  // machine's and the user's variables from the registry (the user's Path after the
  // machine's), as a new console would, and no TERM.
  std::vector<std::pair<std::string, std::string>> env;
};

// A program started on a terminal, in a group of its own that holds everything it starts there
// (on POSIX a session it leads, whose controlling terminal is the Pty, and which a program may
// leave itself; on Windows a job). Destroying it terminates it (see terminate). Call from one
// thread at a time.
class PtyProcess {
 public:
  PtyProcess() = default;
  PtyProcess(PtyProcess&& other) noexcept;
  PtyProcess& operator=(PtyProcess&& other) noexcept;
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;
  ~PtyProcess();

  int pid() const { return pid_; }

  // Kills every process of the program's group, also once the program itself has ended (on
  // POSIX SIGKILL to each process of its session, whichever process group it is in; on Windows
  // its job is ended), then reaps the program. Afterwards nothing started in the terminal runs
  // any more. Later calls do nothing.
  void terminate();

 private:
  friend class Pty;
  explicit PtyProcess(int pid) : pid_(pid) {}
  int pid_ = -1;
  // As in Child: the process and its job, where the system names them by handles.
  UniqueHandle process_;
  UniqueHandle group_;
};

// A pseudo-terminal: on POSIX a pty whose master side the Pty holds, the other side opened
// only by the programs spawned on it; on Windows a pseudo console. No program started
// elsewhere inherits what it opens. Releasing it never waits: it ends every reader's stream,
// on Windows once the pseudo console has closed, which happens on a thread of its own.
class Pty {
 public:
  Pty();
  Pty(Pty&&) noexcept;
  Pty& operator=(Pty&&) noexcept;
  ~Pty();

  // A new terminal of the given size (0 raised to 1).
  [[nodiscard]] static std::expected<Pty, OsError> open(PtySize size);

  // Starts a program with the terminal as its standard input, output and error (on POSIX also
  // as the controlling terminal of its new session, every signal at its default); it inherits
  // nothing else of the workbench's. When the workbench's process ends, however it ends, the
  // program ends with it: on POSIX it gets SIGHUP, as from a closing terminal window, on
  // Windows its job is ended. Fails when the program cannot be found or started, or the
  // working folder cannot be entered (no process then runs).
  [[nodiscard]] std::expected<PtyProcess, OsError> spawn(const PtySpawnOptions& options);

  // A reader of the terminal's output; each call gives a new one.
  [[nodiscard]] std::expected<PtyReader, OsError> reader();
  // The writer of the terminal's input; only the first call gives one.
  [[nodiscard]] std::expected<PtyWriter, OsError> take_writer();

  // Sets the window size (0 raised to 1) and tells the terminal's programs (on POSIX its
  // foreground programs get SIGWINCH).
  [[nodiscard]] std::expected<void, OsError> resize(PtySize size);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace halbor::platform
