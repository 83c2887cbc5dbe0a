/*
 * Starts child processes with chosen standard streams, each placed in a job object, and waits for
 * or ends them; run_captured builds on this to collect a child's output. spawn gets the command
 * line and environment from the win32 helpers, then makes a job. Under a process-wide lock it
 * prepares an inheritable end for each standard stream, limits inheritance to those ends, creates
 * the child suspended, adds it to the job and resumes it. The Child keeps the process handle, pid,
 * job and the parent's pipe ends. wait and try_wait cache the exit status in status_, which
 * kill_group and detach also consult.
 */
#include "platform/process.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/win32/spawn_support.h"

namespace halbor::platform {
namespace {

// Handles are made inheritable only while one child is created, and one child at a time, so
// that no other child started meanwhile holds a pipe's end open.
std::mutex& creation_lock() {
  static std::mutex lock;
  return lock;
}

// Each end closes with its UniqueHandle unless moved out, so an end left in a Pipe at the end of a
// scope is closed there.
struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

std::expected<Pipe, OsError> make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // Null security attributes make both ends non-inheritable; the child only ever gets a duplicate
  // made by inheritable().
  if (!::CreatePipe(&read, &write, nullptr, 0)) return std::unexpected(last_os_error("CreatePipe"));
  return Pipe{UniqueHandle(win32::as_native(read)), UniqueHandle(win32::as_native(write))};
}

// An inheritable copy of `handle` for the child.
std::expected<UniqueHandle, OsError> inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, handle, process, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return std::unexpected(last_os_error("DuplicateHandle"));
  }
  return UniqueHandle(win32::as_native(copy));
}

std::expected<UniqueHandle, OsError> null_device(bool for_reading) {
  // NUL is opened already inheritable, so it needs no duplicate; it is read-only for stdin (stream
  // 0) and write-only for the output streams.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  UniqueHandle device(win32::as_native(
      ::CreateFileW(L"NUL", for_reading ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING, 0, nullptr)));
  if (!device.valid()) return std::unexpected(last_os_error("open NUL"));
  return device;
}

ExitStatus exit_status(HANDLE process) {
  DWORD code = 0;
  ExitStatus status;
  // If the exit code cannot be read, status keeps its default-constructed code.
  if (::GetExitCodeProcess(process, &code)) status.code = static_cast<int>(code);
  return status;
}

}  // namespace

std::expected<Child, OsError> Child::spawn(const SpawnOptions& options) {
  for (const auto& arg : options.args) {
    // A NUL inside an argument cannot be carried in the wide command line, so such arguments are
    // refused before anything is created.
    if (arg.find('\0') != std::string::npos) {
      return std::unexpected(OsError{ERROR_INVALID_PARAMETER, "spawn"});
    }
  }
  win32::Environment environment = win32::own_environment();
  auto line = win32::prepare_launch(environment, options.program, options.args, options.env);
  if (!line) return std::unexpected(line.error());
  std::wstring block;
  // With no variables given, the block stays empty and is passed as null, so the child gets the
  // workbench's environment as it is.
  if (!options.env.empty()) block = win32::environment_block(std::move(environment));

  Child child;
  auto job = win32::create_job(options.ends_with_workbench);
  if (!job) return std::unexpected(job.error());

  std::lock_guard lock(creation_lock());
  UniqueHandle child_ends[3];
  const StdioMode modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
  const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int stream = 0; stream < 3; ++stream) {
    // Starts as an empty handle that holds no error; every case below replaces it with a real end
    // or an error.
    std::expected<UniqueHandle, OsError> end = UniqueHandle();
    switch (modes[stream]) {
      case StdioMode::Inherit: {
        const HANDLE own = ::GetStdHandle(standard[stream]);
        // Without a standard handle of its own, the workbench gives the child NUL instead.
        end = own == nullptr || own == INVALID_HANDLE_VALUE ? null_device(stream == 0)
                                                            : inheritable(own);
        break;
      }
      case StdioMode::Null:
        end = null_device(stream == 0);
        break;
      case StdioMode::Pipe: {
        auto pipe = make_pipe();
        if (!pipe) return std::unexpected(pipe.error());
        // The child reads stdin from the pipe's read end while the parent keeps the write end; for
        // stdout and stderr it is the reverse. The original child-side end closes when `pipe`
        // leaves scope, so the parent holds no copy that would keep the child's streams from
        // reaching end of file.
        if (stream == 0) {
          end = inheritable(win32::as_handle(pipe->read.get()));
          child.stdin_ = std::move(pipe->write);
        } else {
          end = inheritable(win32::as_handle(pipe->write.get()));
          (stream == 1 ? child.stdout_ : child.stderr_) = std::move(pipe->read);
        }
        break;
      }
    }
    // Returning here closes every end made so far through its UniqueHandle.
    if (!end) return std::unexpected(end.error());
    child_ends[stream] = std::move(*end);
  }

  // Only the three standard handles reach the child.
  HANDLE inherited[3];
  DWORD inherited_count = 0;
  for (const auto& end : child_ends) {
    const HANDLE handle = win32::as_handle(end.get());
    // Each distinct handle is listed once. For example, three different ends give inherited_count
    // 3.
    if (std::find(inherited, inherited + inherited_count, handle) == inherited + inherited_count) {
      inherited[inherited_count++] = handle;
    }
  }
  // This first call only reports the size the list needs; its failure is expected and ignored.
  SIZE_T attribute_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
  std::vector<char> attribute_storage(attribute_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size)) {
    return std::unexpected(last_os_error("InitializeProcThreadAttributeList"));
  }
  // If the list cannot be set, the child is created without it and inherits every inheritable
  // handle, the lock still keeping other spawns' ends out.
  const bool listed =
      ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  inherited_count * sizeof(HANDLE), nullptr, nullptr) != 0;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = win32::as_handle(child_ends[0].get());
  startup.StartupInfo.hStdOutput = win32::as_handle(child_ends[1].get());
  startup.StartupInfo.hStdError = win32::as_handle(child_ends[2].get());
  if (listed) startup.lpAttributeList = attributes;

  // Hidden: no console window of its own. Suspended until it is in its job, so that nothing
  // it starts escapes the job.
  DWORD flags =
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP;
  if (listed) flags |= EXTENDED_STARTUPINFO_PRESENT;
  // CreateProcessW may write into the command-line buffer, so it gets a mutable copy.
  std::wstring command = line->text;
  const std::wstring folder = options.cwd ? options.cwd->native() : std::wstring();
  PROCESS_INFORMATION started{};
  const BOOL created =
      ::CreateProcessW(line->application.c_str(), command.data(), nullptr, nullptr, TRUE, flags,
                       block.empty() ? nullptr : block.data(),
                       folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started);
  // Read before DeleteProcThreadAttributeList can overwrite the last error; it is used only if
  // creation failed.
  const OsError error = last_os_error("CreateProcessW");
  ::DeleteProcThreadAttributeList(attributes);
  if (!created) return std::unexpected(error);
  // The thread handle is kept only until ResumeThread and closes on return.
  UniqueHandle thread(win32::as_native(started.hThread));
  child.process_.reset(win32::as_native(started.hProcess));
  child.pid_ = static_cast<int>(started.dwProcessId);
  if (!::AssignProcessToJobObject(win32::as_handle(job->get()), started.hProcess)) {
    // A job the workbench itself runs in may refuse nesting: the child then runs alone and
    // is ended by itself.
    job->reset();
  }
  // After a refused assignment group_ is empty, so kill_group falls back to TerminateProcess.
  child.group_ = std::move(*job);
  ::ResumeThread(started.hThread);
  return child;
}

std::expected<ExitStatus, OsError> Child::wait() {
  // Once known, the status is returned from the cache without touching the handle, even after the
  // handle has gone.
  if (status_) return *status_;
  if (!process_.valid()) return std::unexpected(OsError{ERROR_INVALID_HANDLE, "wait"});
  if (::WaitForSingleObject(win32::as_handle(process_.get()), INFINITE) == WAIT_FAILED) {
    return std::unexpected(last_os_error("wait"));
  }
  status_ = exit_status(win32::as_handle(process_.get()));
  return *status_;
}

std::expected<std::optional<ExitStatus>, OsError> Child::try_wait() {
  if (status_) return status_;
  if (!process_.valid()) return std::unexpected(OsError{ERROR_INVALID_HANDLE, "wait"});
  const DWORD rc = ::WaitForSingleObject(win32::as_handle(process_.get()), 0);
  if (rc == WAIT_FAILED) return std::unexpected(last_os_error("wait"));
  // A zero timeout makes this a poll: an empty optional while the child still runs.
  if (rc == WAIT_TIMEOUT) return std::optional<ExitStatus>{};
  status_ = exit_status(win32::as_handle(process_.get()));
  return status_;
}

std::expected<void, OsError> Child::kill_group() {
  if (!process_.valid()) return std::unexpected(OsError{ERROR_INVALID_HANDLE, "terminate"});
  // The job holds the child and everything it started.
  if (group_.valid() && ::TerminateJobObject(win32::as_handle(group_.get()), 1)) return {};
  // When the job could not be ended and the child has already been seen to exit, nothing is left
  // to end.
  if (status_) return {};
  if (!::TerminateProcess(win32::as_handle(process_.get()), 1)) {
    // Termination fails for a process that has just exited; if the handle is signalled, that
    // counts as success.
    if (::WaitForSingleObject(win32::as_handle(process_.get()), 0) == WAIT_OBJECT_0) return {};
    return std::unexpected(last_os_error("terminate"));
  }
  return {};
}

void Child::detach() {
  // Afterwards wait, try_wait and kill_group all report ERROR_INVALID_HANDLE.
  pid_ = -1;
  status_.reset();
  process_.reset();
  // The job lives on without a handle; one that ends its processes on close would end them.
  (void)group_.release();
}

std::filesystem::path resolve_launcher(const std::filesystem::path& path) {
  // A name with an extension is used as given. Otherwise the extensions are tried in this order.
  // For example, "tools/build" with both build.cmd and build.exe present gives build.cmd. If none
  // exists, the path comes back unchanged.
  if (win32::has_extension(path.filename().native())) return path;
  for (const wchar_t* extension : {L".bat", L".cmd", L".exe"}) {
    std::filesystem::path candidate = path;
    candidate += extension;
    if (win32::is_existing_file(candidate)) return candidate;
  }
  return path;
}

std::expected<CapturedOutput, OsError> run_captured(
    SpawnOptions options, std::optional<std::chrono::milliseconds> idle_limit) {
  using Clock = std::chrono::steady_clock;
  // options is taken by value, so forcing pipes here leaves the caller's copy alone.
  options.stdout_mode = StdioMode::Pipe;
  options.stderr_mode = StdioMode::Pipe;
  auto child = Child::spawn(options);
  if (!child) return std::unexpected(child.error());
  // Closing the parent's stdin end at once gives a piped child end of file on its input.
  child->stdin_pipe().reset();
  UniqueHandle streams[2] = {child->take_stdout(), child->take_stderr()};
  CapturedOutput output;
  std::string* sinks[2] = {&output.stdout_bytes, &output.stderr_bytes};
  std::vector<char> buffer(65536);
  auto last_output = Clock::now();
  // Anonymous pipes have no readiness wait, so both are looked at in turn, with a pause
  // that grows while neither has anything.
  auto pause = std::chrono::microseconds(50);
  while (streams[0].valid() || streams[1].valid()) {
    bool read_any = false;
    for (int i = 0; i < 2; ++i) {
      if (!streams[i].valid()) continue;
      DWORD available = 0;
      const HANDLE pipe = win32::as_handle(streams[i].get());
      if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        streams[i].reset();  // the writers have gone
        continue;
      }
      if (available == 0) continue;
      DWORD got = 0;
      // Reading no more than is available keeps ReadFile from blocking. For example, 100000 bytes
      // waiting are read as 65536 bytes now and 34464 on the next pass.
      const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
      if (!::ReadFile(pipe, buffer.data(), want, &got, nullptr) || got == 0) {
        streams[i].reset();
        continue;
      }
      sinks[i]->append(buffer.data(), got);
      read_any = true;
    }
    if (read_any) {
      // Any output restarts the idle timer and the shortest pause.
      last_output = Clock::now();
      pause = std::chrono::microseconds(50);
      continue;
    }
    if (idle_limit && Clock::now() - last_output >= *idle_limit) {
      // No console to ask the child to end on: the job is ended, and what is still in the
      // pipes is read above until they close.
      output.stopped_idle = true;
      (void)child->kill_group();
      // Clearing the limit ends the job once; the loop then runs until both pipes close.
      idle_limit.reset();
      continue;
    }
    std::this_thread::sleep_for(pause);
    // The pause doubles while idle: 50, 100, … 6400 µs, then 12800 µs, which is capped at 10000
    // µs.
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
  // Both pipes have closed by now, and the exit status is collected next.
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  output.status = *status;
  return output;
}

}  // namespace halbor::platform
