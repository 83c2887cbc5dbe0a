#pragma once

// What the Windows facilities share: text conversions and handles.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <windows.h>

#include "platform/os_error.h"
#include "platform/unique_handle.h"

namespace halbor::platform::win32 {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);

inline HANDLE as_handle(NativeHandle handle) {
  return handle < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}
inline NativeHandle as_native(HANDLE handle) {
  return handle == nullptr || handle == INVALID_HANDLE_VALUE
             ? -1
             : reinterpret_cast<NativeHandle>(handle);
}

// Opens what `path` names, links followed, for reading its metadata only (folders too).
UniqueHandle open_for_metadata(const std::filesystem::path& path);

// The value of an environment variable of the workbench's own environment, as UTF-16.
std::optional<std::wstring> get_env_wide(const wchar_t* name);

// The folder of the running program, the system folder and the Windows folder.
std::filesystem::path own_folder();
std::filesystem::path system_folder();
std::filesystem::path windows_folder();

// Whether the path names an existing file (not a folder), links followed.
bool is_existing_file(const std::filesystem::path& path);

// Whether the name has an extension: a "." after its first character.
bool has_extension(const std::wstring& name);

}  // namespace halbor::platform::win32
