/*
 * Tells, for each system facility some fixtures need, whether the running system lacks it: each
 * gap function returns a reason text when it does and nullopt when it does not, and
 * HALBOR_SKIP_WITHOUT turns that text into a skip. The case and status-name gaps are probed in a
 * fresh TempDir on every system. On Windows the symbolic link, git and owner gaps are probed as
 * well, and the rest return fixed texts. On other systems the answers come from the effective user
 * id or are empty. make_fifo and give_to_another_user build the fixtures themselves and are meant
 * for use only after the matching gap came back empty.
 */
#include "support/system_gaps.h"

#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/process.h"
#include "support/temp_project.h"

namespace halbor::testing {

// Writes "name" and then asks after "NAME": finding it means the file system folds case, so the
// gap is reported. An error from exists counts as not found, so it reports no gap.
std::optional<std::string> case_gap() {
  TempDir dir;
  dir.write("name", "");
  std::error_code error;
  if (!std::filesystem::exists(dir.path() / "NAME", error)) return std::nullopt;
  return "the file system of the temporary folder does not tell names apart by case";
}

std::optional<std::string> status_name_gap() {
  TempDir dir;
  const auto file = dir.path() / "\"a\" -> b";
  // Both the open and the later exists must succeed. A file system that rejects the name fails the
  // open, so the reason is returned.
  if (std::ofstream(file).good() && std::filesystem::exists(file)) return std::nullopt;
  return "the file system refuses '\"' and '>' in a name";
}

#ifdef _WIN32

namespace {

// Detects Wine by an export of its ntdll that Windows' own ntdll lacks; false when ntdll or the
// export cannot be found.
bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

std::optional<std::string> fifo_gap() { return "Windows has no named pipes in the file system"; }

std::optional<std::string> byte_name_gap() {
  return "Windows names are UTF-16 and hold no bytes that are not UTF-8";
}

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
  // The link counts only when creation reported no error and the path then really is a symlink, so
  // a call that answers success yet makes nothing still reports the gap.
  if (!error && std::filesystem::is_symlink(dir.path() / "link", error)) return std::nullopt;
  if (running_under_wine()) return "CreateSymbolicLinkW creates nothing under Wine";
  return "this account may not make symbolic links";
}

std::optional<std::string> git_gap() {
  platform::SpawnOptions options;
  options.program = "git";
  options.args = {"--version"};
  const auto run = platform::run_captured(options);
  // Both a failure to start git (no value) and a non-success exit status report the gap.
  if (run && run->status.success()) return std::nullopt;
  return "no git.exe is installed for Windows programs";
}

bool make_fifo(const std::filesystem::path&) { return false; }

bool give_to_another_user(const std::filesystem::path& path) {
  // The local system account: setting an owner other than oneself needs the restore
  // privilege, which an administrator's process has only when elevated.
  PSID system = nullptr;
  if (!::ConvertStringSidToSidW(L"S-1-5-18", &system)) return false;
  // SetNamedSecurityInfoW takes a writable name, so the path is copied into a wide string of its
  // own.
  std::wstring name = path.native();
  const DWORD result = ::SetNamedSecurityInfoW(
      name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, system, nullptr, nullptr, nullptr);
  ::LocalFree(system);
  return result == ERROR_SUCCESS;
}

std::optional<std::string> owner_gap() {
  TempDir dir;
  // Probes by really handing over a fresh folder, so the answer reflects this process's present
  // privileges.
  if (give_to_another_user(dir.mkdir("given"))) return std::nullopt;
  return "this account may not make another account the owner of a folder";
}

#else

std::optional<std::string> fifo_gap() { return std::nullopt; }

std::optional<std::string> byte_name_gap() { return std::nullopt; }

std::optional<std::string> file_mode_gap() {
  // Root passes permission bits, so no test can rely on a file being shut to the process.
  if (::geteuid() == 0) return "permissions do not bind root";
  return std::nullopt;
}

std::optional<std::string> symlink_gap() { return std::nullopt; }

std::optional<std::string> git_gap() { return std::nullopt; }

// Mode 0600 lets only the owner read and write the pipe; any mkfifo failure, such as an existing
// path, gives false.
bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// nobody, nogroup
bool give_to_another_user(const std::filesystem::path& path) {
  return ::chown(path.c_str(), 65534, 65534) == 0;
}

std::optional<std::string> owner_gap() {
  // Decided from the effective user id alone, without a probe, since only root may chown to
  // another user.
  if (::geteuid() != 0) return "giving a folder to another user needs root";
  return std::nullopt;
}

#endif

}  // namespace halbor::testing
