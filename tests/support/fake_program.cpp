// A stand-in for a developer tool's program on Windows, where a program cannot be a script:
// copied under a tool's name, it prints the bytes of the file beside it named like itself with
// ".out" on the stream and exits with the status that ".how" holds ("2 1": stderr, 1); a third
// word "read" has it read its standard input to the end first.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <windows.h>

int main() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  const std::wstring base = self.substr(0, self.rfind(L'.'));
  std::ifstream out(std::filesystem::path(base + L".out"), std::ios::binary);
  std::ostringstream text;
  text << out.rdbuf();
  int stream = 1;
  int status = 0;
  std::string input;
  std::ifstream(std::filesystem::path(base + L".how")) >> stream >> status >> input;
  if (input == "read") {
    // Like a tool that waits for what it is given: only the end of the input lets it go on.
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
  }
  const std::string bytes = text.str();
  const HANDLE handle = ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (!bytes.empty()) {
    ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  return status;
}
