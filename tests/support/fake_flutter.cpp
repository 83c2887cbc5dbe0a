// What the Windows Flutter stand-in (tests/fixtures/tools/flutter.d/*.bat) cannot do in a batch
// file, started there through HALBOR_FAKE_FLUTTER:
//   keys           answers the run's single keys on the standard input, which arrive without
//                  a line end (cmd.exe's `set /p` waits for one): "r", "R", "h", "q" as the
//                  POSIX flutter.d/run does, HALBOR_FAKE_RUN_IGNORE_QUIT honoured
//   parent FILE    writes the pid of the cmd.exe that runs the batch file as FILE's first line
//   linger FILE    writes its own pid into FILE and waits ten minutes
//   flood BYTES    about BYTES bytes of 64-byte log lines on each stream, eight rounds that
//                  alternate between them, as flutter.d/build does
//   frames N       N numbered log lines on each stream, as flutter.d/run's HALBOR_FAKE_RUN_FLOOD
//   say TEXT...    each TEXT as one line on the standard output, "{NN}" giving the byte of hex
//                  NN (cmd.exe's echo passes text through the code page, and Wine's loses the
//                  bytes of UTF-8); every line twice when HALBOR_FAKE_RUN_REPEAT is 1

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <windows.h>

// After windows.h, whose types it uses.
#include <tlhelp32.h>

namespace {

void write(HANDLE stream, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (!::WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr)) {
      return;
    }
    bytes.remove_prefix(wrote);
  }
}

void say(std::string_view line) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  write(out, std::string(line) + "\n");
}

// The file is written whole under another name first, so that a reader never sees it half done.
bool write_pid(const char* file, DWORD pid, bool atomically = true) {
  const std::string temporary = std::string(file) + (atomically ? ".tmp" : "");
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return false;
  std::fprintf(out, "%lu\n", static_cast<unsigned long>(pid));
  std::fclose(out);
  return !atomically || ::MoveFileExA(temporary.c_str(), file, MOVEFILE_REPLACE_EXISTING) != 0;
}

DWORD parent_pid() {
  const DWORD self = ::GetCurrentProcessId();
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = ::Process32First(snapshot, &entry); more;
       more = ::Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  ::CloseHandle(snapshot);
  return parent;
}

void help_block() {
  say("");
  say("Flutter run key commands.");
  say("r Hot reload. \xF0\x9F\x94\xA5\xF0\x9F\x94\xA5\xF0\x9F\x94\xA5");
  say("R Hot restart.");
  say("h List all available interactive commands.");
  say("d Detach (terminate \"flutter run\" but leave application running).");
  say("c Clear the screen");
  say("q Quit (terminate the application on the device).");
  say("");
}

int answer_keys() {
  const char* ignore = std::getenv("HALBOR_FAKE_RUN_IGNORE_QUIT");
  const bool ignore_quit = ignore != nullptr && std::string_view(ignore) == "1";
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    char key = 0;
    DWORD got = 0;
    if (!::ReadFile(in, &key, 1, &got, nullptr) || got == 0) {
      if (ignore_quit) ::Sleep(INFINITE);
      say("Application finished.");
      return 0;
    }
    switch (key) {
      case 'r':
        say("Performing hot reload...                                               ");
        say("Reloaded 1 of 701 libraries in 312ms (compile: 41 ms, reload: 120 ms, reassemble: "
            "98 ms).");
        break;
      case 'R':
        say("Performing hot restart...                                       ");
        say("Restarted application in 1,204ms.");
        break;
      case 'h':
        help_block();
        break;
      case 'q':
        if (ignore_quit) break;
        say("Application finished.");
        return 0;
      default:
        break;
    }
  }
}

int flood(long bytes) {
  const long lines = bytes / 64 / 8;
  const HANDLE streams[] = {::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE)};
  const char* texts[] = {" Compiling lib/main.dart for the Web..............",
                         " warning: deprecated API use in a plugin.........."};
  for (int round = 1; round <= 8; ++round) {
    for (int stream = 0; stream < 2; ++stream) {
      std::string block;
      for (long n = 1; n <= lines; ++n) {
        char line[128];
        std::snprintf(line, sizeof line, "%d%019ld%s", round, n, texts[stream]);
        block.append(line, 63);
        block += '\n';
      }
      write(streams[stream], block);
    }
  }
  return 0;
}

std::string unescaped(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 3 < text.size() && text[i + 3] == '}') {
      bytes +=
          static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

int frames(long count) {
  std::string out;
  std::string err;
  for (long n = 1; n <= count; ++n) {
    out += "I/flutter (4242): frame " + std::to_string(n) + "\n";
    err += "W/Choreographer(4242): skipped frames " + std::to_string(n) + "\n";
  }
  write(::GetStdHandle(STD_OUTPUT_HANDLE), out);
  write(::GetStdHandle(STD_ERROR_HANDLE), err);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "keys") return answer_keys();
  if (mode == "parent" && argc > 2) return write_pid(argv[2], parent_pid(), false) ? 0 : 1;
  if (mode == "linger" && argc > 2) {
    if (!write_pid(argv[2], ::GetCurrentProcessId())) return 1;
    ::Sleep(600 * 1000);
    return 0;
  }
  if (mode == "flood" && argc > 2) return flood(std::strtol(argv[2], nullptr, 10));
  if (mode == "frames" && argc > 2) return frames(std::strtol(argv[2], nullptr, 10));
  if (mode == "say") {
    const char* repeat = std::getenv("HALBOR_FAKE_RUN_REPEAT");
    const int times = repeat != nullptr && std::string_view(repeat) == "1" ? 2 : 1;
    for (int i = 2; i < argc; ++i) {
      for (int n = 0; n < times; ++n) say(unescaped(argv[i]));
    }
    return 0;
  }
  return 64;
}
