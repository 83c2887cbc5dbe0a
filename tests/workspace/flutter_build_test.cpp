/*
 * Tests the flutter_build command through a Dispatcher, run against a fake flutter tool that is
 * the only thing on PATH. The cases cover the order in which inputs are checked, the output and
 * artifact path a successful build answers, how a failed build's report is put together, very
 * large and non-UTF-8 output, and a launcher that cannot start. Each test gets a fresh project
 * folder and a scratch folder. When the fake tool starts, it writes its working folder and its
 * bracketed arguments to a record file there. locate_build_artifact is also checked on its own,
 * for the place of each target's artifact.
 */
#include "workspace/flutter_build.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/json.h"
#include "support/fake_tools.h"
#include "support/system_forms.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"

namespace halbor::workspace {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::ScopedEnv;
using testing::ScopedPath;
using testing::TempDir;
namespace fs = std::filesystem;

// What the tool printed, its line ends as LF: the Windows stand-in's batch files end lines
// with CRLF, the real tool with LF.
std::string printed(std::string text) {
  // Every CR is dropped, not only those before an LF, so "a\r\nb" becomes "a\nb".
  std::erase(text, '\r');
  return text;
}

// A text of the tool's with the paths in it as the tool prints them on the running system.
std::string tool_form(std::string_view text) {
  std::string windows(text);
  // Only the slashes change, so "lib/main.dart" becomes "lib\main.dart". per_system takes the
  // first text on other systems and the second on Windows.
  std::ranges::replace(windows, '/', '\\');
  return testing::per_system(text, windows);
}

// The SDK message is shared by several cases below. The run tests spell out the same text inline.
constexpr const char* kSdkNotFound =
    "Flutter SDK not found. Add Flutter to PATH, set FLUTTER_ROOT, or configure the project "
    "Flutter SDK.";

// Members are built in declaration order. record_ reads scratch_.path(), so scratch_ must stay
// declared above it.
class FlutterBuildTest : public ::testing::Test {
 protected:
  Json build(const std::string& target, const std::string& mode) {
    return Json{{"projectPath", project_.str()}, {"target", target}, {"mode", mode}};
  }
  // The fake tool writes the record only once it starts. The placeholder therefore proves that no
  // launch happened, and the tests compare against it.
  std::string recorded() { return printed(scratch_.read("record").value_or("(tool not started)")); }
  // Where the answer gives the artifact at `relative` below the project.
  std::string artifact(const char* relative) {
    // make_preferred gives the system's separators, so on Windows "build/web" becomes "build\web"
    // below the project folder.
    return (testing::verbatim(project_.path()) / fs::path(relative).make_preferred()).string();
  }

  TempDir project_;
  TempDir scratch_;
  // FLUTTER_ROOT is cleared so that the SDK can only be found through PATH, which path_ controls.
  ScopedEnv flutter_root_{"FLUTTER_ROOT", std::nullopt};
  // PATH holds only the fake tools folder, so "flutter" resolves to the fake tool.
  ScopedPath path_{{testing::fake_tools_dir()}};
  ScopedEnv record_{"HALBOR_FAKE_BUILD_RECORD", (scratch_.path() / "record").string()};
  Dispatcher d_;
};

// Each case fails at exactly one check, so the message shows which check came first. For example,
// "ios" with "fast" gives the mode error, so the mode is checked before the target. A missing
// folder with no SDK gives the folder error.
TEST_F(FlutterBuildTest, ChecksFolderThenSdkThenModeThenTarget) {
  const std::string missing = (project_.path() / "missing").string();
  struct Case {
    const char* name;
    bool sdk;
    std::string project;
    const char* target;
    const char* mode;
    const char* expected;
  } const cases[] = {
      {"folder before mode", true, missing, "apk", "fast", "Project path is not a directory."},
      {"folder before sdk", false, missing, "apk", "release", "Project path is not a directory."},
      {"sdk before mode", false, project_.str(), "apk", "fast", kSdkNotFound},
      {"mode is case-sensitive", true, project_.str(), "apk", "Release", "Unsupported build mode."},
      {"mode is not trimmed", true, project_.str(), "apk", "release ", "Unsupported build mode."},
      {"mode before target", true, project_.str(), "ios", "fast", "Unsupported build mode."},
      {"unknown target", true, project_.str(), "ios", "release", "Unsupported build target."},
      {"target is case-sensitive", true, project_.str(), "APK", "debug",
       "Unsupported build target."},
  };
  for (const auto& c : cases) {
    std::optional<ScopedPath> no_tools;
    // An empty ScopedPath empties PATH for this iteration only, because the optional is destroyed
    // at the end of the loop body.
    if (!c.sdk) no_tools.emplace(std::vector<fs::path>{});
    EXPECT_EQ(d_.err("flutter_build",
                     {{"projectPath", c.project}, {"target", c.target}, {"mode", c.mode}}),
              c.expected)
        << c.name;
  }
  // None of the cases got as far as launching the tool.
  EXPECT_EQ(recorded(), "(tool not started)");
}

TEST_F(FlutterBuildTest, ASuccessfulBuildAnswersItsOutputAndArtifact) {
  struct Case {
    const char* target;
    const char* mode;
    const char* args;
    const char* output;
    const char* artifact;
  } const cases[] = {
      {"apk", "release", "[build][apk][--release]",
       "Font asset \"MaterialIcons-Regular.otf\" was tree-shaken, reducing it from 1645184 to "
       "1384 bytes (99.9% reduction). Tree-shaking can be disabled by providing the "
       "--no-tree-shake-icons flag when building your app.\n"
       "Running Gradle task 'assembleRelease'...                           46.1s\n"
       "✓ Built build/app/outputs/flutter-apk/app-release.apk (18.9MB)",
       "build/app/outputs/flutter-apk/app-release.apk"},
      {"apk", "debug", "[build][apk][--debug]",
       "Running Gradle task 'assembleDebug'...                           46.1s\n"
       "✓ Built build/app/outputs/flutter-apk/app-debug.apk (18.9MB)",
       "build/app/outputs/flutter-apk/app-debug.apk"},
      {"appbundle", "profile", "[build][appbundle][--profile]",
       "Running Gradle task 'bundleProfile'...                             52.3s\n"
       "✓ Built build/app/outputs/bundle/profile/app-profile.aab (22.9MB).",
       "build/app/outputs/bundle/profile/app-profile.aab"},
      {"web", "release", "[build][web][--release]",
       "Font asset \"CupertinoIcons.ttf\" was tree-shaken, reducing it from 283452 to 1236 bytes "
       "(99.6% reduction). Tree-shaking can be disabled by providing the --no-tree-shake-icons "
       "flag when building your app.\n"
       "Compiling lib/main.dart for the Web...                             29.8s",
       "build/web"},
      {"windows", "release", "[build][windows][--release]",
       "Building Windows application...                                    68.1s\n"
       "✓  Built build/windows/x64/runner/Release/fixture_app.exe (0.0MB).",
       "build/windows/x64/runner/Release"},
  };
  // Started from a link, where the system makes one, the artifact lies below the canonical
  // folder.
  fs::path start = project_.path();
  if (!testing::symlink_gap()) {
    start = scratch_.path() / "link";
    fs::create_symlink(project_.path(), start);
  }
  for (const auto& c : cases) {
    const Json answer = d_.ok(
        "flutter_build", {{"projectPath", start.string()}, {"target", c.target}, {"mode", c.mode}});
    // The record is compared with the real project folder, not with start, so on systems with
    // links this shows the build ran in the resolved folder. The arguments are build, the target
    // and --mode, one bracket each.
    EXPECT_EQ(recorded(), project_.str() + "\n" + c.args + "\n") << c.target << " " << c.mode;
    Json answered = answer;
    // Only the output's line ends are normalised. The whole object is then compared as text, so an
    // extra or missing key fails too.
    if (answered["output"].is_string()) answered["output"] = printed(answered["output"]);
    EXPECT_EQ(
        answered.dump(),
        Json({{"output", tool_form(c.output)}, {"artifact_path", artifact(c.artifact)}}).dump())
        << c.target << " " << c.mode;
  }
}

TEST_F(FlutterBuildTest, TheArtifactIsReportedOnlyWhenItIsAtItsOnePlace) {
  // A Windows build in debug leaves its Debug folder; only Release is looked at.
  EXPECT_EQ(d_.ok("flutter_build", build("windows", "debug"))["artifact_path"], Json());
  EXPECT_TRUE(fs::is_directory(project_.path() / "build/windows/x64/runner/Debug"));
  {
    // With this variable set, the fake tool leaves no apk, so even a release apk build answers
    // null.
    ScopedEnv none("HALBOR_FAKE_BUILD_NO_ARTIFACT", "1");
    EXPECT_EQ(d_.ok("flutter_build", build("apk", "release"))["artifact_path"], Json());
  }
  // What an earlier build left there counts the same.
  project_.mkdir("build/windows/x64/runner/Release");
  EXPECT_EQ(d_.ok("flutter_build", build("windows", "profile"))["artifact_path"],
            artifact("build/windows/x64/runner/Release"));
}

TEST_F(FlutterBuildTest, AFailedBuildAnswersTheToolsReportTrimmed) {
  {
    ScopedEnv r8("HALBOR_FAKE_BUILD", "r8-error");
    // The error text has its CRs removed before any checks. The three checks cover the start, the
    // stdout-to-stderr seam, and the end.
    const std::string error = printed(d_.err("flutter_build", build("apk", "release")));
    // Standard output first, then the standard error, with nothing in between.
    EXPECT_TRUE(error.starts_with("Note: Some input files use or override a deprecated API.\n"))
        << error;
    EXPECT_NE(
        error.find("Running Gradle task 'assembleRelease'...                           38.2s\n"
                   "ERROR: Missing classes detected while running R8."),
        std::string::npos)
        << error;
    // The report ends at "exit code 1" with no trailing line end, which is the trimming the test
    // name refers to.
    EXPECT_TRUE(
        error.ends_with("BUILD FAILED in 39s\nGradle task assembleRelease failed with "
                        "exit code 1"))
        << error;
  }
  {
    ScopedEnv only_stderr("HALBOR_FAKE_BUILD", "stderr-only");
    // When the tool writes only to stderr, the whole answer equals that one line.
    EXPECT_EQ(printed(d_.err("flutter_build", build("web", "debug"))),
              tool_form("Target file \"lib/main.dart\" not found."));
  }
  // Neither failed build left a build/web folder behind.
  EXPECT_FALSE(fs::exists(project_.path() / "build/web"));
}

TEST_F(FlutterBuildTest, MegabytesOnBothStreamsAreDrainedWhole) {
  // 4 << 20 is 4,194,304 bytes for each stream.
  constexpr std::size_t kBytesPerStream = 4 << 20;
  ScopedEnv flood("HALBOR_FAKE_BUILD_FLOOD", std::to_string(kBytesPerStream));
  const std::string output = printed(d_.ok("flutter_build", build("web", "release"))["output"]);
  // The stdout flood comes first, then the tool's usual stdout line, then a blank line, then the
  // stderr flood. So the streams are joined in order, not interleaved.
  EXPECT_TRUE(output.starts_with("10000000000000000001 Compiling lib/main.dart for the Web"));
  EXPECT_NE(output.find(tool_form("Compiling lib/main.dart for the Web...                   "
                                  "          29.8s") +
                        "\n\n10000000000000000001 warning: deprecated API use in a plugin"),
            std::string::npos);
  EXPECT_TRUE(output.ends_with("80000000000000008192 warning: deprecated API use in a plugin..."));
  // Together the two streams must give at least 2 × 4,194,304 − 1 = 8,388,607 bytes, so nothing
  // was cut off.
  EXPECT_GE(output.size(), 2 * kBytesPerStream - 1);
}

TEST_F(FlutterBuildTest, BytesThatAreNotUtf8AreReplaced) {
  ScopedEnv invalid("HALBOR_FAKE_BUILD_INVALID_UTF8", "1");
  const std::string output = printed(d_.ok("flutter_build", build("web", "release"))["output"]);
  // EF BF BD is the UTF-8 encoding of U+FFFD, the replacement character, standing where the
  // invalid byte was.
  EXPECT_TRUE(output.starts_with("Font asset \"Ic\xEF\xBF\xBDns.ttf\" was tree-shaken.\n"))
      << output;
}

TEST_F(FlutterBuildTest, ALauncherThatCannotStartIsReported) {
  TempDir sdk;
  // FLUTTER_ROOT points at an SDK whose bin/flutter cannot be run. The error shows that this root
  // is used ahead of the working fake tool on PATH.
  testing::write_unexecutable_tool(sdk, "bin/flutter");
  ScopedEnv root("FLUTTER_ROOT", sdk.str());
  EXPECT_EQ(d_.err("flutter_build", build("apk", "release")),
            "Failed to start Flutter build: " +
                testing::error_text("Permission denied (os error 13)", 2));
}

// The paths are relative to the project. A target with no known place gives nullopt.
TEST(LocateBuildArtifactTest, GivesThePlaceOfEachTargetsArtifact) {
  EXPECT_EQ(locate_build_artifact("apk", "profile"),
            fs::path("build/app/outputs/flutter-apk/app-profile.apk"));
  EXPECT_EQ(locate_build_artifact("appbundle", "debug"),
            fs::path("build/app/outputs/bundle/debug/app-debug.aab"));
  EXPECT_EQ(locate_build_artifact("web", "debug"), fs::path("build/web"));
  // Even a debug Windows build maps to the Release folder.
  EXPECT_EQ(locate_build_artifact("windows", "debug"),
            fs::path("build/windows/x64/runner/Release"));
  EXPECT_EQ(locate_build_artifact("linux", "debug"), std::nullopt);
}

}  // namespace
}  // namespace halbor::workspace
