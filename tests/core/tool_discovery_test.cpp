#include "core/tool_discovery.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/temp_project.h"

namespace halbor::core {
namespace {

using std::filesystem::path;
using testing::ScopedEnv;
using testing::TempDir;

constexpr const char* kScript = "#!/bin/sh\n";

// A machine with nothing set: every variable of discovery unset and PATH at bin/.
class DiscoveryTest : public ::testing::Test {
 protected:
  TempDir machine;
  ScopedEnv flutter_root{"FLUTTER_ROOT", std::nullopt};
  ScopedEnv android_home{"ANDROID_HOME", std::nullopt};
  ScopedEnv android_sdk_root{"ANDROID_SDK_ROOT", std::nullopt};
  ScopedEnv java_home{"JAVA_HOME", std::nullopt};
  ScopedEnv home{"HOME", machine.str() + "/home"};
  ScopedEnv path_{"PATH", machine.str() + "/bin"};

  void SetUp() override { machine.mkdir("bin"); }
};

TEST_F(DiscoveryTest, NothingInstalledFindsNothing) {
  ToolPaths tools = discover_tools(std::nullopt);
  EXPECT_FALSE(tools.flutter || tools.dart || tools.android_sdk || tools.java || tools.node ||
               tools.npm);
}

TEST_F(DiscoveryTest, APinnedSdkWinsOnlyWithTheProjectFolder) {
  // As a version manager pins it: .fvm/flutter_sdk links to an SDK in the user's cache.
  machine.write_executable("home/fvm/versions/3.24.3/bin/flutter", kScript);
  machine.write_executable("home/fvm/versions/3.24.3/bin/cache/dart-sdk/bin/dart", kScript);
  machine.mkdir("project/.fvm");
  std::filesystem::create_directory_symlink(machine.path() / "home/fvm/versions/3.24.3",
                                            machine.path() / "project/.fvm/flutter_sdk");
  machine.write_executable("sdk/bin/flutter", kScript);
  ScopedEnv root("FLUTTER_ROOT", machine.str() + "/sdk");
  const path project = machine.path() / "project";

  ToolPaths with_project = discover_tools(project);
  EXPECT_EQ(with_project.flutter, project / ".fvm/flutter_sdk/bin/flutter");
  EXPECT_EQ(with_project.dart, project / ".fvm/flutter_sdk/bin/cache/dart-sdk/bin/dart");

  ToolPaths without = discover_tools(std::nullopt);
  EXPECT_EQ(without.flutter, machine.path() / "sdk/bin/flutter");
  EXPECT_EQ(without.dart, std::nullopt);
}

TEST_F(DiscoveryTest, ALauncherThatCameWithTheProjectIsNotRun) {
  // A cloned repository that commits .fvm/flutter_sdk/bin/flutter, directly or through a
  // link that stays inside the project, must not have that file run on open.
  machine.write_executable("project/.fvm/flutter_sdk/bin/flutter", kScript);
  machine.write_executable("linked/.fvm/real/bin/flutter", kScript);
  std::filesystem::create_directory_symlink(machine.path() / "linked/.fvm/real",
                                            machine.path() / "linked/.fvm/flutter_sdk");
  machine.write_executable("bin/flutter", kScript);
  EXPECT_EQ(discover_tools(machine.path() / "project").flutter, machine.path() / "bin/flutter");
  EXPECT_EQ(discover_tools(machine.path() / "linked").flutter, machine.path() / "bin/flutter");
}

TEST_F(DiscoveryTest, FlutterRootWithoutALauncherFallsBackToPath) {
  machine.mkdir("empty-sdk/bin");
  machine.write_executable("bin/flutter", kScript);
  machine.write_executable("bin/dart", kScript);
  ScopedEnv root("FLUTTER_ROOT", machine.str() + "/empty-sdk");
  ToolPaths tools = discover_tools(std::nullopt);
  EXPECT_EQ(tools.flutter, machine.path() / "bin/flutter");
  // Dart two folders above the launcher does not exist, so PATH decides.
  EXPECT_EQ(tools.dart, machine.path() / "bin/dart");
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
  machine.write_executable("Sdk/Platform-Tools/adb", kScript);
  std::filesystem::create_symlink(machine.path() / "Sdk/Platform-Tools/adb",
                                  machine.path() / "bin/adb");
  EXPECT_EQ(discover_tools(std::nullopt).android_sdk, machine.path() / "Sdk");
}

TEST_F(DiscoveryTest, AdbOutsidePlatformToolsLeavesItToTheHomeFolder) {
  machine.write_executable("bin/adb", kScript);
  EXPECT_EQ(discover_tools(std::nullopt).android_sdk, std::nullopt);
  machine.mkdir("home/Android/Sdk");
  EXPECT_EQ(discover_tools(std::nullopt).android_sdk, machine.path() / "home/Android/Sdk");
}

TEST_F(DiscoveryTest, JavaNodeAndNpm) {
  machine.write_executable("jdk/bin/java", kScript);
  machine.write_executable("bin/java", kScript);
  machine.write_executable("bin/node", kScript);
  machine.write_executable("bin/npm", kScript);
  ToolPaths tools = discover_tools(std::nullopt);
  EXPECT_EQ(tools.java, machine.path() / "bin/java");
  EXPECT_EQ(tools.node, machine.path() / "bin/node");
  EXPECT_EQ(tools.npm, machine.path() / "bin/npm");
  ScopedEnv home_var("JAVA_HOME", machine.str() + "/jdk");
  EXPECT_EQ(discover_tools(std::nullopt).java, machine.path() / "jdk/bin/java");
}

}  // namespace
}  // namespace halbor::core
