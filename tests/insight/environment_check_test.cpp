/*
 * Runs the check_environment command through a Dispatcher on an InsightMachine and compares the
 * entries it answers with fixed expectations. On that machine the tool variables are cleared and
 * PATH names only the machine's bin folder. Each test writes fake tools as pairs of scripts, the
 * sh form first and the cmd form second, and sets variables through ScopedEnv where it needs them.
 * It then calls check with a project type or a full payload. The answer is an array of objects
 * with name, installed, version and detail, in an order fixed per project type.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/project_path.h"
#include "insight/insight_machine.h"
#include "support/fake_tools.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"

namespace halbor::insight {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::ScopedEnv;

// Each test builds its own machine and dispatcher, so tools written and variables set in one test
// are not seen by the next.
class CheckEnvironmentTest : public ::testing::Test {
 protected:
  InsightMachine machine;
  Dispatcher dispatcher;

  // The payload is passed through as given, so a test can send a member of any JSON type, or leave
  // it out.
  Json check(const Json& payload) { return dispatcher.ok("check_environment", payload); }
  // Shorthand for the common payload that holds only projectType.
  Json check(const char* project_type) { return check(Json{{"projectType", project_type}}); }
};

// Keeps only the name of each entry, in answer order, so a case can check which tools were
// considered without depending on versions or details that vary by machine.
std::vector<std::string> names_of(const Json& statuses) {
  std::vector<std::string> names;
  for (const Json& status : statuses) names.push_back(status["name"]);
  return names;
}

// Type matching ignores letter case (FLUTTER, android, java) but not surrounding spaces ("
// Flutter"). A missing, null, empty or unlisted type answers an empty list, and so does Dart on
// its own.
TEST_F(CheckEnvironmentTest, EntriesByProjectType) {
  // One marker file proves that nothing is started for types without entries.
  const std::string ran = (machine.root.path() / "ran").string();
  machine.tool("flutter", {"echo x > " + ran, "echo x> \"" + ran + "\""});
  // Every case without entries comes before the first Flutter case, because once a Flutter check
  // has started the tool the marker stays, and the absence check below would prove nothing for
  // later cases.
  struct Case {
    Json payload;
    std::vector<std::string> names;
  } cases[] = {
      {Json::object(), {}},
      {Json{{"projectType", nullptr}}, {}},
      {Json{{"projectType", ""}}, {}},
      {Json{{"projectType", "Unknown"}}, {}},
      {Json{{"projectType", " Flutter"}}, {}},
      {Json{{"projectType", "Dart"}}, {}},
      {Json{{"projectType", "Flutter"}}, {"Flutter", "Dart"}},
      {Json{{"projectType", "FLUTTER"}}, {"Flutter", "Dart"}},
      {Json{{"projectType", "Native Android"}}, {"Java", "Android SDK"}},
      {Json{{"projectType", "android"}}, {"Java", "Android SDK"}},
      {Json{{"projectType", "React"}}, {"Node.js", "npm"}},
      {Json{{"projectType", "Python"}}, {"Python", "pip"}},
      {Json{{"projectType", "java"}}, {"Java"}},
  };
  for (const Case& c : cases) {
    // Printing the payload on failure tells the cases apart, since several of them share the same
    // expected names.
    EXPECT_EQ(names_of(check(c.payload)), c.names) << c.payload.dump();
    if (c.names.empty()) {
      // A false read result means the marker file does not exist, so no case with an empty list
      // started flutter.
      EXPECT_FALSE(machine.root.read("ran")) << c.payload.dump() << " started a tool";
    }
  }
}

// With nothing in bin and every discovery variable cleared, each entry is not installed and has a
// null version. Its detail names where the tool is looked for: FLUTTER_ROOT, JAVA_HOME,
// ANDROID_HOME and ANDROID_SDK_ROOT, or PATH.
TEST_F(CheckEnvironmentTest, NothingInstalled) {
  Json expected = Json::parse(R"([
    {"name": "Flutter", "installed": false, "version": null,
     "detail": "Flutter SDK not found. Add Flutter to PATH or set FLUTTER_ROOT."},
    {"name": "Dart", "installed": false, "version": null, "detail": "Dart SDK not found."}])");
  // Comparing dumped text checks the member order name, installed, version, detail as well as the
  // values.
  EXPECT_EQ(check("flutter").dump(), expected.dump());

  expected = Json::parse(R"([
    {"name": "Java", "installed": false, "version": null,
     "detail": "Java runtime not found. Set JAVA_HOME or add Java to PATH."},
    {"name": "Android SDK", "installed": false, "version": null,
     "detail": "Android SDK not found. Set ANDROID_HOME, ANDROID_SDK_ROOT, or add adb to PATH."}])");
  EXPECT_EQ(check("Native Android").dump(), expected.dump());

  expected = Json::parse(R"([
    {"name": "Node.js", "installed": false, "version": null, "detail": "Node.js not found."},
    {"name": "npm", "installed": false, "version": null, "detail": "npm not found."}])");
  EXPECT_EQ(check("React").dump(), expected.dump());

  expected = Json::parse(R"([
    {"name": "Python", "installed": false, "version": null,
     "detail": "Python 3 was not found on PATH."},
    {"name": "pip", "installed": false, "version": null, "detail": "pip was not found on PATH."}])");
  EXPECT_EQ(check("Python").dump(), expected.dump());
}

// Each fake tool exits 9 unless it receives its exact version flag, so any version in the answer
// also proves the argument used: --version for most tools and -version for java.
TEST_F(CheckEnvironmentTest, InstalledToolsReportTheirFirstLine) {
  // cmd.exe's echo passes its text through the code page, and `type` does not.
  machine.root.write("bin/flutter-version.txt",
                     "\n  \r\nFlutter 3.24.3 \xE2\x80\xA2 channel stable \xE2\x80\xA2 "
                     "https://github.com/flutter/flutter.git\r\n"
                     "Tools \xE2\x80\xA2 Dart 3.5.3 \xE2\x80\xA2 DevTools 2.37.3\r\n");
  // The output opens with an empty line and a line holding only spaces and a carriage return. The
  // expected version shows that blank lines are skipped, that the first line with text is kept
  // whole, and that its trailing CRLF is dropped. The returned script path is the one the detail
  // must quote.
  const auto flutter_tool = machine.tool(
      "flutter",
      {"[ \"$1\" = --version ] || exit 9\n"
       "printf '\\n  \\r\\nFlutter 3.24.3 \\342\\200\\242 channel stable \\342\\200\\242 "
       "https://github.com/flutter/flutter.git\\r\\n"
       "Tools \\342\\200\\242 Dart 3.5.3 \\342\\200\\242 DevTools 2.37.3\\r\\n'\n",
       "if not \"%~1\"==\"--version\" exit /b 9\ntype \"%~dp0flutter-version.txt\""});
  const auto dart_tool = machine.tool(
      "dart", {"[ \"$1\" = --version ] || exit 9\n"
               "echo 'Dart SDK version: 3.5.3 (stable) (Wed Sep 11 16:22:47 2024 +0000) on "
               "\"linux_x64\"'\n",
               "if not \"%~1\"==\"--version\" exit /b 9\n"
               "echo Dart SDK version: 3.5.3 (stable) (Wed Sep 11 16:22:47 2024 +0000) on "
               "\"linux_x64\""});
  // java -version writes to stderr only.
  machine.tool("java", {"[ \"$1\" = -version ] || exit 9\n"
                        "echo 'openjdk version \"17.0.13\" 2024-10-15' >&2\n"
                        "echo 'OpenJDK Runtime Environment (build 17.0.13+11-Debian-2)' >&2\n",
                        "if not \"%~1\"==\"-version\" exit /b 9\n"
                        ">&2 echo openjdk version \"17.0.13\" 2024-10-15\n"
                        ">&2 echo OpenJDK Runtime Environment (build 17.0.13+11-Debian-2)"});
  const auto node_tool =
      machine.tool("node", {"[ \"$1\" = --version ] || exit 9\necho v20.18.1\n",
                            "if not \"%~1\"==\"--version\" exit /b 9\necho v20.18.1"});
  const auto npm_tool =
      machine.tool("npm", {"[ \"$1\" = --version ] || exit 9\necho 9.2.0\n",
                           "if not \"%~1\"==\"--version\" exit /b 9\necho 9.2.0"});
  const auto python_tool =
      machine.tool("python3", {"[ \"$1\" = --version ] || exit 9\necho Python 3.11.2\n",
                               "if not \"%~1\"==\"--version\" exit /b 9\necho Python 3.11.2"});
  const auto pip_tool = machine.tool(
      "pip3", {"[ \"$1\" = --version ] || exit 9\n"
               "echo 'pip 23.0.1 from /usr/lib/python3/dist-packages/pip (python 3.11)'\n",
               "if not \"%~1\"==\"--version\" exit /b 9\n"
               "echo pip 23.0.1 from /usr/lib/python3/dist-packages/pip (python 3.11)"});

  // For Flutter the whole array is compared, which fixes Flutter before Dart and all four members
  // of each entry.
  Json flutter = check("Flutter");
  Json expected = Json::array();
  expected.push_back(
      {{"name", "Flutter"},
       {"installed", true},
       {"version", "Flutter 3.24.3 • channel stable • https://github.com/flutter/flutter.git"},
       {"detail", "Flutter SDK detected at " + flutter_tool.string() + "."}});
  expected.push_back({{"name", "Dart"},
                      {"installed", true},
                      {"version",
                       "Dart SDK version: 3.5.3 (stable) (Wed Sep 11 16:22:47 2024 "
                       "+0000) on \"linux_x64\""},
                      {"detail", "Dart SDK detected at " + dart_tool.string() + "."}});
  EXPECT_EQ(flutter.dump(), expected.dump());

  // Java's version is the first stderr line; the runtime build line that follows is not part of
  // it.
  EXPECT_EQ(check("java")[0]["version"], "openjdk version \"17.0.13\" 2024-10-15");
  // Lowercase react and python reach the same entries as in the type table above; Node.js comes
  // before npm, and Python before pip.
  Json react = check("react");
  EXPECT_EQ(react[0]["version"], "v20.18.1");
  EXPECT_EQ(react[0]["detail"], "Node.js detected at " + node_tool.string() + ".");
  EXPECT_EQ(react[1]["version"], "9.2.0");
  EXPECT_EQ(react[1]["detail"], "npm detected at " + npm_tool.string() + ".");
  Json python = check("python");
  EXPECT_EQ(python[0]["version"], "Python 3.11.2");
  EXPECT_EQ(python[0]["detail"], "Python detected at " + python_tool.string() + ".");
  EXPECT_EQ(python[1]["version"],
            "pip 23.0.1 from /usr/lib/python3/dist-packages/pip (python 3.11)");
  EXPECT_EQ(python[1]["detail"], "pip detected at " + pip_tool.string() + ".");
}

// ANDROID_HOME naming an existing folder, here empty and with a space in its name, is enough for
// installed true. The version stays null and the detail quotes the folder.
TEST_F(CheckEnvironmentTest, AndroidSdkFolderHasNoVersion) {
  auto sdk = machine.root.mkdir("Android SDK");
  ScopedEnv home("ANDROID_HOME", sdk.string());
  Json android = check("android");
  // Index 1 because Java is the first entry for android.
  EXPECT_EQ(android[1].dump(), (Json{{"name", "Android SDK"},
                                     {"installed", true},
                                     {"version", nullptr},
                                     {"detail", "Android SDK detected at " + sdk.string() + "."}})
                                   .dump());
}

// FLUTTER_ROOT and JAVA_HOME take precedence over PATH. Dart is taken from bin/cache/dart-sdk/bin
// inside the Flutter SDK, not from the dart placed in bin, and Java is taken from JAVA_HOME/bin.
TEST_F(CheckEnvironmentTest, DartOfTheFlutterSdkAndJavaOfJavaHome) {
  const auto flutter = testing::write_tool(machine.root, "sdk/bin/flutter",
                                           {"echo 'Flutter 3.24.3'", "echo Flutter 3.24.3"});
  // An SDK's dart and a JDK's java are programs (.exe on Windows).
  const auto dart =
      testing::write_printing_tool(machine.root, "sdk/bin/cache/dart-sdk/bin/dart",
                                   "Dart SDK version: 3.5.3\n", 1, 0, testing::WindowsForm::Exe);
  // A dart on PATH that must lose to the SDK's own dart; its output would show up in the version
  // if it were chosen.
  machine.tool("dart", {"echo 'the dart on PATH'", "echo the dart on PATH"});
  const auto java = testing::write_printing_tool(
      machine.root, "jdk/bin/java", "openjdk version \"21\"\n", 2, 0, testing::WindowsForm::Exe);
  // FLUTTER_ROOT names the SDK folder, not its bin, and the launcher is then found at
  // sdk/bin/flutter.
  ScopedEnv root("FLUTTER_ROOT", (machine.root.path() / "sdk").string());
  ScopedEnv java_home("JAVA_HOME", (machine.root.path() / "jdk").string());
  Json flutter_entries = check("flutter");
  EXPECT_EQ(flutter_entries[0]["detail"], "Flutter SDK detected at " + flutter.string() + ".");
  EXPECT_EQ(flutter_entries[1]["detail"], "Dart SDK detected at " + dart.string() + ".");
  // The printed line without its trailing newline.
  EXPECT_EQ(flutter_entries[1]["version"], "Dart SDK version: 3.5.3");
  Json java_entry = check("java")[0];
  EXPECT_EQ(java_entry["detail"], "Java runtime detected at " + java.string() + ".");
  EXPECT_EQ(java_entry["version"], "openjdk version \"21\"");
}

// FVM pins a project to one SDK: `.fvmrc` names the release and `.fvm/flutter_sdk` links to
// it in FVM's cache. The check of that project is about that SDK, not the one on PATH.
TEST_F(CheckEnvironmentTest, AProjectsPinnedSdkIsTheOneChecked) {
  // The pin is a directory link, so the test is skipped where links cannot be made.
  HALBOR_SKIP_WITHOUT(symlink);
  // cmd.exe's echo passes its text through the code page, and `type` does not.
  machine.root.write("bin/flutter-version.txt", "Flutter 3.24.3 \xE2\x80\xA2 channel stable\n");
  // The machine's flutter on PATH reports 3.24.3 and the pinned one reports 3.13.9, so the version
  // shows which one was run.
  machine.tool("flutter", {"echo 'Flutter 3.24.3 \xE2\x80\xA2 channel stable'",
                           "type \"%~dp0flutter-version.txt\""});
  testing::TempDir project;
  testing::TempDir fvm_cache;
  project.write("pubspec.yaml", "name: pinned_app\nenvironment:\n  sdk: ^3.1.0\n");
  project.write(".fvmrc", "{\n  \"flutter\": \"3.13.9\"\n}");
  project.mkdir(".fvm");
  // The link lies inside the project and points to the cache folder outside it, as a version
  // manager sets it up.
  std::filesystem::create_directory_symlink(fvm_cache.path(), project.path() / ".fvm/flutter_sdk");
  fvm_cache.write("bin/flutter-version.txt", "Flutter 3.13.9 \xE2\x80\xA2 channel stable\n");
  const auto pinned = testing::write_tool(
      fvm_cache, "bin/flutter",
      {"echo 'Flutter 3.13.9 \xE2\x80\xA2 channel stable'", "type \"%~dp0flutter-version.txt\""});
  // The pinned SDK carries its own Dart, so the Dart entry follows the pin too and reports 3.1.5.
  testing::write_printing_tool(fvm_cache, "bin/cache/dart-sdk/bin/dart",
                               "Dart SDK version: 3.1.5 (stable)\n", 1, 0,
                               testing::WindowsForm::Exe);
  // The expected detail starts from the resolved project path and goes through .fvm/flutter_sdk.
  // The launcher is therefore reported by its path through the link, not by the cache folder the
  // link points to.
  const std::filesystem::path root = *core::resolve_project_path(project.str());
  const Json pinned_entries =
      check(Json{{"projectType", "Flutter"}, {"projectPath", project.str()}});
  EXPECT_EQ(pinned_entries[0]["version"], "Flutter 3.13.9 \xE2\x80\xA2 channel stable");
  EXPECT_EQ(pinned_entries[0]["detail"],
            "Flutter SDK detected at " +
                core::path_text(root / ".fvm" / "flutter_sdk" / "bin" / pinned.filename()) + ".");
  EXPECT_EQ(pinned_entries[1]["version"], "Dart SDK version: 3.1.5 (stable)");
  // Without the project (or with a folder that is gone) the machine's SDK is checked.
  EXPECT_EQ(check("Flutter")[0]["version"], "Flutter 3.24.3 \xE2\x80\xA2 channel stable");
  // A projectPath that does not exist is not an error: the call still succeeds and falls back to
  // PATH.
  EXPECT_EQ(check(Json{{"projectType", "Flutter"},
                       {"projectPath", machine.str() + "/gone"}})[0]["version"],
            "Flutter 3.24.3 \xE2\x80\xA2 channel stable");
}

// Adding tools one at a time shows their precedence: python before python3, python3 before py, and
// pip before pip3. py's script refuses any arguments other than -3 --version.
TEST_F(CheckEnvironmentTest, PythonAndPipLookupOrder) {
  const auto py = machine.tool(
      "py", {"[ \"$1 $2\" = '-3 --version' ] || { echo \"bad args: $*\"; exit 1; }\n"
             "echo Python 3.12.8\n",
             "if not \"%~1 %~2\"==\"-3 --version\" (\n  echo bad args: %*\n  exit /b 1\n)\n"
             "echo Python 3.12.8"});
  // With only py present it is chosen, and the version proves it was called as py -3 --version.
  Json only_py = check("python")[0];
  EXPECT_EQ(only_py["detail"], "Python detected at " + py.string() + ".");
  EXPECT_EQ(only_py["version"], "Python 3.12.8");

  const auto python3 = machine.tool("python3", {"echo Python 3.11.2", "echo Python 3.11.2"});
  EXPECT_EQ(check("python")[0]["detail"], "Python detected at " + python3.string() + ".");
  // python prints only to stderr, as Python 2 does, yet it still wins over python3, and its
  // version is read from stderr.
  const auto python = machine.tool("python", {"echo Python 2.7.18 >&2", ">&2 echo Python 2.7.18"});
  EXPECT_EQ(check("python")[0]["detail"], "Python detected at " + python.string() + ".");
  EXPECT_EQ(check("python")[0]["version"], "Python 2.7.18");

  const auto pip3 = machine.tool("pip3", {"echo pip 23.0.1", "echo pip 23.0.1"});
  EXPECT_EQ(check("python")[1]["detail"], "pip detected at " + pip3.string() + ".");
  // pip now wins over the pip3 added before it, and the version switches to 24.3.1.
  const auto pip = machine.tool("pip", {"echo pip 24.3.1", "echo pip 24.3.1"});
  EXPECT_EQ(check("python")[1]["detail"], "pip detected at " + pip.string() + ".");
  EXPECT_EQ(check("python")[1]["version"], "pip 24.3.1");
}

// A node that is found stays installed whatever happens when it runs. The version is null when it
// cannot start, exits without text or prints only whitespace; otherwise it is the first line with
// text on stdout or stderr, even when the exit code is a failure.
TEST_F(CheckEnvironmentTest, ToolsThatMisbehaveStayInstalled) {
  struct Case {
    const char* name;
    testing::ToolScript script;  // none for a program the system cannot start
    // Null where no version is expected.
    Json version;
  } cases[] = {
      {"cannot start", {}, nullptr},
      {"fails silently", {"exit 3", "exit /b 3"}, nullptr},
      {"prints only blank lines",
       {"printf '\\n   \\n\\t\\n'", "echo.\necho.   \necho.\t"},
       nullptr},
      {"fails with a message",
       {"echo 'node: bad option: --version' >&2\nexit 9",
        ">&2 echo node: bad option: --version\nexit /b 9"},
       "node: bad option: --version"},
      {"reads its input first",
       {"while read -r line; do :; done\necho v22.12.0", "more >nul\necho v22.12.0"},
       "v22.12.0"},
      // More than any pipe holds, so a reader that waits for the exit before draining stalls.
      {"prints megabytes",
       {"echo v20.0.0\n/usr/bin/yes 'filler line' | /usr/bin/head -c 8000000",
        "echo v20.0.0\necho filler line>\"%~dp0filler\"\n"
        "for /l %%i in (1,1,16) do (\n"
        "  copy /b \"%~dp0filler\"+\"%~dp0filler\" \"%~dp0filler2\" >nul\n"
        "  move /y \"%~dp0filler2\" \"%~dp0filler\" >nul\n"
        ")\ntype \"%~dp0filler\""},
       "v20.0.0"},
      {"not UTF-8", {"printf 'v1\\377\\n'", "echo v1\xFF"}, "v1\ufffd"},
  };
  // The reading case passes only if the tool's input reaches its end. The megabytes case writes
  // 8000000 bytes with sh, and with cmd doubles the 13-byte "filler line" plus CRLF 16 times,
  // giving 851968 bytes. The byte 0xFF in the last case becomes U+FFFD.
  for (const Case& c : cases) {
    // A fresh folder each time: Windows would find an earlier node.exe before node.bat.
    std::filesystem::remove_all(machine.bin());
    // An empty sh script marks the program that cannot start, written by write_broken_program.
    // Either way the returned path is what the detail must name.
    const auto node = c.script.sh.empty() ? testing::write_broken_program(machine.root, "bin/node")
                                          : machine.tool("node", c.script);
    // Index 0 is the Node.js entry; npm is not in bin and is not checked here.
    Json entry = check("React")[0];
    EXPECT_EQ(entry["installed"], true) << c.name;
    EXPECT_EQ(entry["version"], c.version) << c.name;
    EXPECT_EQ(entry["detail"], "Node.js detected at " + node.string() + ".") << c.name;
  }
}

// A projectType of another JSON type is refused at argument decoding with an error, while a null
// projectType answers an empty list.
TEST_F(CheckEnvironmentTest, ProjectTypeMustBeAString) {
  EXPECT_EQ(dispatcher.err("check_environment", Json{{"projectType", 5}}),
            "invalid args `projectType` for command `check_environment`: invalid type: integer "
            "`5`, expected a string");
}

}  // namespace
}  // namespace halbor::insight
