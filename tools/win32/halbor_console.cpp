// Starts a program on the pseudo console this process was started on, with standard handles
// opened on that console. A program started there with its standard handles left empty is
// connected to the console by Windows but by no other implementation of it (Wine leaves them
// empty, so a shell's output went nowhere); opening them here works on both.
//
// Command line: halbor-console.exe EVENT "APPLICATION" COMMAND-LINE
// EVENT is set once the program has started; if it cannot start, this process ends with the
// system's error code instead, so that the caller reports the failure as its own. Otherwise it
// ends with the program's exit code.

#include <algorithm>
#include <string>
#include <string_view>
#include <windows.h>

namespace {

// Takes the first token off `line` with the blanks after it: a quoted one up to its closing
// quote, else up to a blank. Gives it without its quotes.
std::wstring take_token(std::wstring_view& line) {
  std::size_t end = 0;
  std::wstring_view token;
  if (!line.empty() && line.front() == L'"') {
    end = line.find(L'"', 1);
    token = line.substr(1, end == std::wstring_view::npos ? end : end - 1);
    end = end == std::wstring_view::npos ? line.size() : end + 1;
  } else {
    end = std::min(line.find_first_of(L" \t"), line.size());
    token = line.substr(0, end);
  }
  line.remove_prefix(end);
  line.remove_prefix(std::min(line.find_first_not_of(L" \t"), line.size()));
  return std::wstring(token);
}

HANDLE open_console(const wchar_t* name) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherited, OPEN_EXISTING, 0, nullptr);
}

// Ctrl+C and Ctrl+Break are for the program on the console; this one stays to report its end.
BOOL WINAPI keep_running(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

}  // namespace

int wmain() {
  std::wstring_view line = ::GetCommandLineW();
  take_token(line);  // this program
  const std::wstring event_name = take_token(line);
  const std::wstring application = take_token(line);
  std::wstring command(line);
  if (event_name.empty() || application.empty() || command.empty()) {
    return ERROR_BAD_ARGUMENTS;
  }
  HANDLE started = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name.c_str());
  if (started == nullptr) return static_cast<int>(::GetLastError());

  ::SetConsoleCtrlHandler(keep_running, TRUE);
  const HANDLE input = open_console(L"CONIN$");
  if (input == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  const HANDLE output = open_console(L"CONOUT$");
  if (output == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION program{};
  // Only the two console handles are inheritable here.
  if (!::CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &program)) {
    return static_cast<int>(::GetLastError());
  }
  ::CloseHandle(program.hThread);
  ::CloseHandle(input);
  ::CloseHandle(output);
  ::SetEvent(started);
  ::CloseHandle(started);
  ::WaitForSingleObject(program.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(program.hProcess, &code);
  return static_cast<int>(code);
}
