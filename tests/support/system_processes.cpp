/*
 * Inspects and controls processes as the running system reports them: on Windows through Toolhelp
 * snapshots and process handles, elsewhere by reading /proc/<pid>/stat. stream_of fills a pipe and
 * hands back only its read end with the write end already closed, so a reader gets the bytes and
 * then end of file. On Windows, the family counts return -1 when no snapshot can be taken.
 * Elsewhere, a process counts only when its stat line parses, and zombies count as not alive.
 * Every count re-checks liveness per process, since the listing and the check are not taken at one
 * moment.
 */
#include "support/system_processes.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>

// After windows.h, whose types it uses.
#include <tlhelp32.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace halbor::testing {

#ifdef _WIN32

platform::UniqueHandle stream_of(std::string_view bytes) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // The buffer size matters: nothing reads until this function returns, so the whole input must
  // fit the pipe before WriteFile would have to wait for a reader.
  if (!::CreatePipe(&read_end, &write_end, nullptr, 1 << 20)) {
    throw std::runtime_error("CreatePipe");
  }
  // Owned before any write, so the read end is closed if a write throws.
  platform::UniqueHandle reader(reinterpret_cast<platform::NativeHandle>(read_end));
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (!::WriteFile(write_end, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr)) {
      ::CloseHandle(write_end);
      throw std::runtime_error("WriteFile");
    }
    // WriteFile may write fewer bytes than asked, so what was written is dropped and the rest is
    // tried again.
    bytes.remove_prefix(wrote);
  }
  ::CloseHandle(write_end);
  return reader;
}

bool process_alive(long pid) {
  // SYNCHRONIZE is enough for a wait. A process that cannot be opened, gone or out of reach,
  // counts as not alive.
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  // A zero timeout only polls: WAIT_TIMEOUT means the process object is not yet signalled, so the
  // process still runs.
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

void kill_process(long pid) {
  const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  // A process that cannot be opened is left alone without an error.
  if (process == nullptr) return;
  ::TerminateProcess(process, 1);
  ::CloseHandle(process);
}

// An ended Windows process leaves nothing to reap, so leaving a trace is the same as being alive.
bool leaves_a_trace(long pid) { return process_alive(pid); }

namespace {

// The live processes of the family `leader` heads, itself included, console hosts left out
// when asked; -1 when the system's process list cannot be read.
int live_family(DWORD leader, bool with_console_hosts) {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  struct Entry {
    DWORD pid;
    DWORD parent;
    bool console_host;
  };
  std::vector<Entry> processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    // Console hosts are recognised by executable name, compared without regard to case.
    processes.push_back({entry.th32ProcessID, entry.th32ParentProcessID,
                         ::lstrcmpiW(entry.szExeFile, L"conhost.exe") == 0});
  }
  ::CloseHandle(snapshot);
  // A process records its parent's id even after the parent has ended.
  std::set<DWORD> family{leader};
  std::set<DWORD> hosts;
  // Passes repeat until one adds no pid, so descendants are found whatever order the snapshot
  // lists them in. Each pass either grows the set or ends the loop. The leader itself is never
  // marked as a host.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& process : processes) {
      if (family.contains(process.parent) && family.insert(process.pid).second) {
        grew = true;
        if (process.console_host) hosts.insert(process.pid);
      }
    }
  }
  int count = 0;
  for (const DWORD pid : family) {
    if (!with_console_hosts && hosts.contains(pid)) continue;
    // Each member is checked again, since it may have ended after the snapshot; the leader counts
    // only if it still runs.
    count += process_alive(static_cast<long>(pid));
  }
  return count;
}

}  // namespace

int live_group_members(long leader) { return live_family(static_cast<DWORD>(leader), true); }

int live_descendants() {
  const int family = live_family(::GetCurrentProcessId(), false);
  // The family includes this process, which is alive, so one is taken off; -1 passes through
  // unchanged.
  return family < 0 ? family : family - 1;
}

// No other process's current folder can be read here, so the folder is ignored and direct children
// are counted instead.
int live_processes_in(const std::filesystem::path&) { return live_children(); }

int live_children() {
  const DWORD self = ::GetCurrentProcessId();
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    // Only direct children count, unlike live_descendants, which follows the whole family.
    if (entry.th32ParentProcessID != self) continue;
    if (::lstrcmpiW(entry.szExeFile, L"conhost.exe") == 0) continue;
    count += process_alive(static_cast<long>(entry.th32ProcessID));
  }
  ::CloseHandle(snapshot);
  return count;
}

#else

platform::UniqueHandle stream_of(std::string_view bytes) {
  int fds[2];
  // O_CLOEXEC keeps both ends out of spawned children, so no child holds the write end open and
  // delays end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  platform::UniqueHandle read_end(fds[0]);
  platform::UniqueHandle write_end(fds[1]);
  while (!bytes.empty()) {
    const ssize_t n = ::write(write_end.get(), bytes.data(), bytes.size());
    // A failed or zero-byte write throws; write_end and read_end still close in their destructors.
    if (n <= 0) throw std::runtime_error("write");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return read_end;
}

bool process_alive(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command name in parentheses may itself hold ')' or spaces, so the last ')' is taken. For
  // "12 (a) b) S 1 12", the state is 'S', two characters past it.
  const auto close = line.rfind(')');
  // False also when the line is too short to hold a state after the name.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

namespace {

struct ProcessInfo {
  char state = 0;
  pid_t parent = 0;
  pid_t group = 0;
};

std::optional<ProcessInfo> process_info(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  ProcessInfo info;
  // After ") " come the state, the parent pid and the process group as space-separated fields. For
  // "5 (sh) S 1 5", that gives 'S', 1 and 5. A short line leaves the remaining fields at zero.
  std::istringstream fields(line.substr(close + 2));
  fields >> info.state >> info.parent >> info.group;
  return info;
}

}  // namespace

bool leaves_a_trace(long pid) {
  auto info = process_info(static_cast<pid_t>(pid));
  // A zombie still leaves a trace while this process is its parent, since only this process can
  // reap it.
  return info && (info->state != 'Z' || info->parent == ::getpid());
}

int live_group_members(long leader) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only all-digit names under /proc are processes, so entries such as "self" are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ended between listing and reading yields nullopt and is not counted.
    auto info = process_info(std::stoi(name));
    if (info && info->group == leader && info->state != 'Z') ++count;
  }
  return count;
}

int live_processes_in(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    // An unreadable cwd link sets the error and yields an empty path, which never equals folder.
    // The comparison is of paths as given, so folder must be in the form the kernel reports, such
    // as a canonical TempDir path.
    if (std::filesystem::read_symlink(entry.path() / "cwd", error) != folder) continue;
    auto info = process_info(std::stoi(name));
    if (info && info->state != 'Z') ++count;
  }
  return count;
}

// Errors from kill, such as a pid already gone, are ignored.
void kill_process(long pid) { ::kill(static_cast<pid_t>(pid), SIGKILL); }

int live_children() {
  int count = 0;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    // close + 4 skips ") ", the state and a space to land on the parent pid; the bound check makes
    // sure that position exists, and zombies are skipped. For "42 (sh) S 17 17", rest is "17 17",
    // and its first field is compared with this pid as text. Non-process entries have no stat
    // file, so getline fails and they are skipped.
    if (close == std::string::npos || close + 4 >= line.size() || line[close + 2] == 'Z') continue;
    const std::string rest = line.substr(close + 4);
    if (rest.substr(0, rest.find(' ')) == self) ++count;
  }
  return count;
}

#endif

}  // namespace halbor::testing
