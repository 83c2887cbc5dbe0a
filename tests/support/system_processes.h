#pragma once

#include <filesystem>
#include <string_view>

#include "platform/unique_handle.h"

namespace halbor::testing {

// Processes and pipes as the running system names them.

// The read end of a pipe that carries `bytes` and then ends (the bytes fit the pipe's buffer).
platform::UniqueHandle stream_of(std::string_view bytes);

// Running: here alive and not a zombie (a killed orphan may wait a while for its new parent to
// reap it); on Windows not yet ended.
bool process_alive(long pid);

// Running, or ended but not yet reaped by this process (a zombie whose parent is this one);
// on Windows, where an ended process leaves nothing to reap, not yet ended.
bool leaves_a_trace(long pid);

// Live members of a process group (zombies of orphans wait for init and do not count); on
// Windows, which has no such groups, the live processes that `leader` started and those
// started by them.
int live_group_members(long leader);

// Live processes that work in `folder`: here those whose current folder it is; on Windows,
// where another process's folder is not to be read, the live children of this process (the
// tests ask about the folder they started their tools in).
int live_processes_in(const std::filesystem::path& folder);

// Ends the process at once, as SIGKILL does, or on Windows TerminateProcess.
void kill_process(long pid);

// Live children of this process (on Windows the system's console hosts left out).
int live_children();

#ifdef _WIN32
// Live processes this one started and those started by them, whether or not the ones between
// have ended, the system's console hosts left out.
int live_descendants();
#endif

}  // namespace halbor::testing
