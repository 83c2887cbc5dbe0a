#include "core/tool_discovery.h"

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/system_forms.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"

namespace halbor::core {
namespace {

using std::filesystem::path;
using testing::ScopedEnv;
using testing::TempDir;
using testing::tool_name;
using testing::WindowsForm;

// A machine with nothing set: every variable of discovery unset and PATH at bin/. The SDK
// manager's default folder is below home/: the home folder here, the local application data
// folder on Windows.
class DiscoveryTest : public ::testing::Test {
 protected:
  TempDir machine;
  ScopedEnv flutter_root{"FLUTTER_ROOT", std::nullopt};
  ScopedEnv android_home{"ANDROID_HOME", std::nullopt};
  ScopedEnv android_sdk_root{"ANDROID_SDK_ROOT", std::nullopt};
  ScopedEnv java_home{"JAVA_HOME", std::nullopt};
  ScopedEnv home{testing::per_system("HOME", "LOCALAPPDATA"), machine.str() + "/home"};
  ScopedEnv path_{"PATH", machine.str() + "/bin"};

  void SetUp() override { machine.mkdir("bin"); }

  // The Flutter launcher, Dart, Java and adb as an SDK or a JDK ships them.
  path flutter(std::string_view folder) const {
    return testing::write_tool(machine, std::string(folder) + "/flutter");
  }
  path program(std::string_view relative) const {
    return testing::write_tool(machine, relative, {}, WindowsForm::Exe);
  }
};

TEST_F(DiscoveryTest, NothingInstalledFindsNothing) {
  ToolPaths tools = discover_tools(std::nullopt);
  EXPECT_FALSE(tools.flutter || tools.dart || tools.android_sdk || tools.java || tools.node ||
               tools.npm);
}

TEST_F(DiscoveryTest, APinnedSdkWinsOnlyWithTheProjectFolder) {
  // As a version manager pins it: .fvm/flutter_sdk links to an SDK in the user's cache.
  HALBOR_SKIP_WITHOUT(symlink);
  flutter("home/fvm/versions/3.24.3/bin");
  program("home/fvm/versions/3.24.3/bin/cache/dart-sdk/bin/dart");
  machine.mkdir("project/.fvm");
  std::filesystem::create_directory_symlink(machine.path() / "home/fvm/versions/3.24.3",
                                            machine.path() / "project/.fvm/flutter_sdk");
  const path sdk_flutter = flutter("sdk/bin");
  ScopedEnv root("FLUTTER_ROOT", machine.str() + "/sdk");
  const path project = machine.path() / "project";

  ToolPaths with_project = discover_tools(project);
  EXPECT_EQ(with_project.flutter, project / ".fvm/flutter_sdk/bin" / tool_name("flutter"));
  EXPECT_EQ(with_project.dart, project / ".fvm/flutter_sdk/bin/cache/dart-sdk/bin" /
                                   tool_name("dart", WindowsForm::Exe));

  ToolPaths without = discover_tools(std::nullopt);
  EXPECT_EQ(without.flutter, sdk_flutter);
  EXPECT_EQ(without.dart, std::nullopt);
}

TEST_F(DiscoveryTest, ALauncherThatCameWithTheProjectIsNotRun) {
  // A cloned repository that commits .fvm/flutter_sdk/bin/flutter, directly or through a
  // link that stays inside the project, must not have that file run on open.
  flutter("project/.fvm/flutter_sdk/bin");
  const path on_path = flutter("bin");
  EXPECT_EQ(discover_tools(machine.path() / "project").flutter, on_path);
  HALBOR_SKIP_WITHOUT(symlink);
  flutter("linked/.fvm/real/bin");
  std::filesystem::create_directory_symlink(machine.path() / "linked/.fvm/real",
                                            machine.path() / "linked/.fvm/flutter_sdk");
  EXPECT_EQ(discover_tools(machine.path() / "linked").flutter, on_path);
}

TEST_F(DiscoveryTest, FlutterRootWithoutALauncherFallsBackToPath) {
  machine.mkdir("empty-sdk/bin");
  const path on_path = flutter("bin");
  const path dart = program("bin/dart");
  ScopedEnv root("FLUTTER_ROOT", machine.str() + "/empty-sdk");
  ToolPaths tools = discover_tools(std::nullopt);
  EXPECT_EQ(tools.flutter, on_path);
  // Dart two folders above the launcher does not exist, so PATH decides.
  EXPECT_EQ(tools.dart, dart);
}

TEST_F(DiscoveryTest, AndroidSdkSteps) {
  // ANDROID_HOME naming an existing file is taken all the same.
  machine.write("file-sdk", "");
  {
    ScopedEnv var("ANDROID_HOME", machine.str() + "/file-sdk");
    EXPECT_EQ(discover_tools(std::nullopt).android_sdk, machine.path() / "file-sdk");
  }
  machine.mkdir("root-sdk");
  {
    ScopedEnv missing("ANDROID_HOME", machine.str() + "/nowhere");
    ScopedEnv var("ANDROID_SDK_ROOT", machine.str() + "/root-sdk");
    EXPECT_EQ(discover_tools(std::nullopt).android_sdk, machine.path() / "root-sdk");
  }
  // adb in Platform-Tools (any case), reached through a link: the canonical SDK folder.
  HALBOR_SKIP_WITHOUT(symlink);
  const path adb = program("Sdk/Platform-Tools/adb");
  std::filesystem::create_symlink(adb, machine.path() / "bin" / adb.filename());
  EXPECT_EQ(discover_tools(std::nullopt).android_sdk, testing::verbatim(machine.path() / "Sdk"));
}

TEST_F(DiscoveryTest, AdbOutsidePlatformToolsLeavesItToTheHomeFolder) {
  program("bin/adb");
  EXPECT_EQ(discover_tools(std::nullopt).android_sdk, std::nullopt);
  machine.mkdir("home/Android/Sdk");
  EXPECT_EQ(discover_tools(std::nullopt).android_sdk, machine.path() / "home/Android/Sdk");
}

TEST_F(DiscoveryTest, JavaNodeAndNpm) {
  const path jdk_java = program("jdk/bin/java");
  const path java = program("bin/java");
  const path node = program("bin/node");
  const path npm = testing::write_tool(machine, "bin/npm", {}, WindowsForm::Cmd);
  ToolPaths tools = discover_tools(std::nullopt);
  EXPECT_EQ(tools.java, java);
  EXPECT_EQ(tools.node, node);
  EXPECT_EQ(tools.npm, npm);
  ScopedEnv home_var("JAVA_HOME", machine.str() + "/jdk");
  EXPECT_EQ(discover_tools(std::nullopt).java, jdk_java);
}

}  // namespace
}  // namespace halbor::core
