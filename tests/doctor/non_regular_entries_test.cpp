// A cloned repository can hold a pipe or a link to a device under a manifest's name. Opening
// a pipe waits for a writer and /dev/zero never ends, so neither may be read.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project_checks_fixture.h"
#include "support/system_forms.h"
#include "support/system_gaps.h"

namespace halbor::doctor {
namespace {

using core::Json;

constexpr const char* kPubspec =
    "name: app\nenvironment:\n  sdk: ^3.2.0\ndependencies:\n  flutter:\n    sdk: flutter\n"
    "  http: ^1.1.0\n";
constexpr const char* kLock = "packages:\n  http:\n    source: hosted\n    version: \"1.1.0\"\n";

enum class Special { Fifo, DevZero };

void make_special(const std::filesystem::path& file, Special kind) {
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::remove(file);
  if (kind == Special::Fifo) {
    ASSERT_TRUE(testing::make_fifo(file)) << file;
  } else {
    std::filesystem::create_symlink(testing::per_system("/dev/zero", "\\\\.\\NUL"), file);
  }
}

// Each kind of special file on its own, since a system may lack one and not the other.
class NonRegularEntriesTest : public testing::ProjectChecksTest,
                              public ::testing::WithParamInterface<Special> {
 protected:
  NonRegularEntriesTest() {
    install_flutter(testing::kFlutter3_16);
    project.write("pubspec.yaml", kPubspec);
    project.write("pubspec.lock", kLock);
    project.write("android/app/build.gradle", "android {\n    compileSdk 34\n}\n");
    project.write(
        "android/gradle/wrapper/gradle-wrapper.properties",
        "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.3-all.zip\n");
  }
  void SetUp() override {
    if (GetParam() == Special::Fifo) {
      HALBOR_SKIP_WITHOUT(fifo);
    } else {
      HALBOR_SKIP_WITHOUT(symlink);
    }
  }
};

TEST_P(NonRegularEntriesTest, TheAnalysisReadsAroundThem) {
  struct Case {
    const char* file;
    std::vector<std::string> absent;   // issues that need the file's content
    std::vector<std::string> present;  // issues that need only its existence or none of it
  };
  const Case cases[] = {
      {"pubspec.lock",
       {"missing_pubspec_lock", "dependency_lock_missing", "dependency_lock_invalid"},
       {"sdk_environment", "dependency_lock_unreadable"}},
      {"pubspec.yaml", {"missing_pubspec", "sdk_environment"}, {"android_configuration"}},
      {"android/app/build.gradle", {}, {"android_configuration", "sdk_environment"}},
      {"android/gradle/wrapper/gradle-wrapper.properties", {}, {"android_configuration"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    make_special(project.path() / c.file, GetParam());
    const Json report = analyze("Error: Gradle task assembleDebug failed with exit code 1\n");
    const std::vector<std::string> found = ids(report);
    for (const std::string& id : c.absent) {
      EXPECT_EQ(std::count(found.begin(), found.end(), id), 0) << id << " in " << report.dump();
    }
    for (const std::string& id : c.present) {
      EXPECT_EQ(std::count(found.begin(), found.end(), id), 1) << id << " in " << report.dump();
    }
    // Put the real file back for the next case.
    std::filesystem::remove(project.path() / c.file);
    project.write(c.file, std::string(c.file) == "pubspec.yaml"   ? kPubspec
                          : std::string(c.file) == "pubspec.lock" ? kLock
                                                                  : "\n");
  }
}

TEST_P(NonRegularEntriesTest, TheDependencyFixRefusesThem) {
  make_special(project.path() / "pubspec.yaml", GetParam());
  EXPECT_EQ(dispatcher.err("apply_safe_fix", {{"projectPath", project.str()},
                                              {"fixType", "dependency_update"},
                                              {"packageName", "http"},
                                              {"candidateVersion", "1.2.0"}}),
            "Failed to read pubspec.yaml: not a regular file");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonRegularEntriesTest,
                         ::testing::Values(Special::Fifo, Special::DevZero), [](const auto& info) {
                           return info.param == Special::Fifo ? "Pipe" : "LinkToDevZero";
                         });

}  // namespace
}  // namespace halbor::doctor
