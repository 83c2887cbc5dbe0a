/*
 * Implements ScopedOpener on both platforms. On Windows it copies the built opener program into a
 * temporary folder, registers a file type whose open action runs it, and removes the registration
 * on destruction. Elsewhere it writes an xdg-open script into the folder and sets PATH to that
 * folder plus the system folders. Both variants write the arguments they receive to open.log,
 * named through HALBOR_FAKE_OPEN_LOG, and opened_with polls for that log.
 */
#include "support/fake_opener.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/path_text.h"

namespace halbor::testing {

#ifdef _WIN32
namespace {

constexpr const wchar_t* kExtension = L".halbor-opened";
constexpr const wchar_t* kType = L"HalborTest.Opened";

std::filesystem::path opener_program_path() {
  std::string path = HALBOR_FAKE_OPENER_PATH;
  // Under Wine the machine's own folders are below drive Z:.
  if (path.starts_with('/')) path.insert(0, "Z:");
  return std::filesystem::path(path).make_preferred();
}

bool set_default_value(HKEY root, const std::wstring& key, const std::wstring& value) {
  HKEY handle = nullptr;
  if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The byte size includes the terminating null, which REG_SZ data carries.
  const LONG set =
      ::RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(handle);
  return set == ERROR_SUCCESS;
}

// The file type and its open action below `classes`.
bool register_type(HKEY root, const std::wstring& classes, const std::wstring& command) {
  // Maps the extension to the type name, then gives that type its shell\open\command. The && skips
  // the second write if the first fails.
  return set_default_value(root, classes + kExtension, kType) &&
         set_default_value(root, classes + kType + L"\\shell\\open\\command", command);
}

// Deletes both trees whether or not they exist, so clearing a root that was never written is
// harmless.
void unregister_type(HKEY root, const std::wstring& classes) {
  ::RegDeleteTreeW(root, (classes + kExtension).c_str());
  ::RegDeleteTreeW(root, (classes + kType).c_str());
}

bool type_is_seen() {
  HKEY handle = nullptr;
  // HKEY_CLASSES_ROOT is the merged view, so opening the extension there shows whether the
  // per-user registration is visible.
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, kExtension, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(handle);
  return true;
}

}  // namespace

ScopedOpener::ScopedOpener() : log_("HALBOR_FAKE_OPEN_LOG", dir_.str() + "\\open.log") {
  const std::wstring program = (dir_.path() / L"opener.exe").native();
  std::filesystem::copy_file(opener_program_path(), program);
  // %1 is replaced by the opened file's path. Both parts are quoted so that paths with spaces stay
  // single arguments.
  const std::wstring command = L"\"" + program + L"\" \"%1\"";
  // The user's own classes; Wine's HKEY_CLASSES_ROOT does not show them, so there the type
  // goes in the machine's.
  if (!register_type(HKEY_CURRENT_USER, L"Software\\Classes\\", command) || !type_is_seen()) {
    if (!register_type(HKEY_CLASSES_ROOT, L"", command)) {
      ADD_FAILURE() << "cannot register the opener's file type";
    }
  }
}

ScopedOpener::~ScopedOpener() {
  // Both roots are cleared, since the constructor may have written to either one.
  unregister_type(HKEY_CURRENT_USER, L"Software\\Classes\\");
  unregister_type(HKEY_CLASSES_ROOT, L"");
}

std::string opened_extension() { return ".halbor-opened"; }

#else

ScopedOpener::ScopedOpener() : log_("HALBOR_FAKE_OPEN_LOG", dir_.str() + "/open.log") {
  dir_.write_executable(
      "xdg-open",
      "#!/bin/sh\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HALBOR_FAKE_OPEN_LOG.part\"\n"
      "mv \"$HALBOR_FAKE_OPEN_LOG.part\" \"$HALBOR_FAKE_OPEN_LOG\"\n");
  // PATH becomes this folder followed by the system folders, so this xdg-open script is the one
  // found.
  path_.emplace(std::vector<std::filesystem::path>{dir_.path()});
}

ScopedOpener::~ScopedOpener() = default;

std::string opened_extension() { return ""; }

#endif

std::optional<std::vector<std::string>> ScopedOpener::opened_with() const {
  // Polls 500 times at 10 ms, about five seconds, before giving up with nullopt. The log appears
  // whole, because both writers rename it from a .part file.
  for (int i = 0; i < 500; ++i) {
    if (auto log = dir_.read("open.log")) {
      std::vector<std::string> args;
      std::string::size_type start = 0, end;
      // Splits on newlines. Each argument was written with a trailing newline, so each line is one
      // argument.
      while ((end = log->find('\n', start)) != std::string::npos) {
        args.push_back(log->substr(start, end - start));
        start = end + 1;
      }
      return args;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

}  // namespace halbor::testing
