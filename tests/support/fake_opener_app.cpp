// The stand-in for the application Windows opens a file with: the file type that
// ScopedOpener registers runs it with the opened path, and it writes each argument it got,
// one per line in UTF-8, to the file that HALBOR_FAKE_OPEN_LOG names (whole, or not at all).

#include <filesystem>
#include <fstream>
#include <string>
#include <windows.h>

namespace {

std::string narrow(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* log = ::_wgetenv(L"HALBOR_FAKE_OPEN_LOG");
  if (log == nullptr) return 2;
  const std::filesystem::path done(log);
  std::filesystem::path part = done;
  part += L".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) out << narrow(argv[i]) << '\n';
    if (!out) return 1;
  }
  std::error_code error;
  std::filesystem::rename(part, done, error);
  return error ? 1 : 0;
}
