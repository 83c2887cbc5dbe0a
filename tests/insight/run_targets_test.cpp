/*
 * Drives the detect_run_targets and detect_devices commands through a Dispatcher against scripted
 * Flutter tools and checks the JSON lists they answer. RunTargetsTest puts a fake Flutter on PATH
 * and picks its device table with HALBOR_FAKE_DEVICES. It gives the command a temporary project
 * whose platform folders decide which targets survive. DetectDevicesTest picks machine-readable
 * output with HALBOR_FAKE_DEVICES_MACHINE and captures stdout and stderr around each call, so
 * diagnostics are checked as well as the answer. Each shape is run with and without
 * HALBOR_FAKE_FLUTTER_CRLF, so line endings must not change the outcome.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "insight/insight_machine.h"
#include "support/fake_tools.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"

namespace halbor::insight {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::ScopedEnv;
using testing::TempDir;

// Builds one expected entry. The status is always "Available", so comparing dump() text also
// checks that every parsed target carries that status.
Json target(const char* id, const char* name, const char* platform) {
  return Json{{"id", id}, {"name", name}, {"platform", platform}, {"status", "Available"}};
}

// Flattens targets to "id=platform" strings, e.g. {"id":"linux","platform":"Linux"} gives
// "linux=Linux". One vector comparison then checks ids, platforms and their order while ignoring
// names.
std::vector<std::string> ids_of(const Json& targets) {
  std::vector<std::string> ids;
  for (const Json& t : targets)
    ids.push_back(std::string(t["id"]) + "=" + std::string(t["platform"]));
  return ids;
}

// The fake Flutter tool on PATH, and a project with every platform folder.
class RunTargetsTest : public ::testing::Test {
 protected:
  InsightMachine machine;
  // Each test starts with the fake Flutter on PATH. Tests that need another Flutter, or none,
  // override PATH again with their own ScopedEnv.
  ScopedEnv path{"PATH", fake_flutter_path()};
  TempDir project;
  Dispatcher dispatcher;

  void SetUp() override {
    // Every platform folder exists, so the folder gate lets each parsed target through unless a
    // test uses another project.
    for (const char* folder : {"android", "web", "windows", "linux", "macos", "ios"}) {
      project.mkdir(folder);
    }
  }
  // The answer is the target array itself, as the tests compare it straight against Json arrays.
  Json targets() {
    return dispatcher.ok("detect_run_targets", Json{{"projectPath", project.str()}});
  }
};

// With no variant chosen, the fake table gives these three rows. The names keep their
// parenthesised category, unlike the default listing of detect_devices.
TEST_F(RunTargetsTest, DefaultListingInOrder) {
  Json expected = Json::array({target("emulator-5554", "sdk gphone64 x86 64 (mobile)", "Android"),
                               target("linux", "Linux (desktop)", "Linux"),
                               target("chrome", "Chrome (web)", "Web")});
  EXPECT_EQ(targets().dump(), expected.dump());
}

TEST_F(RunTargetsTest, EveryRealTableShape) {
  struct Case {
    const char* variant;
    std::vector<std::string> ids;
  } cases[] = {
      {"2016-no-category",
       {"00f4f73e1f8b3daa=Android", "82564b38861a9a5ac42de313e5a18f2e11d299f8=iOS",
        "0B466210-6B90-4260-964A-F066B4294BF2=iOS"}},
      {"2020-single", {"99101FFAZ003UD=Android"}},
      {"2.0.5-web-only", {"chrome=Web", "edge=Web"}},
      // The Linux row's last column wrapped onto a line of its own.
      {"3.0.5-linux-wrapped", {"4d006569ec9e5200=Android", "linux=Linux", "chrome=Web"}},
      {"3.7.12-windows", {"emulator-5554=Android", "windows=Windows", "chrome=Web", "edge=Web"}},
      {"linux-phone", {"XV009147=Android", "linux=Linux", "chrome=Web"}},
      // Wrapped before the last bullet: the continuation has two fields and is skipped.
      {"linux-wrapped-hints", {"emulator-5554=Android", "linux=Linux", "chrome=Web"}},
      // macOS shows as darwin, which is no run target; the wireless section counts.
      {"macos-ios-sim-wireless",
       {"4BB3E858-4080-4C81-BB2A-F50CBD392506=iOS", "chrome=Web", "00008110-000625583EE3801E=iOS"}},
      // Wrapped after a bullet: the row's platform field is empty, so it cannot be placed.
      {"macos-narrow-wrap",
       {"AC8757F7-D8BE-4792-B5A9-0AFAA1EDB343=iOS", "00008110-000625583EE3801E=iOS"}},
      {"macos-wireless-adb", {"192.168.1.100:40587=Android", "chrome=Web"}},
      {"windows-emulator", {"emulator-5554=Android", "windows=Windows", "chrome=Web"}},
      {"none", {}},
      {"empty", {}},
      {"fail", {}},
  };
  // Each case runs twice, once with plain and once with CR LF line ends, and the failure message
  // says which.
  for (const Case& c : cases) {
    for (const char* crlf : {"", "1"}) {
      ScopedEnv variant("HALBOR_FAKE_DEVICES", c.variant);
      ScopedEnv line_ends("HALBOR_FAKE_FLUTTER_CRLF", crlf);
      EXPECT_EQ(ids_of(targets()), c.ids) << c.variant << (*crlf ? " with CR LF" : "");
    }
  }
}

// Only Android survives because the web entry is a file and the other platform folders are
// missing. A folder, not just a name, gates a target. With no folders at all the answer is an
// empty array, not an error.
TEST_F(RunTargetsTest, PlatformFoldersGateTheTargets) {
  ScopedEnv variant("HALBOR_FAKE_DEVICES", "3.7.12-windows");
  TempDir android_only;
  android_only.mkdir("android");
  android_only.write("web", "a file is no folder");
  EXPECT_EQ(ids_of(dispatcher.ok("detect_run_targets", Json{{"projectPath", android_only.str()}})),
            std::vector<std::string>{"emulator-5554=Android"});
  TempDir none;
  EXPECT_EQ(dispatcher.ok("detect_run_targets", Json{{"projectPath", none.str()}}), Json::array());
}

TEST_F(RunTargetsTest, LineRules) {
  HALBOR_SKIP_WITHOUT(symlink);
  // The project's pinned SDK is the one asked.
  // A version manager links the pin to an SDK in its cache, outside the project.
  TempDir sdk_cache;
  project.mkdir(".fvm");
  // The pin .fvm/flutter_sdk is a directory symlink into sdk_cache, so the tool written under it
  // lands outside the project.
  std::filesystem::create_directory_symlink(sdk_cache.path(), project.path() / ".fvm/flutter_sdk");
  const std::string table =
      "Found • found-id • android-arm\n"
      "If you expected • hint-id • android-arm\n"
      "Run • run-id • android-arm\n"
      "Running app | running-id | android-arm64 | Android 15\n"
      "Only two • android-arm\n"
      "Plain | pipes|ios|more|fields\n"
      "Linux box • linux-box • Linux-x64\n"
      "Desktop • macos • darwin-arm64\n"
      "Mac app • mac-app • macos-arm64\n"
      "  • • android-x86\n"
      "Win • win • windows-arm64\n";
  // cmd.exe's echo passes its text through the code page, and `type` does not.
  project.write(".fvm/flutter_sdk/bin/devices.txt", table);
  // Two scripts, one POSIX shell and one batch. Each exits 9 unless called as exactly flutter
  // devices, and both print the table unchanged.
  testing::write_tool(project, ".fvm/flutter_sdk/bin/flutter",
                      {"[ \"$*\" = devices ] || exit 9\n/bin/cat <<'EOF'\n" + table + "EOF",
                       "if not \"%~1\"==\"devices\" exit /b 9\ntype \"%~dp0devices.txt\""});
  // Of the eleven rows only four give targets. The rows opening with Found, If you expected and
  // Run give none, and so do the two-field row and the Linux-x64, darwin-arm64 and windows-arm64
  // rows. A pipe-separated row counts, and the bullet row with empty name and id still gives
  // "=Android". Getting these rather than the default three shows the pinned SDK was asked, not
  // the one on PATH.
  EXPECT_EQ(ids_of(targets()), (std::vector<std::string>{"running-id=Android", "pipes=iOS",
                                                         "mac-app=macOS", "=Android"}));
}

// PATH holds only system folders, so no Flutter is found, and the command still succeeds with an
// empty array.
TEST_F(RunTargetsTest, NoFlutterGivesNoTargets) {
  ScopedEnv no_flutter("PATH", testing::path_with_system_folders({}));
  EXPECT_EQ(targets(), Json::array());
}

TEST_F(RunTargetsTest, Errors) {
  project.write("pubspec.yaml", "");
  // An empty path, a regular file and a missing path all give the same error text.
  for (std::string path :
       {std::string(), project.str() + "/pubspec.yaml", project.str() + "/nope"}) {
    EXPECT_EQ(dispatcher.err("detect_run_targets", Json{{"projectPath", path}}),
              "Project path is not a directory.")
        << path;
  }
  // Using a wrong key name fails argument checking, and the text names both the command and the
  // missing key.
  EXPECT_EQ(dispatcher.err("detect_run_targets", Json{{"path", project.str()}}),
            "invalid args `projectPath` for command `detect_run_targets`: command "
            "detect_run_targets missing required key projectPath");
}

// detect_devices asks the Flutter of the machine (never a project's pinned one).
class DetectDevicesTest : public ::testing::Test {
 protected:
  InsightMachine machine;
  ScopedEnv path{"PATH", fake_flutter_path()};
  Dispatcher dispatcher;

  // Holds the answer together with everything the command printed to stdout and stderr during the
  // call.
  struct Outcome {
    Json devices;
    std::string out;
    std::string err;
  };
  // Captures both streams around the call only, so earlier output of the test does not leak into
  // out or err.
  Outcome devices() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Json answer = dispatcher.ok("detect_devices", Json::object());
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    return {answer, out, err};
  }
};

// Here names lack the category suffix and the linux device maps to Other, whereas
// detect_run_targets gives Linux.
TEST_F(DetectDevicesTest, DefaultListing) {
  Outcome outcome = devices();
  Json expected =
      Json::array({target("emulator-5554", "sdk gphone64 x86 64", "Android"),
                   target("linux", "Linux", "Other"), target("chrome", "Chrome", "Web")});
  EXPECT_EQ(outcome.devices.dump(), expected.dump());
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(DetectDevicesTest, EveryRealMachineShape) {
  // This is the fixed prefix of the stderr diagnostic written when the output is not a JSON array.
  const std::string parse_failure = "Failed to parse Flutter devices JSON: ";
  struct Case {
    const char* variant;
    std::vector<std::string> ids;
    const char* out;
    bool parse_failed;
  } cases[] = {
      {"android-macos-chrome",
       {"emulator-5554=Android", "macos=Other", "mac-designed-for-ipad=Other", "chrome=Web"},
       "",
       false},
      {"ios-sim-macos-chrome",
       {"6A00D6B8-A02C-4FAB-B8BA-E5021707C1B0=iOS", "macos=Other", "chrome=Web"},
       "",
       false},
      {"empty-array", {}, "", false},
      {"single-object", {}, "", true},
      {"upgrade-box", {}, "", true},
      {"warning-line", {}, "", true},
      {"flag-not-valid", {}, "", true},
      // Exit 0 with no output is an empty text, which is no JSON.
      {"empty", {}, "", true},
      {"fail", {}, "Flutter devices command returned NONE.\n", false},
  };
  for (const Case& c : cases) {
    for (const char* crlf : {"", "1"}) {
      ScopedEnv variant("HALBOR_FAKE_DEVICES_MACHINE", c.variant);
      ScopedEnv line_ends("HALBOR_FAKE_FLUTTER_CRLF", crlf);
      Outcome outcome = devices();
      EXPECT_EQ(ids_of(outcome.devices), c.ids) << c.variant << crlf;
      EXPECT_EQ(outcome.out, c.out) << c.variant << crlf;
      // Parse failures give no devices and nothing on stdout. The fail case instead reports on
      // stdout and leaves stderr empty.
      if (c.parse_failed) {
        EXPECT_TRUE(outcome.err.starts_with(parse_failure)) << c.variant << ": " << outcome.err;
        EXPECT_TRUE(outcome.err.ends_with("\n")) << c.variant;
        // find('\n') equal to size - 1 means the only newline is the last character, so the
        // diagnostic is exactly one line.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
      } else {
        EXPECT_EQ(outcome.err, "") << c.variant;
      }
    }
  }
}

// Elements without a string id are dropped: missing, numeric, a plain string or null. A missing or
// non-string name falls back to the id. Platforms map as follows: android-arm to Android,
// windows-x64 and windows-arm64 to Windows, web-javascript to Web and macos to macOS. linux-x64, a
// missing platform and an array all give Other.
TEST_F(DetectDevicesTest, ElementRules) {
  // Spaces before the array and spaces plus a newline after it must not upset parsing.
  machine.root.write("bin/devices.json", R"(  [
    {"name": "No id"},
    {"id": 42, "name": "Numeric id"},
    "a string",
    null,
    {"id": "bare"},
    {"id": "named-number", "name": 7, "targetPlatform": "android-arm"},
    {"id": "win", "name": "Windows", "targetPlatform": "windows-x64"},
    {"id": "win-arm", "name": "Windows", "targetPlatform": "windows-arm64"},
    {"id": "tux", "name": "Linux", "targetPlatform": "linux-x64"},
    {"id": "web", "name": "Web", "targetPlatform": "web-javascript"},
    {"id": "mac", "name": "Mac", "targetPlatform": "macos"},
    {"id": "odd", "name": "Odd", "targetPlatform": ["ios"]}
  ]  )"
                                         "\n");
  // Both scripts refuse with exit 9 unless called as devices --machine, then print the file lying
  // next to themselves.
  machine.tool("flutter", {"[ \"$*\" = 'devices --machine' ] || exit 9\n"
                           "/bin/cat \"${0%/*}/devices.json\"",
                           "if not \"%~1 %~2\"==\"devices --machine\" exit /b 9\n"
                           "type \"%~dp0devices.json\""});
  // PATH holds only the machine's bin folder, so this flutter is the one found.
  ScopedEnv only_bin("PATH", machine.bin().string());
  Outcome outcome = devices();
  Json expected = Json::array(
      {target("bare", "bare", "Other"), target("named-number", "named-number", "Android"),
       target("win", "Windows", "Windows"), target("win-arm", "Windows", "Windows"),
       target("tux", "Linux", "Other"), target("web", "Web", "Web"), target("mac", "Mac", "macOS"),
       target("odd", "Odd", "Other")});
  EXPECT_EQ(outcome.devices.dump(), expected.dump());
  EXPECT_EQ(outcome.err, "");
}

TEST_F(DetectDevicesTest, DiagnosticTexts) {
  // Prints a single object, which parses as JSON but is no array.
  machine.tool("flutter", {"echo '{\"id\": \"x\"}'", "echo {\"id\": \"x\"}"});
  ScopedEnv only_bin("PATH", machine.bin().string());
  Outcome object = devices();
  EXPECT_EQ(object.devices, Json::array());
  EXPECT_EQ(object.err,
            "Failed to parse Flutter devices JSON: expected a JSON array, found object\n");

  // PATH points at a folder that does not exist, so Flutter is not found. That is reported on
  // stdout, with an empty array and nothing on stderr.
  ScopedEnv nothing("PATH", machine.str() + "/nowhere");
  Outcome missing = devices();
  EXPECT_EQ(missing.devices, Json::array());
  EXPECT_EQ(missing.out, "Flutter was NOT discovered.\n");
  EXPECT_EQ(missing.err, "");
}

TEST_F(DetectDevicesTest, PinnedProjectSdkIsNotAsked) {
  // Without a project, a Flutter SDK only pinned in some project is never found.
  ScopedEnv no_flutter("PATH", testing::path_with_system_folders({}));
  Outcome outcome = devices();
  EXPECT_EQ(outcome.devices, Json::array());
  EXPECT_EQ(outcome.out, "Flutter was NOT discovered.\n");
}

}  // namespace
}  // namespace halbor::insight
