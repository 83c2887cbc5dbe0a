/*
 * Runs the detect_project command on temporary project folders and checks the record it answers.
 * The record holds the project kind and name, the git state, the Flutter manifest values and SDK,
 * the Android block, the marker files found, and the messages. The fixture pairs an InsightMachine
 * with a PATH holding the fake Flutter tool plus the system folders for git and shell tools, so a
 * Flutter project finds an SDK unless a test narrows PATH or adds a pinned SDK. Each test writes
 * files, calls detect, and compares members, or the whole dumped record where member order
 * matters. The first message is the git line, whose text depends on whether this machine has git.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/json.h"
#include "insight/insight_machine.h"
#include "platform/process.h"
#include "support/fake_tools.h"
#include "support/system_forms.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"

namespace halbor::insight {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::ScopedEnv;
using testing::TempDir;

// Holds every manifest value the record reads and a flutter key under dependencies, the key that
// decides Flutter detection.
constexpr const char* kFlutterPubspec =
    "name: demo_app\n"
    "description: A demo.\n"
    "version: 1.2.3+4\n"
    "environment:\n"
    "  sdk: \">=3.0.0 <4.0.0\"\n"
    "  flutter: \">=3.10.0\"\n"
    "dependencies:\n"
    "  flutter:\n"
    "    sdk: flutter\n";

// The last message whenever no kind is detected.
constexpr const char* kUnknownMessage =
    "No supported project manifest was detected. Supported types include Flutter, Android, "
    "React, Python, and Java.";
constexpr const char* kNotInRepository = "This project is not inside a Git repository.";
constexpr const char* kGitUnavailable = "Git is not available.";

// The first message for a folder outside any repository: a machine without git (a Windows
// prefix may have none) says that instead.
const char* outside_repository() {
  // Read once and kept in a function-local static for the whole run.
  static const bool has_git = !testing::git_gap();
  return has_git ? kNotInRepository : kGitUnavailable;
}

// A path below the project as the answers give it: the canonical form, joined by the system.
std::string canonical_text(const std::filesystem::path& path) {
  return testing::verbatim(path).string();
}

// Reads in binary mode so line endings arrive unchanged; a fixture that cannot be opened gives
// nullopt, which the caller asserts on.
std::optional<std::string> read_fixture(const std::string& relative) {
  std::ifstream in(testing::fixtures_dir() / relative, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ASSERT_TRUE inside a void helper returns only from the helper, so the calling test continues
// after a failed git command.
void git(const TempDir& dir, std::vector<std::string> args) {
  platform::SpawnOptions options;
  options.program = "git";
  options.args = std::move(args);
  options.cwd = dir.path();
  auto output = platform::run_captured(std::move(options));
  ASSERT_TRUE(output && output->status.success()) << "git failed";
}

// Projects inspected on a machine whose only Flutter is the fake tool on PATH.
class DetectProjectTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so path replaces the bin-only PATH that the machine
  // has just set.
  InsightMachine machine;
  ScopedEnv path{"PATH", fake_flutter_path()};
  TempDir project;
  Dispatcher dispatcher;

  // Always inspects the fixture's project folder, passed as its plain text path.
  Json detect() { return dispatcher.ok("detect_project", Json{{"path", project.str()}}); }
};

// A Flutter project with lib, test, web and linux folders. Only the paths, git availability and
// the git message are filled in after parsing, since they depend on this machine.
TEST_F(DetectProjectTest, FlutterProjectWithSdkAnswersTheWholeRecordInOrder) {
  project.write("pubspec.yaml", kFlutterPubspec);
  project.mkdir("lib");
  project.mkdir("test");
  project.mkdir("web");
  project.mkdir("linux");
  Json answer = detect();

  const std::string pubspec = canonical_text(project.path() / "pubspec.yaml");
  // The launcher is reported as it was found on PATH, not in canonical form.
  const std::string launcher = (testing::fake_tools_dir() / "flutter").string();
  // The fake's version line is split: sdk_version keeps "Flutter" and the release, and sdk_channel
  // holds the channel on its own.
  Json expected = Json::parse(R"({
    "project_path": "", "project_type": "Flutter", "project_name": "demo_app",
    "is_git_repository": false, "has_flutter_manifest": true, "has_android_module": false,
    "has_dart_files": true,
    "git": {"detected": false, "available": true, "root": null},
    "flutter": {"detected": true, "confidence": 95, "pubspec_path": "",
                "package_name": "demo_app", "version": "1.2.3+4", "description": "A demo.",
                "dart_sdk_requirement": ">=3.0.0 <4.0.0", "flutter_sdk_requirement": ">=3.10.0",
                "sdk_path": "", "sdk_version": "Flutter 3.24.3", "sdk_channel": "stable"},
    "android": {"detected": false, "android_directory": null, "application_id": null,
                "compile_sdk": null, "min_sdk": null, "target_sdk": null,
                "gradle_detected": false, "gradle_version": null, "agp_version": null,
                "java_compatibility": null},
    "files": {"pubspec": true, "android": false, "lib": true, "test": true, "ios": false,
              "web": true, "windows": false, "linux": true, "macos": false},
    "framework": "flutter", "status": "detected",
    "messages": []
  })");
  expected["project_path"] = canonical_text(project.path());
  expected["git"]["available"] = !testing::git_gap();
  expected["messages"].push_back(outside_repository());
  expected["flutter"]["pubspec_path"] = pubspec;
  expected["flutter"]["sdk_path"] = launcher;
  // Whole-text comparison checks member order as well as values.
  EXPECT_EQ(answer.dump(2), expected.dump(2));
}

// Confidence is 95 with a lib folder and 70 without, and has_dart_files and files.lib follow lib
// as well. Whether an SDK is found does not change confidence.
TEST_F(DetectProjectTest, ConfidenceAndSdkMessages) {
  project.write("pubspec.yaml", kFlutterPubspec);
  // No lib folder: 70.
  Json without_lib = detect();
  EXPECT_EQ(without_lib["flutter"]["confidence"], 70);
  EXPECT_EQ(without_lib["has_dart_files"], false);
  EXPECT_EQ(without_lib["files"]["lib"], false);
  EXPECT_EQ(without_lib["flutter"]["sdk_version"], "Flutter 3.24.3");

  // No SDK anywhere: still 95 with lib, every sdk_ member null, the no-SDK message.
  project.mkdir("lib");
  // System folders only: git is still found, but flutter is not.
  ScopedEnv no_flutter("PATH", testing::path_with_system_folders({}));
  Json no_sdk = detect();
  EXPECT_EQ(no_sdk["flutter"]["confidence"], 95);
  EXPECT_EQ(no_sdk["flutter"]["sdk_path"], nullptr);
  EXPECT_EQ(no_sdk["flutter"]["sdk_version"], nullptr);
  EXPECT_EQ(no_sdk["flutter"]["sdk_channel"], nullptr);
  // The no-SDK message comes after the git line.
  EXPECT_EQ(no_sdk["messages"],
            Json::array({outside_repository(),
                         "Flutter project detected, but no Flutter SDK was found on the current "
                         "environment."}));
}

// A launcher at .fvm/flutter_sdk/bin/flutter in the project is used before the flutter on PATH. It
// is reported by its path inside the project, through the link.
TEST_F(DetectProjectTest, PinnedSdkInTheProjectComesFirst) {
  project.write("pubspec.yaml", kFlutterPubspec);
  project.mkdir("lib");
  HALBOR_SKIP_WITHOUT(symlink);
  // An fvm pin that prints an older release, and a launcher that gives nothing.
  // A version manager links the pin to an SDK in its cache, outside the project.
  TempDir sdk_cache;
  // The files below are written through the link, so they land in the cache folder.
  project.mkdir(".fvm");
  std::filesystem::create_directory_symlink(sdk_cache.path(), project.path() / ".fvm/flutter_sdk");
  // cmd.exe's echo passes its text through the code page, and `type` does not.
  project.write(".fvm/flutter_sdk/bin/version.txt",
                "Flutter 3.13.9 • channel beta • https://github.com/flutter/flutter.git\n"
                "Tools • Dart 3.1.5 • DevTools 2.25.0\n");
  auto pinned = testing::write_tool(
      project, ".fvm/flutter_sdk/bin/flutter",
      {"[ \"$1\" = --version ] || exit 9\n"
       "echo 'Flutter 3.13.9 • channel beta • https://github.com/flutter/flutter.git'\n"
       "echo 'Tools • Dart 3.1.5 • DevTools 2.25.0'\n",
       "if not \"%~1\"==\"--version\" exit /b 9\ntype \"%~dp0version.txt\""});
  Json answer = detect();
  // From "Flutter 3.13.9 • channel beta • ..." the version keeps "Flutter 3.13.9" and the channel
  // is "beta".
  EXPECT_EQ(answer["flutter"]["sdk_path"], pinned.string());
  EXPECT_EQ(answer["flutter"]["sdk_version"], "Flutter 3.13.9");
  EXPECT_EQ(answer["flutter"]["sdk_channel"], "beta");

  // A launcher that prints nothing and fails: no version, confidence unchanged, no message.
  testing::write_tool(project, ".fvm/flutter_sdk/bin/flutter", {"exit 1", "exit /b 1"});
  Json silent = detect();
  EXPECT_EQ(silent["flutter"]["sdk_path"], pinned.string());
  EXPECT_EQ(silent["flutter"]["sdk_version"], nullptr);
  EXPECT_EQ(silent["flutter"]["sdk_channel"], nullptr);
  EXPECT_EQ(silent["flutter"]["confidence"], 95);
  // A pinned SDK that fails does not add the no-SDK message.
  EXPECT_EQ(silent["messages"], Json::array({outside_repository()}));
}

// Each case sets the variant and line-ending variables passed to the fake Flutter tool and checks
// how the record splits what it prints. A release can be missing, in which case the version is
// just "Flutter", and the channel can be missing. Empty output gives null for both, and a
// failure's error line becomes the version.
TEST_F(DetectProjectTest, SdkVersionShapes) {
  project.write("pubspec.yaml", kFlutterPubspec);
  struct Case {
    const char* variant;
    const char* crlf;
    Json version;
    Json channel;
  } cases[] = {
      {"3.24.3", "1", "Flutter 3.24.3", "stable"},
      {"1.12", "", "Flutter 1.12.13+hotfix.9", "stable"},
      {"1.25-master", "", "Flutter 1.25.0-5.0.pre.114", "master"},
      {"0.10.0-unknown", "", "Flutter 0.10.0", nullptr},
      {"2016", "", "Flutter", "master"},
      {"welcome", "", "Flutter 3.24.3", "stable"},
      {"empty", "", nullptr, nullptr},
      // The tool's own error line, as the first line of what it printed.
      {"fail", "", "Error: Unable to find git in your PATH.", nullptr},
  };
  for (const Case& c : cases) {
    // Set inside the loop, so each case sees only its own values.
    ScopedEnv variant("HALBOR_FAKE_FLUTTER_VERSION", c.variant);
    ScopedEnv crlf("HALBOR_FAKE_FLUTTER_CRLF", c.crlf);
    Json flutter = detect()["flutter"];
    EXPECT_EQ(flutter["sdk_version"], c.version) << c.variant;
    EXPECT_EQ(flutter["sdk_channel"], c.channel) << c.variant;
  }
}

// Values count only when YAML reads them as strings. Plain scalars that parse as numbers, booleans
// or null give null, for example version 1.0 or flutter 3, and so do sequences and mappings.
// Quoted values and values tagged with !!str or a custom tag count as strings. A top-level
// sequence gives null for all five.
TEST_F(DetectProjectTest, ManifestValuesCountOnlyAsStrings) {
  struct Case {
    const char* name;
    const char* pubspec;
    Json package_name, version, description, dart_sdk, flutter_sdk;
  } cases[] = {
      {"numbers, booleans and null are absent",
       "name: 42\nversion: 1.0\ndescription: true\nenvironment:\n  sdk: null\n  flutter: 3\n"
       "dependencies:\n  flutter:\n",
       nullptr, nullptr, nullptr, nullptr, nullptr},
      {"sequences and mappings are absent",
       "name: [a]\nversion: {major: 1}\ndescription: ~\nenvironment: [sdk]\n", nullptr, nullptr,
       nullptr, nullptr, nullptr},
      {"quoted and tagged values are strings",
       "name: '42'\nversion: !!str 1.0\ndescription: !note Tagged text\n"
       "environment: !env\n  sdk: \"^3.5.0\"\n  flutter: !pin 3.24.3\n",
       "42", "1.0", "Tagged text", "^3.5.0", "3.24.3"},
      {"a document that is not a mapping", "- name\n- version\n", nullptr, nullptr, nullptr,
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    project.write("pubspec.yaml", c.pubspec);
    Json flutter = detect()["flutter"];
    EXPECT_EQ(flutter["package_name"], c.package_name) << c.name;
    EXPECT_EQ(flutter["version"], c.version) << c.name;
    EXPECT_EQ(flutter["description"], c.description) << c.name;
    EXPECT_EQ(flutter["dart_sdk_requirement"], c.dart_sdk) << c.name;
    EXPECT_EQ(flutter["flutter_sdk_requirement"], c.flutter_sdk) << c.name;
  }
}

// Detection needs a flutter key directly in the dependencies mapping, with any value including
// null. A list, dev_dependencies or an empty file does not count, and the framework then falls to
// unknown.
TEST_F(DetectProjectTest, FlutterDependencyDecidesDetection) {
  struct Case {
    const char* pubspec;
    bool detected;
  } cases[] = {
      {"dependencies:\n  flutter:\n", true},  // a null value still names the key
      {"dependencies:\n  flutter: any\n", true},
      {"dependencies: !deps\n  flutter:\n    sdk: flutter\n", true},
      {"dependencies:\n  http: ^1.0.0\n", false},
      {"dependencies: [flutter]\n", false},
      {"dev_dependencies:\n  flutter:\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    project.write("pubspec.yaml", c.pubspec);
    Json answer = detect();
    EXPECT_EQ(answer["flutter"]["detected"], c.detected) << c.pubspec;
    EXPECT_EQ(answer["framework"], c.detected ? "flutter" : "unknown") << c.pubspec;
  }
}

// A pubspec without flutter does not make the project Flutter. The android folder decides the
// kind, the manifest still supplies the name, and a message reports that dependencies.flutter is
// missing.
TEST_F(DetectProjectTest, ManifestWithoutFlutterInAnAndroidProject) {
  project.write("pubspec.yaml", "name: plain_dart\ndependencies:\n  path: ^1.8.0\n");
  project.mkdir("android");
  project.mkdir("lib");
  Json answer = detect();
  EXPECT_EQ(answer["framework"], "android");
  EXPECT_EQ(answer["project_type"], "Native Android");
  EXPECT_EQ(answer["status"], "detected");
  EXPECT_EQ(answer["project_name"], "plain_dart");
  EXPECT_EQ(answer["flutter"]["detected"], false);
  // 70 and not 95 although lib exists, since the higher value also needs flutter among the
  // dependencies.
  EXPECT_EQ(answer["flutter"]["confidence"], 70);
  // No tool is run for a manifest without Flutter.
  EXPECT_EQ(answer["flutter"]["sdk_path"], nullptr);
  EXPECT_EQ(answer["messages"],
            Json::array({outside_repository(),
                         "pubspec.yaml was found, but dependencies.flutter was not detected."}));
}

// A manifest that cannot be parsed or read still counts as a manifest and reports its path.
// Detection is false and confidence and values are null. Its message sits between the git line and
// the unknown-kind line. Two documents, a repeated key and 100000 nested brackets give the parse
// message; bytes that are not UTF-8 give the read message.
TEST_F(DetectProjectTest, BrokenManifestsAreMessagesNotErrors) {
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"invalid YAML", "name: [unclosed\n", "Unable to parse pubspec.yaml safely."},
      {"two documents", "name: a\n---\nname: b\n", "Unable to parse pubspec.yaml safely."},
      {"repeated key", "name: a\nname: b\n", "Unable to parse pubspec.yaml safely."},
      {"deep nesting", "a: " + std::string(100000, '[') + std::string(100000, ']'),
       "Unable to parse pubspec.yaml safely."},
      {"not UTF-8", "name: caf\xe9\n", "Unable to read pubspec.yaml."},
  };
  for (const Case& c : cases) {
    project.write("pubspec.yaml", c.content);
    Json answer = detect();
    EXPECT_EQ(answer["flutter"]["pubspec_path"], canonical_text(project.path() / "pubspec.yaml"))
        << c.name;
    EXPECT_EQ(answer["flutter"]["detected"], false) << c.name;
    EXPECT_EQ(answer["flutter"]["confidence"], nullptr) << c.name;
    EXPECT_EQ(answer["flutter"]["package_name"], nullptr) << c.name;
    EXPECT_EQ(answer["has_flutter_manifest"], true) << c.name;
    EXPECT_EQ(answer["messages"], Json::array({outside_repository(), c.message, kUnknownMessage}))
        << c.name;
  }
}

// Level a holds 9 scalars, and each of levels b to i holds 9 aliases of the level before. Fully
// expanded, level i alone would be 9^9 = 387420489 scalars. The manifest is refused with the parse
// message even though it names flutter.
TEST_F(DetectProjectTest, AliasBombInTheManifestIsRefused) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x]\n";
  // level - 1 is the anchor defined on the line before, so b refers to a, c to b, and so on.
  for (char level = 'b'; level <= 'i'; ++level) {
    const std::string previous = std::string("*") + static_cast<char>(level - 1);
    bomb += std::string(1, level) + ": &" + level + " [" + previous;
    for (int i = 0; i < 8; ++i) bomb += ", " + previous;
    bomb += "]\n";
  }
  project.write("pubspec.yaml", bomb + "dependencies:\n  flutter:\n");
  Json answer = detect();
  // Index 1 follows the git line at index 0.
  EXPECT_EQ(answer["messages"][1], "Unable to parse pubspec.yaml safely.");
  EXPECT_EQ(answer["flutter"]["confidence"], nullptr);
}

// A folder named pubspec.yaml is not a manifest. A link named package.json that points to an
// endless device must not stall detection; the test only finishes if reading it stops.
TEST_F(DetectProjectTest, SpecialFilesNamedLikeManifestsAreNotRead) {
  HALBOR_SKIP_WITHOUT(symlink);
  // A folder named pubspec.yaml is no manifest; a link to an endless device is unreadable.
  project.mkdir("pubspec.yaml");
  std::filesystem::create_symlink("/dev/zero", project.path() / "package.json");
  Json answer = detect();
  EXPECT_EQ(answer["has_flutter_manifest"], false);
  EXPECT_EQ(answer["flutter"]["pubspec_path"], nullptr);
  EXPECT_EQ(answer["framework"], "unknown");

  // Once pubspec.yaml itself is that link, it counts as a manifest but yields the read message.
  std::filesystem::remove(project.path() / "pubspec.yaml");
  std::filesystem::create_symlink("/dev/zero", project.path() / "pubspec.yaml");
  Json device = detect();
  EXPECT_EQ(device["has_flutter_manifest"], true);
  EXPECT_EQ(device["messages"][1], "Unable to read pubspec.yaml.");
}

TEST_F(DetectProjectTest, HugeManifestIsReadWhole) {
  std::string pubspec = kFlutterPubspec;
  pubspec += "flutter:\n  assets:\n";
  while (pubspec.size() < 2 * 1024 * 1024) pubspec += "    - assets/images/picture.png\n";
  // The loop grows the manifest past 2 MiB (2097152 bytes) of asset lines, and the values before
  // them must still be read, so no size cap below that size cuts the file.
  project.write("pubspec.yaml", pubspec);
  Json answer = detect();
  EXPECT_EQ(answer["flutter"]["detected"], true);
  EXPECT_EQ(answer["flutter"]["package_name"], "demo_app");
}

// Manifests kept under the fixtures folder. The last one has no flutter requirement, which gives
// null.
TEST_F(DetectProjectTest, RealManifests) {
  struct Case {
    const char* fixture;
    const char* name;
    const char* version;
    Json dart_sdk;
    Json flutter_sdk;
  } cases[] = {
      {"gallery", "gallery", "2.10.2+021002", "^3.1.0", "^3.13.0"},
      {"lichess-mobile", "lichess_mobile", "0.27.2+002702", "^3.12.2", "3.47.0"},
      {"localsend", "localsend_app", "1.17.0+58", "^3.11.0", "^3.41.0"},
      {"best-flutter-ui-templates-2019", "best_flutter_ui_templates", "1.0.0+1", ">=2.1.0 <3.0.0",
       nullptr},
  };
  for (const Case& c : cases) {
    // A missing fixture fails the case before anything is written.
    auto text = read_fixture("insight/pubspec/" + std::string(c.fixture) + ".yaml");
    ASSERT_TRUE(text) << c.fixture;
    project.write("pubspec.yaml", *text);
    Json flutter = detect()["flutter"];
    EXPECT_EQ(flutter["detected"], true) << c.fixture;
    EXPECT_EQ(flutter["package_name"], c.name) << c.fixture;
    EXPECT_EQ(flutter["version"], c.version) << c.fixture;
    EXPECT_EQ(flutter["dart_sdk_requirement"], c.dart_sdk) << c.fixture;
    EXPECT_EQ(flutter["flutter_sdk_requirement"], c.flutter_sdk) << c.fixture;
  }
}

// A package.json nested 100000 arrays deep is taken as no kind rather than an error.
TEST_F(DetectProjectTest, HugeAndDeepPackageJsonIsAbsorbed) {
  const std::size_t depth = 100000;
  project.write("package.json", std::string(depth, '[') + std::string(depth, ']'));
  EXPECT_EQ(detect()["framework"], "unknown");

  // A description of 4 << 20 = 4194304 bytes must not stop the reader from reaching
  // devDependencies and finding react.
  std::string big = R"({"name": "big", "description": ")" + std::string(4 << 20, 'x') +
                    R"(", "devDependencies": {"react": "^19.0.0"}})";
  project.write("package.json", big);
  Json answer = detect();
  EXPECT_EQ(answer["framework"], "react");
  EXPECT_EQ(answer["project_name"], "big");
}

// Where byte names are allowed, a folder name that is not UTF-8 comes back with U+FFFD in its
// place. The project name falls back to "Project", not the folder name.
TEST_F(DetectProjectTest, FolderNameThatIsNotUtf8) {
  HALBOR_SKIP_WITHOUT(byte_name);
  project.mkdir("caf\xe9");
  Json answer = dispatcher.ok("detect_project", Json{{"path", project.str() + "/caf\xe9"}});
  EXPECT_EQ(answer["project_path"], project.str() + "/caf\ufffd");
  EXPECT_EQ(answer["project_name"], "Project");
}

// react counts under dependencies, devDependencies or peerDependencies with any value, but not as
// a list element, and not in text that fails JSON parsing or UTF-8 decoding. Python is marked by a
// top-level entry ending in .py in any letter case, even a folder, by Pipfile or by
// requirements.txt. Java is marked by a pom.xml file, build.gradle.kts or src/main/java.
TEST_F(DetectProjectTest, KindMarkers) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // path, content
    std::vector<const char*> folders;
    const char* framework;
    const char* project_type;
  } cases[] = {
      {"react under dependencies",
       {{"package.json", R"({"dependencies": {"react": "^19.0.0"}})"}},
       {},
       "react",
       "React"},
      {"react only under peerDependencies",
       {{"package.json",
         R"({"dependencies": {"lodash": "*"}, "peerDependencies": {"react": null}})"}},
       {},
       "react",
       "React"},
      {"react as a list is no dependency",
       {{"package.json", R"({"dependencies": ["react"]})"}},
       {},
       "unknown",
       "Unknown"},
      {"package.json that is not JSON",
       {{"package.json", "{\"dependencies\": {\"react\""}},
       {},
       "unknown",
       "Unknown"},
      {"package.json that is not UTF-8",
       {{"package.json", "{\"name\": \"caf\xe9\", \"dependencies\": {\"react\": \"1\"}}"}},
       {},
       "unknown",
       "Unknown"},
      {"a top-level main.py",
       {{"package.json", R"({"name": "x"})"}, {"main.py", ""}},
       {},
       "python",
       "Python"},
      {"a folder named lib.py", {}, {"lib.py"}, "python", "Python"},
      {"APP.PY in capitals", {{"APP.PY", ""}}, {}, "python", "Python"},
      {"only a file named .py", {{".py", ""}}, {}, "unknown", "Unknown"},
      {"a .py file one level down", {{"scripts/tool.py", ""}}, {}, "unknown", "Unknown"},
      {"Pipfile", {{"Pipfile", ""}}, {}, "python", "Python"},
      {"pom.xml", {{"pom.xml", "<project/>"}}, {}, "java", "Java"},
      {"build.gradle.kts", {{"build.gradle.kts", ""}}, {}, "java", "Java"},
      {"src/main/java", {}, {"src/main/java"}, "java", "Java"},
      {"a folder named pom.xml is no marker", {}, {"pom.xml"}, "unknown", "Unknown"},
      {"Python wins over Java",
       {{"requirements.txt", ""}, {"pom.xml", ""}},
       {},
       "python",
       "Python"},
      {"Android wins over React",
       {{"package.json", R"({"devDependencies": {"react": "1"}})"}},
       {"android"},
       "android",
       "Native Android"},
  };
  // Precedence seen here: Android wins over React and Python wins over Java. A main.py wins over a
  // package.json that names no react.
  for (const Case& c : cases) {
    // A fresh folder per case, so markers from earlier cases cannot leak in.
    TempDir dir;
    for (const auto& [file, content] : c.files) dir.write(file, content);
    for (const char* folder : c.folders) dir.mkdir(folder);
    Json answer = dispatcher.ok("detect_project", Json{{"path", dir.str()}});
    EXPECT_EQ(answer["framework"], c.framework) << c.name;
    EXPECT_EQ(answer["project_type"], c.project_type) << c.name;
    // status is "unknown" exactly when framework is "unknown", and "detected" otherwise.
    EXPECT_EQ(answer["status"], std::string(c.framework) == "unknown" ? "unknown" : "detected")
        << c.name;
  }
}

// An empty folder is named after itself, has no manifest path or confidence, and gets the git line
// and the unknown-kind line.
TEST_F(DetectProjectTest, EmptyFolderOutsideAnyRepository) {
  Json answer = detect();
  EXPECT_EQ(answer["messages"], Json::array({outside_repository(), kUnknownMessage}));
  EXPECT_EQ(answer["status"], "unknown");
  EXPECT_EQ(answer["project_type"], "Unknown");
  EXPECT_EQ(answer["framework"], "unknown");
  EXPECT_EQ(answer["project_name"], project.path().filename().string());
  EXPECT_EQ(answer["flutter"]["pubspec_path"], nullptr);
  EXPECT_EQ(answer["flutter"]["confidence"], nullptr);
}

// The name comes from the first source that holds a string: pubspec name, then package.json name,
// then the folder name. A number is skipped, while an empty string counts and stops the search.
TEST_F(DetectProjectTest, ProjectNameFallsThroughInOrder) {
  project.write("package.json", R"({"name": "from-package"})");
  project.write("pubspec.yaml", "name: 12\n");
  EXPECT_EQ(detect()["project_name"], "from-package");

  project.write("pubspec.yaml", "name: ''\n");
  // The empty pubspec name is kept even though package.json still holds "from-package".
  EXPECT_EQ(detect()["project_name"], "");

  project.write("pubspec.yaml", "version: 1.0.0\n");
  project.write("package.json", R"({"name": ""})");
  EXPECT_EQ(detect()["project_name"], "");

  project.write("package.json", R"({"name": 7})");
  // With no string name in either manifest, the folder's own name is used.
  EXPECT_EQ(detect()["project_name"], project.path().filename().string());
}

// From a path with ./ and a trailing slash deep inside a repository, the project path comes back
// in canonical form and the repository root is given. The name is that of the nested folder, and
// the git line drops out of the messages.
TEST_F(DetectProjectTest, GitRepository) {
  HALBOR_SKIP_WITHOUT(git);
  git(project, {"init", "--quiet"});
  project.mkdir("nested/deeper");
  Json answer =
      dispatcher.ok("detect_project", Json{{"path", project.str() + "/nested/./deeper/"}});
  EXPECT_EQ(answer["project_path"], canonical_text(project.path() / "nested" / "deeper"));
  EXPECT_EQ(answer["is_git_repository"], true);
  EXPECT_EQ(answer["git"],
            (Json{{"detected", true}, {"available", true}, {"root", project.str()}}));
  // Only the unknown-kind message remains.
  EXPECT_EQ(answer["messages"], Json::array({kUnknownMessage}));
  EXPECT_EQ(answer["project_name"], "deeper");
}

// PATH holding only the machine's empty bin leaves git unavailable, which both the git block and
// the first message report.
TEST_F(DetectProjectTest, GitMissing) {
  ScopedEnv no_git("PATH", machine.bin().string());
  Json answer = detect();
  EXPECT_EQ(answer["is_git_repository"], false);
  EXPECT_EQ(answer["git"], (Json{{"detected", false}, {"available", false}, {"root", nullptr}}));
  EXPECT_EQ(answer["messages"], Json::array({kGitUnavailable, kUnknownMessage}));
}

// A project reached through a directory link is reported by its target, in the path and in the
// name.
TEST_F(DetectProjectTest, ProjectPathIsCanonical) {
  HALBOR_SKIP_WITHOUT(symlink);
  project.mkdir("real");
  std::filesystem::create_directory_symlink(project.path() / "real", project.path() / "link");
  Json answer = dispatcher.ok("detect_project", Json{{"path", project.str() + "/link"}});
  EXPECT_EQ(answer["project_path"], canonical_text(project.path() / "real"));
  EXPECT_EQ(answer["project_name"], "real");
}

// With only owner execute permission the folder can be entered but not listed, so main.py inside
// it is not seen and no kind is found.
TEST_F(DetectProjectTest, FolderThatCannotBeListedGivesNoPythonMarker) {
  HALBOR_SKIP_WITHOUT(file_mode);
  project.write("locked/main.py", "");
  std::filesystem::permissions(project.path() / "locked", std::filesystem::perms::owner_exec);
  Json answer = dispatcher.ok("detect_project", Json{{"path", project.str() + "/locked"}});
  // Full permissions come back right after the call so the temporary folder can be removed later.
  std::filesystem::permissions(project.path() / "locked", std::filesystem::perms::owner_all);
  EXPECT_EQ(answer["framework"], "unknown");
}

// A file, an empty path and a missing folder all get the same not-a-directory error. A missing or
// non-string path fails at argument decoding, which names the key and the command.
TEST_F(DetectProjectTest, Errors) {
  project.write("file.txt", "");
  EXPECT_EQ(dispatcher.err("detect_project", Json{{"path", project.str() + "/file.txt"}}),
            "Project path is not a directory.");
  EXPECT_EQ(dispatcher.err("detect_project", Json{{"path", ""}}),
            "Project path is not a directory.");
  EXPECT_EQ(dispatcher.err("detect_project", Json{{"path", project.str() + "/missing"}}),
            "Project path is not a directory.");
  EXPECT_EQ(dispatcher.err("detect_project", Json::object()),
            "invalid args `path` for command `detect_project`: command detect_project missing "
            "required key path");
  EXPECT_EQ(dispatcher.err("detect_project", Json{{"path", 3}}),
            "invalid args `path` for command `detect_project`: invalid type: integer `3`, "
            "expected a string");
}

}  // namespace
}  // namespace halbor::insight
