#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/project_path.h"
#include "insight/insight_machine.h"
#include "support/fake_tools.h"
#include "support/temp_project.h"

namespace halbor::insight {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::ScopedEnv;

class CheckEnvironmentTest : public ::testing::Test {
 protected:
  InsightMachine machine;
  Dispatcher dispatcher;

  Json check(const Json& payload) { return dispatcher.ok("check_environment", payload); }
  Json check(const char* project_type) { return check(Json{{"projectType", project_type}}); }

  std::string bin(const char* name) const { return (machine.bin() / name).string(); }
};

std::vector<std::string> names_of(const Json& statuses) {
  std::vector<std::string> names;
  for (const Json& status : statuses) names.push_back(status["name"]);
  return names;
}

TEST_F(CheckEnvironmentTest, EntriesByProjectType) {
  // One marker file proves that nothing is started for types without entries.
  const std::string ran = machine.str() + "/ran";
  machine.tool("flutter", "#!/bin/sh\necho x > " + ran + "\n");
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
    EXPECT_EQ(names_of(check(c.payload)), c.names) << c.payload.dump();
    if (c.names.empty()) {
      EXPECT_FALSE(machine.root.read("ran")) << c.payload.dump() << " started a tool";
    }
  }
}

TEST_F(CheckEnvironmentTest, NothingInstalled) {
  Json expected = Json::parse(R"([
    {"name": "Flutter", "installed": false, "version": null,
     "detail": "Flutter SDK not found. Add Flutter to PATH or set FLUTTER_ROOT."},
    {"name": "Dart", "installed": false, "version": null, "detail": "Dart SDK not found."}])");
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

TEST_F(CheckEnvironmentTest, InstalledToolsReportTheirFirstLine) {
  machine.tool("flutter",
               "#!/bin/sh\n[ \"$1\" = --version ] || exit 9\n"
               "printf '\\n  \\r\\nFlutter 3.24.3 \\342\\200\\242 channel stable \\342\\200\\242 "
               "https://github.com/flutter/flutter.git\\r\\n"
               "Tools \\342\\200\\242 Dart 3.5.3 \\342\\200\\242 DevTools 2.37.3\\r\\n'\n");
  machine.tool("dart",
               "#!/bin/sh\n[ \"$1\" = --version ] || exit 9\n"
               "echo 'Dart SDK version: 3.5.3 (stable) (Wed Sep 11 16:22:47 2024 +0000) on "
               "\"linux_x64\"'\n");
  // java -version writes to stderr only.
  machine.tool("java",
               "#!/bin/sh\n[ \"$1\" = -version ] || exit 9\n"
               "echo 'openjdk version \"17.0.13\" 2024-10-15' >&2\n"
               "echo 'OpenJDK Runtime Environment (build 17.0.13+11-Debian-2)' >&2\n");
  machine.tool("node", "#!/bin/sh\n[ \"$1\" = --version ] || exit 9\necho v20.18.1\n");
  machine.tool("npm", "#!/bin/sh\n[ \"$1\" = --version ] || exit 9\necho 9.2.0\n");
  machine.tool("python3", "#!/bin/sh\n[ \"$1\" = --version ] || exit 9\necho Python 3.11.2\n");
  machine.tool("pip3",
               "#!/bin/sh\n[ \"$1\" = --version ] || exit 9\n"
               "echo 'pip 23.0.1 from /usr/lib/python3/dist-packages/pip (python 3.11)'\n");

  Json flutter = check("Flutter");
  Json expected = Json::array();
  expected.push_back(
      {{"name", "Flutter"},
       {"installed", true},
       {"version", "Flutter 3.24.3 • channel stable • https://github.com/flutter/flutter.git"},
       {"detail", "Flutter SDK detected at " + bin("flutter") + "."}});
  expected.push_back({{"name", "Dart"},
                      {"installed", true},
                      {"version",
                       "Dart SDK version: 3.5.3 (stable) (Wed Sep 11 16:22:47 2024 "
                       "+0000) on \"linux_x64\""},
                      {"detail", "Dart SDK detected at " + bin("dart") + "."}});
  EXPECT_EQ(flutter.dump(), expected.dump());

  EXPECT_EQ(check("java")[0]["version"], "openjdk version \"17.0.13\" 2024-10-15");
  Json react = check("react");
  EXPECT_EQ(react[0]["version"], "v20.18.1");
  EXPECT_EQ(react[0]["detail"], "Node.js detected at " + bin("node") + ".");
  EXPECT_EQ(react[1]["version"], "9.2.0");
  EXPECT_EQ(react[1]["detail"], "npm detected at " + bin("npm") + ".");
  Json python = check("python");
  EXPECT_EQ(python[0]["version"], "Python 3.11.2");
  EXPECT_EQ(python[0]["detail"], "Python detected at " + bin("python3") + ".");
  EXPECT_EQ(python[1]["version"],
            "pip 23.0.1 from /usr/lib/python3/dist-packages/pip (python 3.11)");
  EXPECT_EQ(python[1]["detail"], "pip detected at " + bin("pip3") + ".");
}

TEST_F(CheckEnvironmentTest, AndroidSdkFolderHasNoVersion) {
  auto sdk = machine.root.mkdir("Android SDK");
  ScopedEnv home("ANDROID_HOME", sdk.string());
  Json android = check("android");
  EXPECT_EQ(android[1].dump(), (Json{{"name", "Android SDK"},
                                     {"installed", true},
                                     {"version", nullptr},
                                     {"detail", "Android SDK detected at " + sdk.string() + "."}})
                                   .dump());
}

TEST_F(CheckEnvironmentTest, DartOfTheFlutterSdkAndJavaOfJavaHome) {
  machine.root.write_executable("sdk/bin/flutter", "#!/bin/sh\necho 'Flutter 3.24.3'\n");
  auto dart = machine.root.write_executable("sdk/bin/cache/dart-sdk/bin/dart",
                                            "#!/bin/sh\necho 'Dart SDK version: 3.5.3'\n");
  machine.tool("dart", "#!/bin/sh\necho 'the dart on PATH'\n");
  auto java = machine.root.write_executable("jdk/bin/java",
                                            "#!/bin/sh\necho 'openjdk version \"21\"' >&2\n");
  ScopedEnv root("FLUTTER_ROOT", machine.str() + "/sdk");
  ScopedEnv java_home("JAVA_HOME", machine.str() + "/jdk");
  Json flutter = check("flutter");
  EXPECT_EQ(flutter[0]["detail"], "Flutter SDK detected at " + machine.str() + "/sdk/bin/flutter.");
  EXPECT_EQ(flutter[1]["detail"], "Dart SDK detected at " + dart.string() + ".");
  EXPECT_EQ(flutter[1]["version"], "Dart SDK version: 3.5.3");
  Json java_entry = check("java")[0];
  EXPECT_EQ(java_entry["detail"], "Java runtime detected at " + java.string() + ".");
  EXPECT_EQ(java_entry["version"], "openjdk version \"21\"");
}

// FVM pins a project to one SDK: `.fvmrc` names the release and `.fvm/flutter_sdk` links to
// it in FVM's cache. The check of that project is about that SDK, not the one on PATH.
TEST_F(CheckEnvironmentTest, AProjectsPinnedSdkIsTheOneChecked) {
  machine.tool("flutter", "#!/bin/sh\necho 'Flutter 3.24.3 \xE2\x80\xA2 channel stable'\n");
  testing::TempDir project;
  testing::TempDir fvm_cache;
  project.write("pubspec.yaml", "name: pinned_app\nenvironment:\n  sdk: ^3.1.0\n");
  project.write(".fvmrc", "{\n  \"flutter\": \"3.13.9\"\n}");
  project.mkdir(".fvm");
  std::filesystem::create_directory_symlink(fvm_cache.path(), project.path() / ".fvm/flutter_sdk");
  fvm_cache.write_executable("bin/flutter",
                             "#!/bin/sh\necho 'Flutter 3.13.9 \xE2\x80\xA2 channel stable'\n");
  fvm_cache.write_executable("bin/cache/dart-sdk/bin/dart",
                             "#!/bin/sh\necho 'Dart SDK version: 3.1.5 (stable)'\n");
  const std::string root = core::path_text(*core::resolve_project_path(project.str()));
  const Json pinned = check(Json{{"projectType", "Flutter"}, {"projectPath", project.str()}});
  EXPECT_EQ(pinned[0]["version"], "Flutter 3.13.9 \xE2\x80\xA2 channel stable");
  EXPECT_EQ(pinned[0]["detail"],
            "Flutter SDK detected at " + root + "/.fvm/flutter_sdk/bin/flutter.");
  EXPECT_EQ(pinned[1]["version"], "Dart SDK version: 3.1.5 (stable)");
  // Without the project (or with a folder that is gone) the machine's SDK is checked.
  EXPECT_EQ(check("Flutter")[0]["version"], "Flutter 3.24.3 \xE2\x80\xA2 channel stable");
  EXPECT_EQ(check(Json{{"projectType", "Flutter"},
                       {"projectPath", machine.str() + "/gone"}})[0]["version"],
            "Flutter 3.24.3 \xE2\x80\xA2 channel stable");
}

TEST_F(CheckEnvironmentTest, PythonAndPipLookupOrder) {
  machine.tool("py",
               "#!/bin/sh\n[ \"$1 $2\" = '-3 --version' ] || { echo \"bad args: $*\"; exit 1; }\n"
               "echo Python 3.12.8\n");
  Json only_py = check("python")[0];
  EXPECT_EQ(only_py["detail"], "Python detected at " + bin("py") + ".");
  EXPECT_EQ(only_py["version"], "Python 3.12.8");

  machine.tool("python3", "#!/bin/sh\necho Python 3.11.2\n");
  EXPECT_EQ(check("python")[0]["detail"], "Python detected at " + bin("python3") + ".");
  machine.tool("python", "#!/bin/sh\necho Python 2.7.18 >&2\n");
  EXPECT_EQ(check("python")[0]["detail"], "Python detected at " + bin("python") + ".");
  EXPECT_EQ(check("python")[0]["version"], "Python 2.7.18");

  machine.tool("pip3", "#!/bin/sh\necho pip 23.0.1\n");
  EXPECT_EQ(check("python")[1]["detail"], "pip detected at " + bin("pip3") + ".");
  machine.tool("pip", "#!/bin/sh\necho pip 24.3.1\n");
  EXPECT_EQ(check("python")[1]["detail"], "pip detected at " + bin("pip") + ".");
  EXPECT_EQ(check("python")[1]["version"], "pip 24.3.1");
}

TEST_F(CheckEnvironmentTest, ToolsThatMisbehaveStayInstalled) {
  struct Case {
    const char* name;
    std::string script;
    Json version;
  } cases[] = {
      {"cannot start", "#!/nonexistent/interpreter\n", nullptr},
      {"fails silently", "#!/bin/sh\nexit 3\n", nullptr},
      {"prints only blank lines", "#!/bin/sh\nprintf '\\n   \\n\\t\\n'\n", nullptr},
      {"fails with a message", "#!/bin/sh\necho 'node: bad option: --version' >&2\nexit 9\n",
       "node: bad option: --version"},
      {"reads its input first", "#!/bin/sh\nwhile read -r line; do :; done\necho v22.12.0\n",
       "v22.12.0"},
      {"prints megabytes",
       "#!/bin/sh\necho v20.0.0\n/usr/bin/yes 'filler line' | /usr/bin/head -c 8000000\n",
       "v20.0.0"},
      {"not UTF-8", "#!/bin/sh\nprintf 'v1\\377\\n'\n", "v1\ufffd"},
  };
  for (const Case& c : cases) {
    machine.tool("node", c.script);
    Json node = check("React")[0];
    EXPECT_EQ(node["installed"], true) << c.name;
    EXPECT_EQ(node["version"], c.version) << c.name;
    EXPECT_EQ(node["detail"], "Node.js detected at " + bin("node") + ".") << c.name;
  }
}

TEST_F(CheckEnvironmentTest, ProjectTypeMustBeAString) {
  EXPECT_EQ(dispatcher.err("check_environment", Json{{"projectType", 5}}),
            "invalid args `projectType` for command `check_environment`: invalid type: integer "
            "`5`, expected a string");
}

}  // namespace
}  // namespace halbor::insight
