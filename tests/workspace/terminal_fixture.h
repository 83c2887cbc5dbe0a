#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "support/fake_tools.h"
#include "support/system_forms.h"
#include "support/system_processes.h"
#include "support/temp_project.h"

namespace halbor::testing {

// The shells the terminal tests run: the plain POSIX shell and bash, whose job control puts
// every background job in a process group of its own; on Windows the command interpreter.
inline std::vector<std::string> terminal_shells() {
#ifdef _WIN32
  return {"cmd.exe"};
#else
  std::vector<std::string> shells{"/bin/sh"};
  if (std::filesystem::exists("/bin/bash")) shells.push_back("/bin/bash");
  return shells;
#endif
}

// Calls through the real dispatch with the given shell (on Windows always the command
// interpreter), the home variable set to a fresh folder.
class TerminalFixture {
 public:
  explicit TerminalFixture(const std::string& shell = terminal_shells().front())
      : home_env_(home_variable(), home_.str()), shell_env_("SHELL", shell) {}

  // The variable that names the home folder.
  static std::string home_variable() { return per_system("HOME", "USERPROFILE"); }

  Dispatcher& dispatcher() { return dispatcher_; }
  const TempDir& home() const { return home_; }

  core::Json start(const std::string& id, core::Json cwd = nullptr, int rows = 24, int cols = 80) {
    return dispatcher_.ok("start_terminal",
                          {{"terminalId", id}, {"cwd", cwd}, {"rows", rows}, {"cols", cols}});
  }
  void write(const std::string& id, const std::string& data) {
    dispatcher_.ok("write_terminal", {{"terminalId", id}, {"data", data}});
  }

  // Everything the terminal printed so far, and its events' data arrays.
  std::string output(const std::string& id) {
    std::string bytes;
    for (const auto& event : dispatcher_.events().events()) {
      if (event.name != "terminal-output" || event.payload["terminal_id"] != id) continue;
      for (const auto& byte : event.payload["data"]) bytes += static_cast<char>(byte.get<int>());
    }
    return bytes;
  }
  int exits(const std::string& id) {
    int count = 0;
    for (const auto& event : dispatcher_.events().events()) {
      count += event.name == "terminal-exit" && event.payload == core::Json{{"terminal_id", id}};
    }
    return count;
  }

  // The output without the control sequences a console draws with (cursor, erase, title),
  // which Windows' pseudo console puts around and between what the programs printed.
  std::string shown(const std::string& id) {
    const std::string bytes = output(id);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '\x1b' || i + 1 == bytes.size()) {
        text += bytes[i];
      } else if (bytes[i + 1] == '[') {
        // ESC [ parameters, then one letter.
        i += 2;
        while (i < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i]))) ++i;
      } else if (bytes[i + 1] == ']') {
        // ESC ] text up to BEL.
        i = std::min(bytes.find('\x07', i), bytes.size());
      } else {
        text += bytes[i];
      }
    }
    return text;
  }

  bool wait_for_output(const std::string& id, const std::string& text,
                       std::chrono::seconds timeout = std::chrono::seconds(10)) {
    return poll_until([&] { return shown(id).find(text) != std::string::npos; }, timeout);
  }
  bool wait_for_exit(const std::string& id) {
    return poll_until([&] { return exits(id) > 0; }, std::chrono::seconds(10));
  }
  // The number the terminal printed as "<LABEL:N>"; -1 when it never came.
  long marked_number(const std::string& id, const std::string& label) {
    const std::string open = "<" + label + ":";
    if (!poll_until(
            [&] {
              const std::string text = shown(id);
              const auto at = text.find(open);
              return at != std::string::npos && text.find('>', at) != std::string::npos;
            },
            std::chrono::seconds(10))) {
      return -1;
    }
    const std::string text = shown(id);
    return std::strtol(text.c_str() + text.find(open) + open.size(), nullptr, 10);
  }

  template <class Pred>
  static bool poll_until(Pred pred, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  TempDir home_;
  ScopedEnv home_env_;
  ScopedEnv shell_env_;
  Dispatcher dispatcher_;
};

}  // namespace halbor::testing
