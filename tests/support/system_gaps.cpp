#include "support/system_gaps.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/process.h"
#include "support/temp_project.h"

namespace halbor::testing {

#ifdef _WIN32

namespace {

bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

std::optional<std::string> fifo_gap() { return "Windows has no named pipes in the file system"; }

std::optional<std::string> file_mode_gap() {
  return "Windows has no POSIX permission bits to keep a file or folder from its owner";
}

std::optional<std::string> symlink_gap() {
  // Wine's CreateSymbolicLinkW answers success and makes nothing; Windows itself may refuse
  // links to a process without the privilege or developer mode.
  TempDir dir;
  const auto target = dir.write("target", "");
  std::error_code error;
  std::filesystem::create_symlink(target, dir.path() / "link", error);
  if (!error && std::filesystem::is_symlink(dir.path() / "link", error)) return std::nullopt;
  if (running_under_wine()) return "CreateSymbolicLinkW creates nothing under Wine";
  return "this account may not make symbolic links";
}

std::optional<std::string> byte_name_gap() {
  return "Windows keeps file names in UTF-16, which holds no bytes that are not UTF-8";
}

std::optional<std::string> git_gap() {
  platform::SpawnOptions options;
  options.program = "git";
  options.args = {"--version"};
  const auto run = platform::run_captured(options);
  if (run && run->status.success()) return std::nullopt;
  return "no git.exe is installed for Windows programs";
}

std::optional<std::string> signal_gap() {
  return "Windows has no signals to end a process by, nor sessions or nohup to detach from a "
         "terminal with";
}

bool make_fifo(const std::filesystem::path&) { return false; }

#else

std::optional<std::string> fifo_gap() { return std::nullopt; }

std::optional<std::string> file_mode_gap() {
  if (::geteuid() == 0) return "permissions do not bind root";
  return std::nullopt;
}

std::optional<std::string> symlink_gap() { return std::nullopt; }

std::optional<std::string> byte_name_gap() { return std::nullopt; }

std::optional<std::string> git_gap() { return std::nullopt; }

std::optional<std::string> signal_gap() { return std::nullopt; }

bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

#endif

}  // namespace halbor::testing
