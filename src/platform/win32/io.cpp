/*
 * Reads from and writes to native handles, and sets up the process's standard streams and
 * arguments. Reads treat a closed pipe as the end of the stream, writes loop until every byte is
 * taken, and the batched write_all gathers small pieces into writes of about 64 KiB.
 * divert_standard_output lets a caller keep the real standard output while everything else written
 * to it lands on standard error.
 */
#include "platform/io.h"

#include <cstdio>
#include <io.h>

// clang-format off
// windows.h, which support.h includes, must come first.
#include "platform/win32/support.h"
#include <shellapi.h>
// clang-format on

namespace halbor::platform {

std::expected<std::size_t, OsError> read_some(const UniqueHandle& handle, std::span<char> buffer) {
  DWORD got = 0;
  // Capped at 1 GiB so that the count fits ReadFile's DWORD.
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  if (!::ReadFile(win32::as_handle(handle.get()), buffer.data(), size, &got, nullptr)) {
    // A pipe whose writers have all gone: the end of the stream.
    if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(last_os_error("read"));
  }
  return static_cast<std::size_t>(got);
}

std::optional<std::size_t> bytes_left_in_file(const UniqueHandle& handle) {
  const HANDLE file = win32::as_handle(handle.get());
  LARGE_INTEGER size{};
  LARGE_INTEGER at{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size) ||
      !::SetFilePointerEx(file, LARGE_INTEGER{}, &at, FILE_CURRENT) ||
      at.QuadPart > size.QuadPart) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(size.QuadPart - at.QuadPart);
}

std::expected<void, OsError> write_all(const UniqueHandle& handle, std::string_view data) {
  while (!data.empty()) {
    DWORD wrote = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    if (!::WriteFile(win32::as_handle(handle.get()), data.data(), size, &wrote, nullptr)) {
      return std::unexpected(last_os_error("write"));
    }
    data.remove_prefix(wrote);
  }
  return {};
}

std::expected<void, OsError> write_all(const UniqueHandle& handle,
                                       std::span<const std::string_view> pieces) {
  // Small pieces are gathered so that a pipe's reader is not woken for each.
  std::string batch;
  for (const std::string_view piece : pieces) {
    // A large piece is written on its own right after the batch so far, keeping the bytes in
    // order. Pieces of 100, 70000 and 50 bytes go out as 100, then 70000, then 50.
    if (piece.size() >= 65536) {
      if (!batch.empty()) {
        if (auto wrote = write_all(handle, batch); !wrote) return wrote;
        batch.clear();
      }
      if (auto wrote = write_all(handle, piece); !wrote) return wrote;
    } else {
      batch.append(piece);
      if (batch.size() >= 65536) {
        if (auto wrote = write_all(handle, batch); !wrote) return wrote;
        batch.clear();
      }
    }
  }
  if (!batch.empty()) return write_all(handle, batch);
  return {};
}

std::expected<void, OsError> write_all_lent(const UniqueHandle& handle,
                                            std::span<const std::string_view> pieces) {
  return write_all(handle, pieces);
}

std::expected<UniqueHandle, OsError> divert_standard_output() {
  // Bytes already in the C buffer are flushed first so they reach the real standard output.
  std::fflush(stdout);
  const HANDLE process = ::GetCurrentProcess();
  HANDLE original = nullptr;
  if (!::DuplicateHandle(process, ::GetStdHandle(STD_OUTPUT_HANDLE), process, &original, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return std::unexpected(last_os_error("duplicate standard output"));
  }
  UniqueHandle kept(win32::as_native(original));
  // Both the Win32 standard handle and the C runtime's descriptor are moved, so writes through
  // either land on standard error. On failure, kept closes the duplicate.
  if (!::SetStdHandle(STD_OUTPUT_HANDLE, ::GetStdHandle(STD_ERROR_HANDLE)) ||
      ::_dup2(_fileno(stderr), _fileno(stdout)) != 0) {
    return std::unexpected(last_os_error("point standard output at standard error"));
  }
  return kept;
}

NativeHandle standard_input() { return win32::as_native(::GetStdHandle(STD_INPUT_HANDLE)); }

// Writes to a pipe whose reader has gone fail with ERROR_NO_DATA here; no signal exists.
void ignore_broken_pipe_signal() {}

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  // Arguments are parsed again from the UTF-16 command line, so argc and argv go unused; element
  // 0, the program, is dropped.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::narrow(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace halbor::platform
