#include "platform/pty.h"

#include <atomic>
#include <cwchar>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/pty_parts.h"
#include "platform/win32/spawn_support.h"

namespace halbor::platform {
namespace {

// PSEUDOCONSOLE_RESIZE_QUIRK | PSEUDOCONSOLE_WIN32_INPUT_MODE
constexpr DWORD kConsoleFlags = 6;
// The pseudo console's handle and its attribute, named here since the headers declare them
// only for builds that require Windows 10 version 1809.
using PseudoConsole = void*;
constexpr DWORD_PTR kPseudoConsoleAttribute = 0x00020016;

COORD console_size(PtySize size) {
  return COORD{static_cast<SHORT>(size.cols == 0 ? 1 : size.cols),
               static_cast<SHORT>(size.rows == 0 ? 1 : size.rows)};
}

std::expected<UniqueHandle, OsError> duplicate(const UniqueHandle& handle) {
  HANDLE copy = nullptr;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, win32::as_handle(handle.get()), process, &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return std::unexpected(last_os_error("DuplicateHandle"));
  }
  return UniqueHandle(win32::as_native(copy));
}

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

// A pipe whose read end takes overlapped reads, so that a reader can stop waiting when its Pty
// goes: the pseudo console's output can stay open for as long as anything holds a copy of
// its write end, whatever the Pty does.
std::expected<Pipe, OsError> overlapped_pipe() {
  static std::atomic<unsigned> serial{0};
  wchar_t name[80];
  std::swprintf(name, std::size(name), L"\\\\.\\pipe\\halbor-pty-%lu-%u", ::GetCurrentProcessId(),
                serial.fetch_add(1));
  Pipe pipe;
  pipe.read.reset(win32::as_native(::CreateNamedPipeW(
      name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 1 << 16,
      0, nullptr)));
  if (!pipe.read.valid()) return std::unexpected(last_os_error("CreateNamedPipe"));
  pipe.write.reset(win32::as_native(::CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!pipe.write.valid()) return std::unexpected(last_os_error("CreateFile"));
  return pipe;
}

std::expected<UniqueHandle, OsError> manual_event(const wchar_t* name = nullptr) {
  UniqueHandle event(win32::as_native(::CreateEventW(nullptr, TRUE, FALSE, name)));
  if (!event.valid()) return std::unexpected(last_os_error("CreateEvent"));
  return event;
}

// The program that starts a terminal's shell from inside its pseudo console (halbor_console.cpp
// says why), beside the running program; and the line that has it start `line`, reporting the
// start through the event named `event_name`.
constexpr const wchar_t* kConsoleStarter = L"halbor-console.exe";

win32::CommandLine through_console_starter(const win32::CommandLine& line,
                                           const std::wstring& event_name) {
  win32::CommandLine started;
  started.application = win32::own_folder() / kConsoleStarter;
  started.text = L"\"" + started.application.native() + L"\" " + event_name + L" \"" +
                 line.application.native() + L"\" " + line.text;
  return started;
}

// Waits until the starter has started the shell, or has ended for want of it: then its exit
// code is the system's error for the start.
std::expected<void, OsError> wait_for_start(HANDLE started, HANDLE starter) {
  const HANDLE waits[2] = {started, starter};
  const DWORD which = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  if (which == WAIT_OBJECT_0) return {};
  if (which != WAIT_OBJECT_0 + 1) return std::unexpected(last_os_error("WaitForMultipleObjects"));
  // The event may have been set just before the starter ended with its shell.
  if (::WaitForSingleObject(started, 0) == WAIT_OBJECT_0) return {};
  DWORD code = 0;
  if (!::GetExitCodeProcess(starter, &code)) return std::unexpected(last_os_error("spawn"));
  return std::unexpected(
      OsError{static_cast<int>(code == 0 ? ERROR_PROCESS_ABORTED : code), "CreateProcessW"});
}

// A registry key's values as variables: REG_SZ and REG_MULTI_SZ up to their first NUL,
// REG_EXPAND_SZ expanded against the workbench's own environment, other types skipped.
win32::Environment registry_environment(HKEY root, const wchar_t* key_name) {
  win32::Environment values;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, key_name, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD name_size = 16384;
    DWORD type = 0;
    DWORD data_size = 0;
    LSTATUS rc = ::RegEnumValueW(key, index, name, &name_size, nullptr, &type, nullptr, &data_size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
    if (type != REG_SZ && type != REG_MULTI_SZ && type != REG_EXPAND_SZ) continue;
    std::wstring data(data_size / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    name_size = 16384;
    rc = ::RegEnumValueW(key, index, name, &name_size, nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size);
    if (rc != ERROR_SUCCESS) continue;
    data.resize(std::min<std::size_t>(data.size(), size / sizeof(wchar_t)));
    if (const auto nul = data.find(L'\0'); nul != std::wstring::npos) data.resize(nul);
    if (type == REG_EXPAND_SZ) {
      const DWORD needed = ::ExpandEnvironmentStringsW(data.c_str(), nullptr, 0);
      std::wstring expanded(needed, L'\0');
      if (needed > 0 && ::ExpandEnvironmentStringsW(data.c_str(), expanded.data(), needed) > 0) {
        expanded.resize(needed - 1);
        data = std::move(expanded);
      }
    }
    values.emplace_back(std::wstring(name, name_size), std::move(data));
  }
  ::RegCloseKey(key);
  return values;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// What a terminal's shell starts with: the workbench's environment, then the machine's
// variables (its USERNAME left out), then the user's, whose Path goes after the machine's.
win32::Environment shell_environment() {
  win32::Environment environment = win32::own_environment();
  std::optional<std::wstring> collected_path;
  for (auto& [name, value] :
       registry_environment(HKEY_LOCAL_MACHINE,
                            L"System\\CurrentControlSet\\Control\\Session Manager\\Environment")) {
    if (same_name(name, L"USERNAME")) continue;
    if (same_name(name, L"Path")) collected_path = value;
    win32::set_variable(environment, std::move(name), std::move(value));
  }
  for (auto& [name, value] : registry_environment(HKEY_CURRENT_USER, L"Environment")) {
    if (same_name(name, L"Path") && collected_path) {
      value = *collected_path + L";" + value;
    }
    win32::set_variable(environment, std::move(name), std::move(value));
  }
  return environment;
}

using CreateConsole = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, PseudoConsole*);
using ResizeConsole = HRESULT(WINAPI*)(PseudoConsole, COORD);
using CloseConsole = void(WINAPI*)(PseudoConsole);

// The pseudo-console functions came with Windows 10 version 1809.
template <class F>
F console_function(const char* name) {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

void close_console(PseudoConsole console) {
  if (console == nullptr) return;
  if (auto close = console_function<CloseConsole>("ClosePseudoConsole")) close(console);
}

// The pseudo console, closed once: when the program started on it has ended, or when its Pty
// goes, whichever comes first.
struct ConsoleOwner {
  std::mutex lock;
  PseudoConsole console = nullptr;

  PseudoConsole take() {
    std::lock_guard hold(lock);
    return std::exchange(console, nullptr);
  }
};

// Once `program` has ended, its console closes and the readers end their streams when they
// have read what is left: the console keeps its output open until it is closed, and under
// Wine even after that. Nothing is watched once the Pty has gone.
void watch_for_end(HANDLE program, std::shared_ptr<ConsoleOwner> console,
                   std::shared_ptr<PtyRelease> release) {
  HANDLE copy = nullptr;
  const HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, program, self, &copy, SYNCHRONIZE, FALSE, 0)) return;
  auto watch = [program = UniqueHandle(win32::as_native(copy)), console = std::move(console),
                release = std::move(release)] {
    const HANDLE waits[2] = {win32::as_handle(program.get()),
                             win32::as_handle(release->signal.get())};
    if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
    close_console(console->take());
    ::SetEvent(win32::as_handle(release->ended.get()));
  };
  try {
    std::thread(std::move(watch)).detach();
  } catch (const std::system_error&) {
    // Without a watch the streams end when the Pty goes, as they always do.
  }
}

}  // namespace

// ---- PtyReader ----

std::expected<std::size_t, OsError> PtyReader::read(std::span<char> buffer) {
  if (!impl_) return 0;
  const HANDLE output = win32::as_handle(impl_->stream.get());
  const HANDLE closed = win32::as_handle(impl_->release->signal.get());
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 20));
  for (;;) {
    if (::WaitForSingleObject(closed, 0) == WAIT_OBJECT_0) return 0;
    OVERLAPPED pending{};
    pending.hEvent = win32::as_handle(impl_->waits.get());
    if (!::ReadFile(output, buffer.data(), size, nullptr, &pending)) {
      const DWORD error = ::GetLastError();
      // The pseudo console closed its end: the stream is over.
      if (error == ERROR_BROKEN_PIPE) return 0;
      if (error != ERROR_IO_PENDING) return std::unexpected(last_os_error("read"));
    }
    // Output that arrived goes first: a read completes while anything is left to read.
    const HANDLE waits[3] = {pending.hEvent, closed, win32::as_handle(impl_->release->ended.get())};
    DWORD got = 0;
    if (::WaitForMultipleObjects(3, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
      ::CancelIoEx(output, &pending);
      // The read may have completed as it was cancelled.
      if (::GetOverlappedResult(output, &pending, &got, TRUE) && got > 0 &&
          !impl_->release->is_released()) {
        return got;
      }
      return 0;
    }
    if (!::GetOverlappedResult(output, &pending, &got, FALSE)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
      return std::unexpected(last_os_error("read"));
    }
    // Once the Pty is released, output is drained so that its console can close.
    if (got > 0 && !impl_->release->is_released()) return got;
  }
}

// ---- PtyWriter ----

std::expected<std::size_t, OsError> PtyWriter::write_some(std::string_view data) {
  if (!impl_) return std::unexpected(OsError{ERROR_INVALID_HANDLE, "write"});
  if (impl_->release->is_released()) return 0;
  DWORD wrote = 0;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 20));
  if (!::WriteFile(win32::as_handle(impl_->stream.get()), data.data(), size, &wrote, nullptr)) {
    if (impl_->release->is_released()) return 0;
    return std::unexpected(last_os_error("write"));
  }
  return static_cast<std::size_t>(wrote);
}

// ---- PtyProcess ----

void PtyProcess::terminate() {
  if (!process_.valid()) return;
  // The job holds the shell and everything started in the terminal, ended or not.
  if (!group_.valid() || !::TerminateJobObject(win32::as_handle(group_.get()), 1)) {
    ::TerminateProcess(win32::as_handle(process_.get()), 1);
  }
  ::WaitForSingleObject(win32::as_handle(process_.get()), INFINITE);
  process_.reset();
  group_.reset();
  pid_ = -1;
}

// ---- Pty ----

struct Pty::Impl {
  ~Impl() {
    if (!release) return;
    release->released.store(true, std::memory_order_release);
    input_write.reset();
    output_read.reset();
    // Closing waits until the console has ended, which before Windows 11 24H2 (and under
    // Wine) lasts for as long as its programs hold it or its output is not drained: it runs
    // on a thread of its own, the readers draining meanwhile, and no caller waits for it.
    PseudoConsole open = console->take();
    auto close = [open, release = release] {
      close_console(open);
      ::SetEvent(win32::as_handle(release->signal.get()));
    };
    if (open == nullptr) {
      ::SetEvent(win32::as_handle(release->signal.get()));
      return;
    }
    try {
      std::thread(close).detach();
    } catch (const std::system_error&) {
      close();
    }
  }
  std::shared_ptr<PtyRelease> release;
  std::shared_ptr<ConsoleOwner> console = std::make_shared<ConsoleOwner>();
  UniqueHandle input_write;  // what the shell reads as typed keys
  UniqueHandle output_read;  // what it prints
  bool writer_taken = false;
};

Pty::Pty() = default;
Pty::Pty(Pty&&) noexcept = default;
Pty& Pty::operator=(Pty&&) noexcept = default;
Pty::~Pty() = default;

std::expected<Pty, OsError> Pty::open(PtySize size) {
  const auto create = console_function<CreateConsole>("CreatePseudoConsole");
  if (create == nullptr) return std::unexpected(OsError{ERROR_CALL_NOT_IMPLEMENTED, "conpty"});
  auto impl = std::make_unique<Impl>();
  auto closed = manual_event();
  if (!closed) return std::unexpected(closed.error());
  auto ended = manual_event();
  if (!ended) return std::unexpected(ended.error());
  impl->release = std::make_shared<PtyRelease>();
  impl->release->signal = std::move(*closed);
  impl->release->ended = std::move(*ended);
  HANDLE input_read = nullptr;
  HANDLE input_write = nullptr;
  if (!::CreatePipe(&input_read, &input_write, nullptr, 0)) {
    return std::unexpected(last_os_error("CreatePipe"));
  }
  UniqueHandle console_input(win32::as_native(input_read));
  impl->input_write.reset(win32::as_native(input_write));
  auto output = overlapped_pipe();
  if (!output) return std::unexpected(output.error());
  impl->output_read = std::move(output->read);
  const HRESULT rc = create(console_size(size), input_read, win32::as_handle(output->write.get()),
                            kConsoleFlags, &impl->console->console);
  // The pseudo console holds its own copies of its ends.
  console_input.reset();
  output->write.reset();
  if (FAILED(rc)) return std::unexpected(OsError{static_cast<int>(rc), "CreatePseudoConsole"});
  Pty pty;
  pty.impl_ = std::move(impl);
  return pty;
}

std::expected<PtyProcess, OsError> Pty::spawn(const PtySpawnOptions& options) {
  if (!impl_) return std::unexpected(OsError{ERROR_INVALID_HANDLE, "spawn"});
  win32::Environment environment = shell_environment();
  auto line = win32::prepare_launch(environment, options.program, options.args, options.env);
  if (!line) return std::unexpected(line.error());
  std::wstring block = win32::environment_block(std::move(environment));
  if (options.cwd) {
    const DWORD attributes = ::GetFileAttributesW(options.cwd->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return std::unexpected(OsError{ERROR_DIRECTORY, "enter folder"});
    }
  }
  auto job = win32::create_job(true);
  if (!job) return std::unexpected(job.error());
  static std::atomic<unsigned> serial{0};
  wchar_t event_name[80];
  std::swprintf(event_name, std::size(event_name), L"Local\\halbor-console-%lu-%u",
                ::GetCurrentProcessId(), serial.fetch_add(1));
  auto started_event = manual_event(event_name);
  if (!started_event) return std::unexpected(started_event.error());
  const win32::CommandLine starter = through_console_starter(*line, event_name);
  if (!win32::is_existing_file(starter.application)) {
    return std::unexpected(OsError{ERROR_FILE_NOT_FOUND, "find halbor-console.exe"});
  }

  SIZE_T attribute_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
  std::vector<char> attribute_storage(attribute_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size)) {
    return std::unexpected(last_os_error("InitializeProcThreadAttributeList"));
  }
  // The console stays open while the program starts on it.
  std::unique_lock console(impl_->console->lock);
  if (impl_->console->console == nullptr) {
    ::DeleteProcThreadAttributeList(attributes);
    return std::unexpected(OsError{ERROR_INVALID_HANDLE, "spawn"});
  }
  if (!::UpdateProcThreadAttribute(attributes, 0, kPseudoConsoleAttribute, impl_->console->console,
                                   sizeof(PseudoConsole), nullptr, nullptr)) {
    const OsError error = last_os_error("UpdateProcThreadAttribute");
    ::DeleteProcThreadAttributeList(attributes);
    return std::unexpected(error);
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  // Standard handles given as none: left unset, the system hands the starter copies of the
  // workbench's own when those are not a console's, and it must not hold them.
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.lpAttributeList = attributes;
  std::wstring command = starter.text;
  PROCESS_INFORMATION started{};
  const BOOL created = ::CreateProcessW(
      starter.application.c_str(), command.data(), nullptr, nullptr, FALSE,
      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block.data(),
      options.cwd ? options.cwd->c_str() : nullptr, &startup.StartupInfo, &started);
  const OsError error = last_os_error("CreateProcessW");
  ::DeleteProcThreadAttributeList(attributes);
  console.unlock();
  if (!created) return std::unexpected(error);
  UniqueHandle thread(win32::as_native(started.hThread));
  PtyProcess process(static_cast<int>(started.dwProcessId));
  process.process_.reset(win32::as_native(started.hProcess));
  if (::AssignProcessToJobObject(win32::as_handle(job->get()), started.hProcess)) {
    process.group_ = std::move(*job);
  }
  ::ResumeThread(started.hThread);
  if (auto ready = wait_for_start(win32::as_handle(started_event->get()), started.hProcess);
      !ready) {
    process.terminate();
    return std::unexpected(ready.error());
  }
  watch_for_end(started.hProcess, impl_->console, impl_->release);
  return process;
}

std::expected<PtyReader, OsError> Pty::reader() {
  if (!impl_) return std::unexpected(OsError{ERROR_INVALID_HANDLE, "DuplicateHandle"});
  auto output = duplicate(impl_->output_read);
  if (!output) return std::unexpected(output.error());
  auto done = manual_event();
  if (!done) return std::unexpected(done.error());
  PtyReader reader;
  reader.impl_ = std::make_unique<PtyReader::Impl>(
      PtyReader::Impl{{std::move(*output), std::move(*done), impl_->release}});
  return reader;
}

std::expected<PtyWriter, OsError> Pty::take_writer() {
  if (!impl_) return std::unexpected(OsError{ERROR_INVALID_HANDLE, "DuplicateHandle"});
  if (impl_->writer_taken) return std::unexpected(OsError{ERROR_BUSY, "take writer"});
  impl_->writer_taken = true;
  PtyWriter writer;
  writer.impl_ = std::make_unique<PtyWriter::Impl>(
      PtyWriter::Impl{{std::move(impl_->input_write), UniqueHandle(), impl_->release}});
  return writer;
}

std::expected<void, OsError> Pty::resize(PtySize size) {
  if (!impl_) return std::unexpected(OsError{ERROR_INVALID_HANDLE, "resize"});
  const auto resize_console = console_function<ResizeConsole>("ResizePseudoConsole");
  if (resize_console == nullptr) {
    return std::unexpected(OsError{ERROR_CALL_NOT_IMPLEMENTED, "ResizePseudoConsole"});
  }
  std::lock_guard hold(impl_->console->lock);
  // Once its program has ended the console is gone, and there is nothing left to size.
  if (impl_->console->console == nullptr) return {};
  const HRESULT rc = resize_console(impl_->console->console, console_size(size));
  if (FAILED(rc)) return std::unexpected(OsError{static_cast<int>(rc), "ResizePseudoConsole"});
  return {};
}

}  // namespace halbor::platform
