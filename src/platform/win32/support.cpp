/*
 * Windows helpers for text conversion, system folders, environment values and file checks. The two
 * text conversions ask the API first for the size needed and then fill a buffer of exactly that
 * size. The environment and folder queries grow their buffer until the answer fits.
 * is_existing_file decides plain entries from their attributes alone, and opens a reparse point
 * with open_for_metadata to see what it leads to.
 */
#include "platform/win32/support.h"

#include <vector>

namespace halbor::platform::win32 {

std::wstring widen(std::string_view text) {
  // Empty text is answered here, so the API is never asked to convert zero units.
  if (text.empty()) return {};
  // With a null buffer, the call gives the number of UTF-16 units the text needs; the second call
  // fills exactly that many.
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  // The same two-call pattern as widen, with the size counted in UTF-8 bytes.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder as well as a file.
UniqueHandle open_for_metadata(const std::filesystem::path& path) {
  // No access asked: metadata only, and no share mode conflicts with other openers.
  return UniqueHandle(as_native(
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
}

std::optional<std::wstring> get_env_wide(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    // When the value fits, the result is its length without the terminator. When it does not, the
    // result is the size needed with the terminator: a 300-character value first gives 301, the
    // buffer grows to 301, and the second call gives 300.
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);
  }
}

namespace {

std::filesystem::path folder_from(UINT (*get)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = get(buffer, MAX_PATH + 1);
  // A result above MAX_PATH is the size the folder would need, so the folder is given up as an
  // empty path.
  if (n == 0 || n > MAX_PATH) return {};
  return std::filesystem::path(std::wstring(buffer, n));
}

UINT system_directory(LPWSTR buffer, UINT size) { return ::GetSystemDirectoryW(buffer, size); }
UINT windows_directory(LPWSTR buffer, UINT size) { return ::GetWindowsDirectoryW(buffer, size); }

}  // namespace

std::filesystem::path own_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the name was cut short, so the buffer doubles (260,
    // 520, …) and the call is repeated.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::filesystem::path system_folder() { return folder_from(system_directory); }
std::filesystem::path windows_folder() { return folder_from(windows_directory); }

bool is_existing_file(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // Without a reparse point, the attributes are those of the entry itself. With one, they are the
  // link's own attributes, so the target is opened and its attributes read instead. A dangling
  // link fails to open and counts as no file.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  UniqueHandle handle = open_for_metadata(path);
  BY_HANDLE_FILE_INFORMATION info;
  return handle.valid() && ::GetFileInformationByHandle(as_handle(handle.get()), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool has_extension(const std::wstring& name) {
  // The search starts at index 1, so a leading dot is not an extension. ".profile" gives false,
  // and ".." is excluded because its second dot would count.
  return name.size() > 1 && name != L".." && name.find(L'.', 1) != std::wstring::npos;
}

}  // namespace halbor::platform::win32
