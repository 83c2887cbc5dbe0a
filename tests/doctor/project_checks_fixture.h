#pragma once

// A machine for the doctor's project checks: a project folder, fake developer tools that print
// what the real ones print, and the analysis called through the dispatch.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "support/fake_tools.h"
#include "support/temp_project.h"

namespace halbor::testing {

// Real first lines of the tools.
inline constexpr std::string_view kFlutter3_16 =
    "Flutter 3.16.0 \xE2\x80\xA2 channel stable \xE2\x80\xA2 "
    "https://github.com/flutter/flutter.git\n"
    "Framework \xE2\x80\xA2 revision db7ef5bf9f (2 weeks ago) \xE2\x80\xA2 2023-11-15 11:25:44 "
    "-0800\n"
    "Engine \xE2\x80\xA2 revision 74d16627b9\n"
    "Tools \xE2\x80\xA2 Dart 3.2.0 \xE2\x80\xA2 DevTools 2.28.2\n";
inline constexpr std::string_view kDart3_2 =
    "Dart SDK version: 3.2.0 (stable) (Tue Nov 14 18:26:59 2023 +0000) on \"linux_x64\"\n";
inline constexpr std::string_view kJava17 =
    "openjdk version \"17.0.8\" 2023-07-18\n"
    "OpenJDK Runtime Environment (build 17.0.8+7-Debian-1deb12u1)\n"
    "OpenJDK 64-Bit Server VM (build 17.0.8+7-Debian-1deb12u1, mixed mode, sharing)\n";
inline constexpr std::string_view kJava8 =
    "java version \"1.8.0_381\"\n"
    "Java(TM) SE Runtime Environment (build 1.8.0_381-b09)\n"
    "Java HotSpot(TM) 64-Bit Server VM (build 25.381-b09, mixed mode)\n";

class ProjectChecksTest : public ::testing::Test {
 protected:
  TempDir machine;
  TempDir project;
  ScopedEnv flutter_root{"FLUTTER_ROOT", std::nullopt};
  ScopedEnv java_home{"JAVA_HOME", std::nullopt};
  ScopedPath path{{machine.path() / "bin"}};
  Dispatcher dispatcher;

  ProjectChecksTest() {
    machine.mkdir("bin");
    // This machine has a real java in /usr/bin; the fake one comes first on PATH.
    install_java(kJava17);
  }

  // An SDK under FLUTTER_ROOT whose launcher prints `version_text` on stdout and whose Dart
  // prints `dart_text` (no Dart when empty). Tools print nothing else and exit 0.
  void install_flutter(std::string_view version_text, std::string_view dart_text = kDart3_2) {
    install_printing_tool("sdk/bin/flutter", version_text, 1);
    if (!dart_text.empty()) {
      install_printing_tool("sdk/bin/cache/dart-sdk/bin/dart", dart_text, 1, WindowsForm::Exe);
    }
    flutter_root_set_.emplace("FLUTTER_ROOT", machine.str() + "/sdk");
  }
  // A java on PATH that prints `text` on stderr, as the real one does.
  void install_java(std::string_view text) {
    install_printing_tool("bin/java", text, 2, WindowsForm::Exe);
  }
  // A tool that prints the bytes of `text` exactly on the stream `fd` and exits 0. It uses
  // only the shell's builtins, so it runs whatever PATH holds.
  void install_printing_tool(std::string_view relative, std::string_view text, int fd,
                             WindowsForm form = WindowsForm::Bat) {
    write_printing_tool(machine, relative, text, fd, 0, form);
  }
  static std::string printing_script(std::string_view text, int fd, int exit_code = 0) {
    std::string script = "#!/bin/sh\nprintf '";
    for (unsigned char c : text) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      script += octal;
    }
    return script + "' >&" + std::to_string(fd) + "\nexit " + std::to_string(exit_code) + "\n";
  }

  core::Json analyze(std::string_view output = "") {
    return dispatcher.ok("analyze_project_doctor",
                         {{"projectPath", project.str()}, {"output", std::string(output)}});
  }

  static std::vector<std::string> ids(const core::Json& report) {
    std::vector<std::string> out;
    for (const auto& issue : report["issues"]) out.push_back(issue["id"].get<std::string>());
    return out;
  }
  // The issue with `id`; a null JSON (and a failure) when there is none.
  static core::Json issue(const core::Json& report, std::string_view id) {
    for (const auto& item : report["issues"]) {
      if (item["id"] == id) return item;
    }
    ADD_FAILURE() << "no issue " << id << " in " << report.dump();
    return nullptr;
  }
  static std::vector<std::string> evidence(const core::Json& issue) {
    return issue["evidence"].is_array() ? issue["evidence"].get<std::vector<std::string>>()
                                        : std::vector<std::string>{};
  }

 private:
  std::optional<ScopedEnv> flutter_root_set_;
};

}  // namespace halbor::testing
