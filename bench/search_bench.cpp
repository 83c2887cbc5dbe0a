// Project search as a whole process against ripgrep, grep and git grep as processes, on the
// same files of generated trees shaped like Flutter repositories: lib/ with many small Dart
// files, a few large generated ones, assets, platform folders with Gradle and Xcode files, a
// real .git, and build/ and .dart_tool/ folders that the walk skips (the peers are told to
// skip the same folders, so every tool reads exactly the same files). Three sizes: an app of
// a few hundred files, a monorepo of about 3,000 files, and a large tree of about 30,000
// files and several hundred MB. Each time is the median of several runs on a warm page
// cache, each run taking the tools in turn; a ratio is our time divided by the peer's, so at
// or below 1 the workbench is as fast or faster. Peak memory (the child's maximum resident
// size) is printed beside it, with the size of our answer, which we must hold and rg streams.
//
//   bench-search [--rg-only] [small|mid|large|all] [RUNS] [halbor-invoke]   (defaults all, 5
//   runs, and the halbor-invoke beside the bench folder; --rg-only leaves out grep and git grep)
//   bench-search generate SIZE FOLDER   only writes the tree, for profiling by hand

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "core/json.h"

// posix_spawnp below passes this environment, so children see the bench's environment.
extern char** environ;

namespace {

using namespace halbor;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The folders the walk does not enter.
constexpr const char* kSkipped[] = {".git",    "build",      ".idea",        "target",
                                    ".vscode", ".dart_tool", "node_modules", ".fvm"};

// Words from which file names, identifiers and pubspec.lock package entries are built.
const char* const kNames[] = {"user",  "order",   "cart",   "profile", "session", "widget",
                              "theme", "payment", "search", "feed",    "auth",    "settings"};

// Writes a tree under root_, drawing every choice from one fixed-seed generator, so a given size
// produces the same tree each time, provided the calls come in the same order.
class Generator {
 public:
  explicit Generator(fs::path root) : root_(std::move(root)) {}

  // Parent folders are created as needed, and binary mode writes the content byte for byte.
  void write(const fs::path& relative, std::string_view content) {
    const fs::path file = root_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
  }

  const char* name() { return kNames[random_() % std::size(kNames)]; }
  std::string type() {
    std::string text = name();
    // Capitalises the name and adds a number from 0 to 49: "order" with 17 becomes "Order17".
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + std::to_string(random_() % 50);
  }
  // The result lies in [0, n); n must not be 0.
  std::size_t below(std::size_t n) { return random_() % n; }

  // Dart-like source drawn from line templates.
  std::string dart(std::size_t bytes) {
    std::string out = fmt::format(
        "import 'package:flutter/material.dart';\n"
        "import 'package:app/{}/{}.dart';\n\n",
        name(), name());
    // Whole template lines are added until the size is reached, so a file passes `bytes` by at
    // most one line.
    while (out.size() < bytes) {
      // Twelve cases, 0 to 11; default takes 11.
      switch (below(12)) {
        case 0:
          out += fmt::format("class {} extends StatelessWidget {{\n", type());
          break;
        case 1:
          out += fmt::format("  final {} _{} = {}();\n", type(), name(), type());
          break;
        case 2:
          out += fmt::format("  const {} {}Value = {};\n", type(), name(), below(1000));
          break;
        case 3:
          out += "  @override\n  Widget build(BuildContext context) {\n";
          break;
        case 4:
          out += fmt::format("    return Container(child: Text('{} {}'));\n", name(), random_());
          break;
        case 5:
          out += fmt::format("  final StreamController<{}> _{}Controller = StreamController();\n",
                             type(), name());
          break;
        case 6:
          out += fmt::format("  // TODO({}): handle the {} widget state\n", name(), name());
          break;
        case 7:
          out += fmt::format("  Future<void> load{}() async {{ await _{}.fetch({}); }}\n", type(),
                             name(), below(100));
          break;
        case 8:
          out += "  }\n}\n\n";
          break;
        case 9:
          out += fmt::format("    if ({} > {}) {{ setState(() => _{} = null); }}\n", name(),
                             below(10), name());
          break;
        case 10:
          out += fmt::format("    final items = <{}>[];  // {} items\n", type(), name());
          break;
        default:
          // The triple braces print a literal ${name}: "cart" gives ${cart} in the Dart text.
          out +=
              fmt::format("    debugPrint('Widget {} finished in ${{{}}} ms');\n", name(), name());
          break;
      }
    }
    return out;
  }

  // What json_serializable, freezed and the localisation tool write: long, repetitive files.
  std::string generated(std::size_t bytes) {
    // Each block repeats one type name through the {0} placeholder, which makes these files long
    // and repetitive.
    std::string out = "// GENERATED CODE - DO NOT MODIFY BY HAND\n\npart of 'models.dart';\n\n";
    while (out.size() < bytes) {
      const std::string t = type();
      out += fmt::format(
          "{0} _${0}FromJson(Map<String, dynamic> json) => {0}(\n"
          "      id: json['id'] as String,\n      {1}: (json['{1}'] as num?)?.toInt(),\n"
          "      widget: json['widget'] as String? ?? '{2}',\n    );\n\n"
          "Map<String, dynamic> _${0}ToJson({0} instance) => <String, dynamic>{{\n"
          "      'id': instance.id,\n      '{1}': instance.{1},\n    }};\n\n",
          t, name(), name());
    }
    return out;
  }

  std::string binary(std::size_t bytes) {
    // The length argument keeps the header's embedded zero bytes, which constructing from the
    // pointer alone would cut at the first zero.
    std::string out("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    while (out.size() < bytes) out.push_back(static_cast<char>(random_()));
    return out;
  }

  // One Flutter app as `flutter create` lays it out, with `dart_files` files in lib/.
  void app(const fs::path& at, std::size_t dart_files, std::size_t generated_files,
           std::size_t generated_bytes) {
    const std::string app_name = at.filename().string();
    write(at / "pubspec.yaml",
          fmt::format("name: {}\ndescription: A new Flutter project.\nversion: 1.0.0+1\n"
                      "environment:\n  sdk: ^3.5.3\ndependencies:\n  flutter:\n    sdk: flutter\n"
                      "  cupertino_icons: ^1.0.8\n  provider: ^6.1.2\n",
                      app_name));
    std::string lock = "packages:\n";
    for (const char* package : kNames) {
      lock += fmt::format(
          "  {}:\n    dependency: transitive\n    source: hosted\n"
          "    version: \"1.{}.0\"\n",
          package, below(20));
    }
    write(at / "pubspec.lock", lock);
    write(at / "README.md", "# " + app_name + "\n\nA new Flutter project.\n");
    write(at / ".gitignore", "/build/\n.dart_tool/\n.idea/\n.flutter-plugins\n");
    write(at / "analysis_options.yaml", "include: package:flutter_lints/flutter.yaml\n");
    // Files spread over 40 feature folders, every third one in widgets: i = 3 goes to
    // feature_3/widgets and i = 41 to feature_1/models.
    for (std::size_t i = 0; i < dart_files; ++i) {
      const fs::path folder = at / "lib" / "src" / fmt::format("feature_{}", i % 40) /
                              (i % 3 == 0 ? "widgets" : "models");
      // Each lib file is 1,500 to 15,499 bytes of Dart-like text.
      write(folder / fmt::format("{}_{}.dart", name(), i), dart(1500 + below(14000)));
    }
    write(at / "lib/main.dart", dart(3000));
    // One test per ten lib files, plus one: 250 files give 26 tests.
    for (std::size_t i = 0; i < dart_files / 10 + 1; ++i) {
      write(at / "test" / fmt::format("widget_{}_test.dart", i), dart(2000 + below(4000)));
    }
    for (std::size_t i = 0; i < generated_files; ++i) {
      // Sizes range from half to one and a half times generated_bytes: 150,000 gives 75,000 to
      // 224,999.
      write(at / "lib/generated" / fmt::format("models_{}.g.dart", i),
            generated(generated_bytes / 2 + below(generated_bytes)));
    }
    for (std::size_t i = 0; i < 12; ++i) {
      write(at / "assets/images" / fmt::format("icon_{}.png", i), binary(2000 + below(30000)));
      write(
          at / "assets/l10n" / fmt::format("app_{}.arb", i),
          fmt::format("{{\n  \"@@locale\": \"l{}\",\n  \"widgetTitle\": \"{}\"\n}}\n", i, name()));
    }
    // Platform folders.
    write(at / "android/app/build.gradle",
          "plugins {\n    id \"com.android.application\"\n    id \"dev.flutter.flutter-gradle-"
          "plugin\"\n}\nandroid {\n    namespace = \"com.example.app\"\n    compileSdk = "
          "flutter.compileSdkVersion\n    defaultConfig {\n        minSdk = "
          "flutter.minSdkVersion\n    }\n}\n");
    write(at / "android/build.gradle",
          "allprojects {\n    repositories {\n        google()\n"
          "        mavenCentral()\n    }\n}\n");
    write(at / "android/settings.gradle", "include \":app\"\n");
    write(at / "android/gradle.properties",
          "org.gradle.jvmargs=-Xmx4G\nandroid.useAndroidX=true\n");
    write(at / "android/gradle/wrapper/gradle-wrapper.properties",
          "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.3-all.zip\n");
    write(at / "android/app/src/main/AndroidManifest.xml",
          "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\">\n"
          "    <application android:label=\"app\" android:icon=\"@mipmap/ic_launcher\">\n"
          "    </application>\n</manifest>\n");
    write(at / "android/app/src/main/kotlin/com/example/app/MainActivity.kt",
          "package com.example.app\n\nimport io.flutter.embedding.android.FlutterActivity\n\n"
          "class MainActivity : FlutterActivity()\n");
    // Binary files give grep -I and git grep -I something to skip.
    write(at / "android/app/src/main/res/mipmap-hdpi/ic_launcher.png", binary(3000));
    std::string pbxproj = "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tobjects = {\n";
    for (int i = 0; i < 400; ++i) {
      // {:024X} prints the random value as 24 upper-case hex digits with leading zeros.
      pbxproj += fmt::format("\t\t{:024X} /* {}.swift in Sources */ = {{isa = PBXBuildFile; }};\n",
                             random_(), name());
    }
    write(at / "ios/Runner.xcodeproj/project.pbxproj", pbxproj + "\t};\n}\n");
    write(at / "ios/Runner/AppDelegate.swift",
          "import Flutter\nimport UIKit\n\n@main\n@objc class AppDelegate: FlutterAppDelegate "
          "{\n}\n");
    write(at / "ios/Runner/Info.plist",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist>\n"
          "<dict>\n\t<key>CFBundleName</key>\n\t<string>app</string>\n"
          "</dict>\n</plist>\n");
    write(at / "ios/Podfile",
          "platform :ios, '12.0'\ntarget 'Runner' do\n  use_frameworks!\nend\n");
    write(at / "web/index.html",
          "<!DOCTYPE html>\n<html>\n<body>\n  <script src=\"flutter_"
          "bootstrap.js\" async></script>\n</body>\n</html>\n");
    write(at / "linux/CMakeLists.txt", "cmake_minimum_required(VERSION 3.13)\nproject(runner)\n");
    write(at / "windows/runner/main.cpp", "#include <flutter/dart_project.h>\nint main() {}\n");
    // What a build leaves behind: skipped by the walk, so the peers are told to skip it too.
    for (std::size_t i = 0; i < dart_files / 4 + 5; ++i) {
      // Build output, a quarter of the lib count plus five files: 67 for 250.
      write(at / "build/app/intermediates/flutter" / fmt::format("kernel_{}.json", i),
            dart(4000 + below(8000)));
    }
    write(at / ".dart_tool/package_config.json", "{\n  \"configVersion\": 2\n}\n");
    for (std::size_t i = 0; i < dart_files / 10 + 2; ++i) {
      write(at / ".dart_tool/flutter_build" / fmt::format("{}.d", i), dart(3000));
    }
    // This file contains two of the query words, so a tool that entered .idea would report more
    // lines than the others.
    write(at / ".idea/workspace.xml", "<project>StreamController widget</project>\n");
  }

  // A package of a monorepo.
  void package(const fs::path& at, std::size_t dart_files) {
    // Packages declare workspace resolution so they belong to the root pubspec's workspace list.
    write(at / "pubspec.yaml",
          fmt::format("name: {}\nresolution: workspace\nenvironment:\n  sdk: ^3.5.0\n",
                      at.filename().string()));
    for (std::size_t i = 0; i < dart_files; ++i) {
      write(at / "lib/src" / fmt::format("{}_{}.dart", name(), i), dart(1500 + below(14000)));
    }
    for (std::size_t i = 0; i < dart_files / 10 + 1; ++i) {
      write(at / "test" / fmt::format("{}_{}_test.dart", name(), i), dart(2000 + below(4000)));
    }
    write(at / ".dart_tool/package_config.json", "{\n  \"configVersion\": 2\n}\n");
  }

 private:
  fs::path root_;
  std::mt19937 random_{20261216};
};

// Per size: the number of apps, Dart files per app, packages, Dart files per package, generated
// files per app and their typical byte size.
struct TreeSize {
  const char* name;
  std::size_t apps, dart_per_app, packages, dart_per_package, generated, generated_bytes;
};

// small is one app at the root; mid and large are workspaces of apps and packages.
constexpr TreeSize kSizes[] = {
    {"small", 1, 250, 0, 0, 3, 150'000},
    {"mid", 2, 300, 20, 105, 6, 700'000},
    {"large", 4, 1000, 120, 200, 10, 2'000'000},
};

void generate(const fs::path& root, const TreeSize& size) {
  Generator tree(root);
  // With no packages the single app is written at the root itself, with no workspace pubspec.
  if (size.packages == 0) {
    tree.app(root, size.dart_per_app, size.generated, size.generated_bytes);
    return;
  }
  std::string workspace = "name: workspace\nenvironment:\n  sdk: ^3.5.0\nworkspace:\n";
  for (std::size_t i = 0; i < size.apps; ++i) {
    const std::string app = fmt::format("apps/app_{}", i);
    tree.app(root / app, size.dart_per_app, size.generated, size.generated_bytes);
    workspace += "  - " + app + "\n";
  }
  for (std::size_t i = 0; i < size.packages; ++i) {
    // Package names use the random generator, so the order of calls in this function fixes the
    // names.
    const std::string package = fmt::format("packages/{}_{}", tree.name(), i);
    tree.package(root / package, size.dart_per_package);
    workspace += "  - " + package + "\n";
  }
  tree.write("pubspec.yaml", workspace);
  tree.write("melos.yaml", "name: workspace\npackages:\n  - apps/**\n  - packages/**\n");
  tree.write(".gitignore", "build/\n.dart_tool/\n.idea/\n");
}

// The files the walk takes: their number and bytes.
std::pair<std::size_t, std::uintmax_t> searched_files(const fs::path& root) {
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() &&
        std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped)) {
      // Stops the iterator from descending into the skipped folder it just reached.
      it.disable_recursion_pending();
    } else if (it->is_regular_file()) {
      ++files;
      bytes += it->file_size();
    }
  }
  return {files, bytes};
}

struct Run {
  double milliseconds = 0;
  double peak_mb = 0;     // the child's maximum resident size
  std::size_t lines = 0;  // matching lines reported
  std::size_t bytes = 0;  // of its output
  bool ok = false;
};

// Drain only reads; CountLines counts '\n' bytes; CountRecords counts occurrences of the
// "line_number" key in our JSON answer.
enum class Reading { Drain, CountLines, CountRecords };

// Starts a program with its output on a pipe, reads all of it, and waits for it. Timed runs
// only drain the pipe, so that the reader's own work never holds back the writer; the lines
// are counted in the untimed round.
Run run_process(const std::vector<std::string>& argv, const fs::path& cwd, Reading reading) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both ends out of the child; the dup2 copy onto stdout does not carry the flag,
  // so the child still writes there.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  // The same pipe size for every tool, large enough that a writer seldom waits for a read.
  ::fcntl(pipe_fds[0], F_SETPIPE_SZ, 1 << 20);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The child starts in cwd, which git grep needs because it is given no path.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  // posix_spawnp takes non-const char pointers; the strings in argv outlive the call.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The clock starts before the spawn, so process start-up is part of each time.
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  Run run;
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return run;
  }
  // Matching lines: output lines of the peers, SearchMatch records of ours.
  static constexpr std::string_view kKey = "\"line_number\":";
  std::vector<char> buffer(1 << 20);
  std::string carry;
  for (;;) {
    const ssize_t got = ::read(pipe_fds[0], buffer.data(), buffer.size());
    // A read of 0 means end-of-file; an error also ends the loop.
    if (got <= 0) break;
    run.bytes += static_cast<std::size_t>(got);
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    if (reading == Reading::Drain) continue;
    if (reading == Reading::CountLines) {
      run.lines += static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), '\n'));
      continue;
    }
    // A key split across two reads is found once the next chunk is appended.
    carry.append(chunk);
    for (std::size_t at = 0; (at = carry.find(kKey, at)) != std::string::npos; at += kKey.size()) {
      ++run.lines;
    }
    // Only the last 13 bytes are kept, one fewer than the 14-byte key, which keeps a split key
    // findable.
    carry.erase(0, carry.size() > kKey.size() ? carry.size() - kKey.size() + 1 : 0);
  }
  ::close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // grep and rg exit 1 when nothing matched.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
  return run;
}

struct Query {
  const char* what;
  std::string text;
  bool case_sensitive, whole_word, regex;
  // The peer flags for the same query, added as they are to rg, grep and git grep.
  std::vector<std::string> flags;  // the peers' options for the same search
};

struct Tool {
  const char* name;
  std::vector<std::string> argv;
  // Chooses record counting for our JSON answer and line counting for the peers.
  bool json_answer;
};

std::vector<Tool> tools_for(const Query& query, const fs::path& root, const std::string& invoke,
                            bool have_rg, bool have_git, bool rg_only) {
  std::vector<Tool> tools;
  // The search_project arguments; empty include and exclude patterns leave the walk's own skipping
  // as the only filter.
  core::Json payload = {{"projectPath", root.string()},
                        {"query", query.text},
                        {"caseSensitive", query.case_sensitive},
                        {"wholeWord", query.whole_word},
                        {"regex", query.regex},
                        {"filesToInclude", ""},
                        {"filesToExclude", ""}};
  // halbor comes first in the list; bench_tree reads its results at index 0.
  tools.push_back({"halbor", {invoke, "search_project", core::to_json_text(payload)}, true});
  if (have_rg) {
    // --no-ignore and --hidden stop rg from dropping ignored and dot files, -L follows links, and
    // the globs below exclude the same folders the walk skips.
    Tool rg{"rg",
            {"rg", "-n", "--no-ignore", "--hidden", "-L", "--no-heading", "--color=never"},
            false};
    for (const char* folder : kSkipped) rg.argv.push_back(fmt::format("--glob=!{}/", folder));
    rg.argv.insert(rg.argv.end(), query.flags.begin(), query.flags.end());
    rg.argv.insert(rg.argv.end(), {"-e", query.text, root.string()});
    tools.push_back(std::move(rg));
  }
  if (rg_only) return tools;
  // -I skips binary files, and --exclude-dir skips each folder in kSkipped.
  Tool grep{"grep -rn", {"grep", "-rnI"}, false};
  for (const char* folder : kSkipped) grep.argv.push_back(fmt::format("--exclude-dir={}", folder));
  if (query.regex) grep.argv.push_back("-E");
  grep.argv.insert(grep.argv.end(), query.flags.begin(), query.flags.end());
  grep.argv.insert(grep.argv.end(), {"-e", query.text, root.string()});
  tools.push_back(std::move(grep));
  if (have_git) {
    // git grep searches the index that bench_tree built with git add -A, with no path argument and
    // starting in root.
    Tool git{"git grep", {"git", "grep", "-nI", "--no-color"}, false};
    if (query.regex) git.argv.push_back("-E");
    git.argv.insert(git.argv.end(), query.flags.begin(), query.flags.end());
    git.argv.insert(git.argv.end(), {"-e", query.text});
    tools.push_back(std::move(git));
  }
  return tools;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Looks for an executable file in each PATH entry; an empty entry resolves against the current
// folder.
bool on_path(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path candidate = fs::path(rest.substr(0, colon)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// Generates one tree, times every tool on three queries, prints the medians and ratios, then
// removes the tree.
void bench_tree(const TreeSize& size, int runs, const std::string& invoke, bool rg_only) {
  const fs::path root =
      fs::temp_directory_path() / fmt::format("halbor-bench-search-{}-{}", ::getpid(), size.name);
  generate(root, size);
  const bool have_rg = on_path("rg");
  bool have_git = on_path("git");
  if (have_git) {
    // git grep counts as available only when both the init and the add succeed.
    have_git = run_process({"git", "init", "-q"}, root, Reading::Drain).ok &&
               run_process({"git", "add", "-A"}, root, Reading::Drain).ok;
  }
  const auto [files, bytes] = searched_files(root);
  // The load averages are printed so that results from a busy machine can be recognised.
  double load[3] = {0, 0, 0};
  ::getloadavg(load, 3);
  std::printf("\n== %s: %zu files, %.1f MB searched; median of %d runs; load %.2f %.2f %.2f\n",
              size.name, files, static_cast<double>(bytes) / 1e6, runs, load[0], load[1], load[2]);
  std::printf("   ratio = halbor time / peer time (at or below 1.00: halbor as fast or faster)\n");

  const Query queries[] = {
      {"literal", "StreamController", true, false, false, {"-F"}},
      {"case-insensitive word", "widget", false, true, false, {"-i", "-w", "-F"}},
      {"regular expression", "(final|const) [A-Z][a-z]+[0-9]+ _?[a-z]+", true, false, true, {}},
  };
  for (const Query& query : queries) {
    const std::vector<Tool> tools = tools_for(query, root, invoke, have_rg, have_git, rg_only);
    std::vector<std::vector<double>> times(tools.size());
    std::vector<Run> last(tools.size());
    // Round -1 is untimed and counts lines and answer bytes; rounds 0 and above drain the output
    // and record times.
    for (int round = -1; round < runs; ++round) {  // round -1 warms the cache
      for (std::size_t t = 0; t < tools.size(); ++t) {
        const Reading reading = round >= 0             ? Reading::Drain
                                : tools[t].json_answer ? Reading::CountRecords
                                                       : Reading::CountLines;
        const Run run = run_process(tools[t].argv, root, reading);
        if (round >= 0) {
          times[t].push_back(run.milliseconds);
          // The peak is the largest over all runs, warm-up included, because last[t] starts as the
          // warm-up run.
          last[t].peak_mb = std::max(last[t].peak_mb, run.peak_mb);
          // A tool is reported as failed if any run, the warm-up included, failed.
          last[t].ok = last[t].ok && run.ok;
        } else {
          last[t] = run;
        }
      }
    }
    // With the default 5 runs the median is the third-fastest time.
    const double ours = median(times[0]);
    const double answer_mb = static_cast<double>(last[0].bytes) / 1e6;
    std::printf("\n  %s \"%s\"\n", query.what, query.text.c_str());
    std::printf("    %-9s %9.1f ms  peak %7.1f MB  answer %6.1f MB  %8zu lines%s\n", "halbor", ours,
                last[0].peak_mb, answer_mb, last[0].lines, last[0].ok ? "" : "  FAILED");
    for (std::size_t t = 1; t < tools.size(); ++t) {
      const double theirs = median(times[t]);
      std::printf("    %-9s %9.1f ms  peak %7.1f MB  %22zu lines  ratio %.2f", tools[t].name,
                  theirs, last[t].peak_mb, last[t].lines, ours / theirs);
      if (std::string_view(tools[t].name) == "rg") {
        // Our peak memory is set against rg's peak plus our answer size, since we hold the whole
        // answer while rg streams its output.
        std::printf("  memory / (rg + answer) %.2f",
                    last[0].peak_mb / (last[t].peak_mb + answer_mb));
      }
      if (!last[t].ok) std::printf("  FAILED");
      // The line counts come from the warm-up round, where each tool's matches were counted.
      if (last[t].lines != last[0].lines) std::printf("  (lines differ)");
      std::printf("\n");
    }
  }
  std::error_code ignored;
  // The error_code form lets removal fail without throwing.
  fs::remove_all(root, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  // The generate form takes exactly three arguments; an unknown size name exits with 2.
  if (argc == 4 && std::string_view(argv[1]) == "generate") {
    for (const TreeSize& size : kSizes) {
      if (size.name == std::string_view(argv[2])) {
        generate(argv[3], size);
        return 0;
      }
    }
    return 2;
  }
  int arg = 1;
  const bool rg_only = argc > arg && std::string_view(argv[arg]) == "--rg-only";
  if (rg_only) ++arg;
  const std::string which = argc > arg ? argv[arg] : "all";
  const int runs = argc > arg + 1 ? std::max(1, std::atoi(argv[arg + 1])) : 5;
  // By default the binary sits beside the bench's folder: /x/build/bench/bench-search leads to
  // /x/build/halbor-invoke.
  const std::string invoke =
      argc > arg + 2
          ? std::string(argv[arg + 2])
          : (fs::absolute(argv[0]).parent_path().parent_path() / "halbor-invoke").string();
  if (::access(invoke.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no halbor-invoke at %s\n", invoke.c_str());
    return 1;
  }
  bool any = false;
  for (const TreeSize& size : kSizes) {
    if (which != "all" && which != size.name) continue;
    any = true;
    bench_tree(size, runs, invoke, rg_only);
  }
  // A size name that matches no entry in kSizes prints the usage and exits with 2.
  if (!any) {
    std::fprintf(stderr,
                 "usage: bench-search [--rg-only] [small|mid|large|all] [RUNS] [halbor-invoke]\n");
    return 2;
  }
  return 0;
}
