#include "support/fake_tools.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "app/command_table.h"
#include "core/dispatch.h"
#include "platform/io.h"
#include "platform/path_text.h"

namespace halbor::testing {
namespace {

#ifdef _WIN32
// The system folders hold cmd.exe and where.exe.
constexpr char kListSeparator = ';';
// Put after the test folders, so tools under test are found first while cmd.exe and where.exe stay
// reachable.
constexpr const char* kSystemFolders = "C:\\windows\\system32;C:\\windows";
#else
constexpr char kListSeparator = ':';
// Keeps /bin/sh and the commands the scripts call, such as mv, on PATH.
constexpr const char* kSystemFolders = "/usr/bin:/bin";
#endif

std::string join_path(const std::vector<std::filesystem::path>& folders) {
  std::string value;
  // Each folder is followed by the separator, so the system folders always come last. For example,
  // {a, b} on POSIX gives "a:b:/usr/bin:/bin", and no folders gives only the system folders.
  for (const auto& folder : folders) value += folder.string() + kListSeparator;
  return value + kSystemFolders;
}

}  // namespace

std::filesystem::path fixtures_dir() {
#ifdef _WIN32
  // A Windows build made on a POSIX machine and run there under Wine names the machine's
  // folders from drive Z:, where Wine puts the POSIX root.
  std::string dir = HALBOR_FIXTURES_DIR;
  if (dir.starts_with('/')) dir.insert(0, "Z:");
  return std::filesystem::path(dir).make_preferred();
#else
  return HALBOR_FIXTURES_DIR;
#endif
}
std::filesystem::path fake_tools_dir() { return fixtures_dir() / "tools"; }

std::filesystem::path invoke_path() {
#ifdef _WIN32
  std::string path = HALBOR_INVOKE_PATH;
  // Same drive Z: mapping as fixtures_dir.
  if (path.starts_with('/')) path.insert(0, "Z:");
  return std::filesystem::path(path).make_preferred();
#else
  return HALBOR_INVOKE_PATH;
#endif
}

#ifdef _WIN32
namespace {

std::filesystem::path built_program(std::string path) {
  if (path.starts_with('/')) path.insert(0, "Z:");
  return std::filesystem::path(path).make_preferred();
}

std::filesystem::path fake_program_path() { return built_program(HALBOR_FAKE_PROGRAM_PATH); }

// The Flutter stand-in's batch files find their helper program through this variable, which
// every tool the tests start inherits.
[[maybe_unused]] const bool fake_flutter_named = ::SetEnvironmentVariableW(
    L"HALBOR_FAKE_FLUTTER", built_program(HALBOR_FAKE_FLUTTER_PATH).wstring().c_str());

}  // namespace

// The form picks the extension: Bat and Cmd get their own, and Exe leaves the switch to share the
// .exe ending.
std::string tool_name(std::string_view name, WindowsForm form) {
  switch (form) {
    case WindowsForm::Bat:
      return std::string(name) + ".bat";
    case WindowsForm::Cmd:
      return std::string(name) + ".cmd";
    case WindowsForm::Exe:
      break;
  }
  return std::string(name) + ".exe";
}

std::filesystem::path write_tool(const TempDir& dir, std::string_view relative,
                                 const ToolScript& script, WindowsForm form) {
  // Whatever had the name before, an unstartable stand-in included, gives way.
  std::error_code ignored;
  // remove_all rather than remove, because write_unstartable_tool leaves a directory under such a
  // name.
  std::filesystem::remove_all(dir.path() / platform::path_from_text(tool_name(relative, form)),
                              ignored);
  // cmd.exe reads a batch file's labels and lines by CRLF.
  std::string text = "@echo off\r\n";
  for (const char c : script.cmd) {
    // A CR goes before every LF, so scripts can be written with plain \n.
    if (c == '\n') text += '\r';
    text += c;
  }
  // A last line without a line end is given CRLF, so cmd.exe reads it as a full line.
  if (!text.ends_with('\n')) text += "\r\n";
  return dir.write(tool_name(relative, form), text);
}

std::filesystem::path write_unrunnable_tool(const TempDir& dir, std::string_view relative,
                                            std::string_view content) {
  // The .txt ending is none of the endings tool_name gives.
  return dir.write(std::string(relative) + ".txt", content);
}

std::filesystem::path write_unexecutable_tool(const TempDir& dir, std::string_view relative) {
  // Windows has no separate case for this and reuses the directory from write_unstartable_tool.
  return write_unstartable_tool(dir, relative);
}

std::filesystem::path write_unstartable_tool(const TempDir& dir, std::string_view relative) {
  const std::string name = tool_name(relative);
  std::error_code ignored;
  // A file under the name is removed first, so mkdir can put a directory there.
  std::filesystem::remove(dir.path() / platform::path_from_text(name), ignored);
  return dir.mkdir(name);
}

std::filesystem::path write_broken_program(const TempDir& dir, std::string_view relative) {
  // Carries the .exe ending but holds text rather than a program image.
  return dir.write(tool_name(relative, WindowsForm::Exe), "not a program\r\n");
}

std::filesystem::path write_found_unstartable_tool(const TempDir& dir, std::string_view relative) {
  // A batch file must be there before cmd.exe starts, so only a program fails at its start:
  // the bare name, with no launcher beside it to take its place, holds none.
  std::error_code ignored;
  std::filesystem::remove_all(dir.path() / platform::path_from_text(tool_name(relative)), ignored);
  return dir.write(relative, "not a program");
}

std::filesystem::path write_printing_tool(const TempDir& dir, std::string_view relative,
                                          std::string_view text, int stream, int exit_code,
                                          WindowsForm form) {
  // The bytes leave through a copy of the fake program, since cmd.exe's echo and type pass
  // them through the code page (and type reads a file that starts FF FE as UTF-16). A batch
  // file runs the copy beside it.
  const std::string program =
      form == WindowsForm::Exe ? std::string(relative) : std::string(relative) + ".print";
  dir.write(program + ".out", text);
  dir.write(program + ".how", std::to_string(stream) + " " + std::to_string(exit_code) + "\n");
  // lexically_normal and make_preferred give a backslash path even when relative holds forward
  // slashes or dot segments.
  const std::filesystem::path copy =
      (dir.path() / platform::path_from_text(program + ".exe")).lexically_normal().make_preferred();
  std::filesystem::copy_file(fake_program_path(), copy,
                             std::filesystem::copy_options::overwrite_existing);
  // For Exe the copy is the tool itself. For batch forms the .print.exe copy sits beside a batch
  // file that runs it.
  if (form == WindowsForm::Exe) return copy;
  // %~dpn0 is the batch file's drive, folder and name without its extension, so this runs
  // relative.print.exe and passes its exit status on.
  return write_tool(dir, relative, {"", "\"%~dpn0.print.exe\"\nexit /b %errorlevel%"}, form);
}

namespace {

std::string read_to_end(const platform::UniqueHandle& stream) {
  std::string text;
  std::array<char, 8192> buffer;
  while (true) {
    // An error and a zero-byte read both count as the end of the stream.
    auto read = platform::read_some(stream, buffer);
    if (!read || *read == 0) return text;
    text.append(buffer.data(), *read);
  }
}

}  // namespace

std::expected<platform::CapturedOutput, platform::OsError> run_captured_from_file(
    platform::SpawnOptions options, const std::filesystem::path& input) {
  std::ifstream file(input, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  // All three streams are piped; an inherited one would bypass the capture or the input file.
  options.stdin_mode = platform::StdioMode::Pipe;
  options.stdout_mode = platform::StdioMode::Pipe;
  options.stderr_mode = platform::StdioMode::Pipe;
  auto child = platform::Child::spawn(options);
  if (!child) return std::unexpected(child.error());
  // The input goes in and both streams come out at once, so no full pipe holds up another.
  auto fed = std::async(std::launch::async, [in = std::move(child->stdin_pipe()), &text]() mutable {
    // Closed here, not when the task's state goes: the end of the input ends the program.
    const platform::UniqueHandle pipe = std::move(in);
    (void)platform::write_all(pipe, text.str());
  });
  // stderr is moved into its own task while this thread drains stdout.
  auto err = std::async(std::launch::async,
                        [stream = child->take_stderr()] { return read_to_end(stream); });
  platform::CapturedOutput output;
  output.stdout_bytes = read_to_end(child->take_stdout());
  output.stderr_bytes = err.get();
  // The writer is joined only after both streams end, and its write result is ignored.
  fed.get();
  // Waiting comes last, once the pipes are drained, so a child blocked on a full pipe cannot stall
  // the wait.
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  output.status = *status;
  return output;
}

// The sh text is unused on Windows, where the tool is built from the windows description alone.
std::filesystem::path write_program(const TempDir& dir, std::string_view relative, std::string_view,
                                    const ProgramOutput& windows) {
  const std::filesystem::path copy = write_printing_tool(
      dir, relative, windows.text, windows.stream, windows.exit_code, WindowsForm::Exe);
  // Rewrites the .how file that write_printing_tool just wrote, adding "read" so the program
  // drains its input before printing.
  if (windows.reads_input) {
    dir.write(std::string(relative) + ".how",
              std::to_string(windows.stream) + " " + std::to_string(windows.exit_code) + " read\n");
  }
  return copy;
}
#else
std::string tool_name(std::string_view name, WindowsForm) { return std::string(name); }

std::filesystem::path write_tool(const TempDir& dir, std::string_view relative,
                                 const ToolScript& script, WindowsForm) {
  std::string text = "#!/bin/sh\n";
  text += script.sh;
  // A newline is added only to a non-empty body, so an empty body leaves just the shebang line.
  if (!script.sh.empty() && !text.ends_with('\n')) text += '\n';
  return dir.write_executable(relative, text);
}

std::filesystem::path write_unrunnable_tool(const TempDir& dir, std::string_view relative,
                                            std::string_view content) {
  return dir.write(relative, content);
}

std::filesystem::path write_unexecutable_tool(const TempDir& dir, std::string_view relative) {
  return dir.write(relative, "#!/bin/sh\n");
}

std::filesystem::path write_unstartable_tool(const TempDir& dir, std::string_view relative) {
  // Executable and beginning with the ELF magic, so it is taken as a binary image rather than a
  // script, and that image cannot load.
  return dir.write_executable(relative,
                              "\x7F"
                              "ELF garbage");
}

std::filesystem::path write_broken_program(const TempDir& dir, std::string_view relative) {
  // The shebang names an interpreter that does not exist, so starting the file fails.
  return dir.write_executable(relative, "#!/nonexistent/interpreter\n");
}

std::filesystem::path write_found_unstartable_tool(const TempDir& dir, std::string_view relative) {
  return dir.write_executable(relative, "#!/nonexistent/interpreter\n");
}

std::filesystem::path write_printing_tool(const TempDir& dir, std::string_view relative,
                                          std::string_view text, int stream, int exit_code,
                                          WindowsForm) {
  std::string script;
  // Each byte becomes a three-digit octal escape, so quotes and NULs pass through printf. For
  // example, 'A' (65) becomes \101.
  if (!text.empty()) script += "printf '";
  for (unsigned char c : text) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    script += octal;
  }
  // >&1 or >&2 chooses the stream. Empty text skips printf, leaving only the exit.
  if (!text.empty()) script += "' >&" + std::to_string(stream) + "\n";
  script += "exit " + std::to_string(exit_code);
  return write_tool(dir, relative, {script, ""});
}
std::expected<platform::CapturedOutput, platform::OsError> run_captured_from_file(
    platform::SpawnOptions options, const std::filesystem::path& input) {
  // Program and arguments are joined with plain spaces into one shell command, so none of them may
  // hold spaces or shell characters.
  std::string command = options.program.string();
  for (const std::string& arg : options.args) command += " " + arg;
  options.program = "/bin/sh";
  // The input path arrives as $1 instead of being spliced into the command, so it needs no
  // quoting. "sh" fills $0.
  options.args = {"-c", command + " <\"$1\"", "sh", input.string()};
  return platform::run_captured(std::move(options));
}

std::filesystem::path write_program(const TempDir& dir, std::string_view relative,
                                    std::string_view sh, const ProgramOutput&) {
  // On POSIX the sh body is the program, and the Windows description is ignored.
  return write_tool(dir, relative, {sh, ""});
}
#endif

std::string path_with_system_folders(const std::vector<std::filesystem::path>& folders) {
  return join_path(folders);
}

std::string path_list(const std::vector<std::string>& entries) {
  std::string value;
  for (const auto& entry : entries) {
    // The separator goes only between entries, unlike join_path, so an empty list gives an empty
    // string.
    if (!value.empty()) value += kListSeparator;
    value += entry;
  }
  return value;
}

ScopedPath::ScopedPath(std::vector<std::filesystem::path> folders)
    : path_("PATH", join_path(folders)) {}

void RecordingEvents::emit(std::string_view event, const core::Json& payload) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(Event{std::string(event), payload});
  }
  // Notified after the lock is released, so woken waiters can take the mutex at once.
  changed_.notify_all();
}

std::vector<RecordingEvents::Event> RecordingEvents::events() const {
  // Returns a copy taken under the lock, so callers can iterate it while emit keeps appending.
  std::lock_guard lock(mutex_);
  return events_;
}

bool RecordingEvents::wait_any(const std::function<bool(const Event&)>& pred,
                               std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate scans every event recorded so far, so one emitted before the call still counts.
  // The result is false on timeout.
  return changed_.wait_for(lock, timeout, [&] {
    for (const auto& event : events_) {
      if (pred(event)) return true;
    }
    return false;
  });
}

Dispatcher::Dispatcher()
    : events_(std::make_shared<RecordingEvents>()),
      states_(app::make_managed_states()),
      app_{events_, states_.get()} {}

Dispatcher::~Dispatcher() {
  // End what the calls left running before the states go.
  app::end_managed_processes(*states_);
}

core::Answer Dispatcher::call(std::string_view name, const core::Json& payload) {
  // The promise is shared so the Responder's copy stays valid for as long as the handler keeps it.
  // answer.get() blocks until it answers.
  auto promise = std::make_shared<std::promise<core::Answer>>();
  auto answer = promise->get_future();
  core::CommandInvocation invocation{
      std::string(name), payload, app_,
      core::Responder([promise](core::Answer a) { promise->set_value(std::move(a)); })};
  // A false result means the responder will not be called, so the not-found answer is built here
  // instead of waiting on the future.
  if (!core::dispatch_command(app::command_table(), invocation)) {
    return core::Answer{false, core::to_json_text(core::Json(core::command_not_found_text(name)))};
  }
  return answer.get();
}

core::Answer Dispatcher::call(std::string_view name, std::string_view payload_json) {
  return call(name, core::Json::parse(payload_json));
}

core::Json Dispatcher::ok(std::string_view name, const core::Json& payload) {
  core::Answer answer = call(name, payload);
  EXPECT_TRUE(answer.ok) << name << " failed: " << answer.json_text;
  // On failure the test records it and gets null, then goes on.
  return answer.ok ? core::Json::parse(answer.json_text) : core::Json(nullptr);
}

std::string Dispatcher::err(std::string_view name, const core::Json& payload) {
  core::Answer answer = call(name, payload);
  EXPECT_FALSE(answer.ok) << name << " succeeded: " << answer.json_text;
  // The error body is a JSON string. A call that unexpectedly succeeds records that and gives an
  // empty string.
  return answer.ok ? std::string() : core::Json::parse(answer.json_text).get<std::string>();
}

}  // namespace halbor::testing
