// Project detection on a Flutter project whose SDK (linked from outside the project, as FVM
// makes it) answers at once: one detect_project body
// (file tests, manifest, tool discovery, git and `flutter --version`, Android probes) against
// starting the same two children directly (`git rev-parse --show-toplevel` in the folder and
// `flutter --version`), in the same run. The ratio shows what detection adds to the children
// it cannot avoid.
//
//   bench-detect_project [ROUNDS]   (default 200; prints the medians)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "insight/project_detection.h"
#include "platform/process.h"

namespace {

using namespace halbor;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& content, bool executable = false) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  if (executable) fs::permissions(file, fs::perms::owner_all);
}

// A Flutter SDK where FVM keeps its versions, outside any project; gives its launcher.
fs::path make_sdk(const fs::path& root) {
  const fs::path sdk = root / "fvm/versions/3.24.3";
  write(sdk / "bin/flutter",
        "#!/bin/sh\necho 'Flutter 3.24.3 \xe2\x80\xa2 channel stable \xe2\x80\xa2 "
        "https://github.com/flutter/flutter.git'\n"
        "echo 'Tools \xe2\x80\xa2 Dart 3.5.3 \xe2\x80\xa2 DevTools 2.37.3'\n",
        true);
  write(sdk / "version", "3.24.3");
  return sdk / "bin/flutter";
}

// A Flutter app as `flutter create` lays it out, with its SDK pinned through FVM: .fvmrc
// names the version and .fvm/flutter_sdk links to the SDK in FVM's cache.
fs::path make_project(const fs::path& root, const fs::path& sdk) {
  const fs::path project = root / "bench_app";
  write(project / "pubspec.yaml",
        "name: bench_app\ndescription: A new Flutter project.\nversion: 1.0.0+1\n"
        "environment:\n  sdk: ^3.5.3\n\ndependencies:\n  flutter:\n    sdk: flutter\n"
        "  cupertino_icons: ^1.0.8\n\ndev_dependencies:\n  flutter_test:\n    sdk: flutter\n"
        "  flutter_lints: ^4.0.0\n\nflutter:\n  uses-material-design: true\n");
  write(project / "lib/main.dart", "void main() {}\n");
  for (const char* folder : {"test", "web", "linux"}) fs::create_directories(project / folder);
  write(project / "android/app/build.gradle",
        "plugins {\n    id \"com.android.application\"\n}\nandroid {\n"
        "    namespace = \"com.example.bench_app\"\n    compileSdk = flutter.compileSdkVersion\n"
        "    compileOptions {\n        sourceCompatibility = JavaVersion.VERSION_1_8\n    }\n"
        "    defaultConfig {\n        applicationId = \"com.example.bench_app\"\n"
        "        minSdk = flutter.minSdkVersion\n        targetSdk = flutter.targetSdkVersion\n"
        "    }\n}\n");
  write(project / "android/build.gradle", "allprojects {\n    repositories { google() }\n}\n");
  write(project / "android/gradle/wrapper/gradle-wrapper.properties",
        "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.3-all.zip\n");
  write(project / ".fvmrc", "{\n  \"flutter\": \"3.24.3\"\n}\n");
  write(project / ".fvm/fvm_config.json", "{\n  \"flutterSdkVersion\": \"3.24.3\"\n}\n");
  write(project / ".fvm/release", "3.24.3");
  fs::create_directory_symlink(sdk, project / ".fvm/flutter_sdk");
  return project;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  std::string root_template = (fs::temp_directory_path() / "halbor-bench-detect-XXXXXX").string();
  if (::mkdtemp(root_template.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = fs::canonical(root_template);
  const fs::path launcher = make_sdk(root);
  const fs::path project = make_project(root, launcher.parent_path().parent_path());
  for (const char* variable : {"FLUTTER_ROOT", "ANDROID_HOME", "ANDROID_SDK_ROOT", "JAVA_HOME"}) {
    ::unsetenv(variable);
  }

  platform::SpawnOptions git;
  git.program = "git";
  git.args = {"rev-parse", "--show-toplevel"};
  git.cwd = project;
  platform::SpawnOptions version;
  version.program = launcher;
  version.args = {"--version"};

  std::vector<double> ours;
  std::vector<double> peers;
  std::string answer;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    auto detection = insight::inspect_project(project.string());
    const core::Json json = detection ? insight::to_json(*detection) : core::Json();
    ours.push_back(seconds_since(start));
    if (!detection) {
      std::fprintf(stderr, "detect_project failed: %s\n", detection.error().message.c_str());
      return 1;
    }
    if (round == 0) answer = json.dump();

    start = Clock::now();
    auto git_output = platform::run_captured(git);
    auto version_output = platform::run_captured(version);
    peers.push_back(seconds_since(start));
    if (!git_output || !version_output) {
      std::fputs("a child could not start\n", stderr);
      return 1;
    }
  }
  fs::remove_all(root);

  if (answer.find("\"sdk_version\":\"Flutter 3.24.3\"") == std::string::npos) {
    std::fprintf(stderr, "unexpected detection: %s\n", answer.c_str());
    return 1;
  }
  const double our_median = median(ours);
  const double peer_median = median(peers);
  std::printf("%d rounds, medians\n", rounds);
  std::printf("detect_project:                   %.3f ms\n", our_median * 1e3);
  std::printf("git rev-parse + flutter --version: %.3f ms\n", peer_median * 1e3);
  std::printf("ratio (detection / children):     %.2f\n", our_median / peer_median);
  return 0;
}
