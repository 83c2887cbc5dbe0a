// analyze_project_doctor from the command line: the answer on its channel, the auxiliary
// runs' diagnostics elsewhere.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/json.h"
#include "fake_flutter_listings.h"
#include "platform/process.h"
#include "support/expected_matchers.h"
#include "support/fake_tools.h"
#include "support/system_forms.h"

namespace halbor::doctor {
namespace {

using testing::doctor_fixture;

// The fixture is read in binary mode, so its line ends reach the payload unchanged.
std::string read_fixture(const std::string& name) {
  std::ifstream in(doctor_fixture(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns a pointer into `report`, or nullptr when no issue has this id. The pointer is valid only
// while `report` lives.
const core::Json* find_issue(const core::Json& report, std::string_view id) {
  for (const auto& issue : report["issues"]) {
    if (issue["id"] == id) return &issue;
  }
  return nullptr;
}

class DoctorCommandTest : public testing::FakeFlutterListings {
 protected:
  // Every test starts from the shop app's pubspec.yaml and pubspec.lock, with no Android or tool
  // setup.
  void SetUp() override {
    project.write("pubspec.yaml", read_fixture("shop_app/pubspec.yaml"));
    project.write("pubspec.lock", read_fixture("shop_app/pubspec.lock"));
  }
  // These are the command's arguments: the project directory and a recorded run output from the
  // fixtures.
  core::Json payload(const std::string& log) const {
    return core::Json{{"projectPath", project.str()}, {"output", read_fixture("outputs/" + log)}};
  }
};

TEST_F(DoctorCommandTest, TheCommandLineAnswerIsAloneOnStandardOutput) {
  // The calls file holds one command line, the command name followed by its JSON payload, and ends
  // in a line feed.
  project.write("calls", "analyze_project_doctor " +
                             payload("run_linux_package_api_errors.txt").dump() + "\n");
  platform::SpawnOptions options;
  // The program runs with "-" as its argument, and the calls file is fed to it as input.
  options.program = testing::invoke_path();
  options.args = {"-"};
  auto run = testing::run_captured_from_file(std::move(options), project.path() / "calls");
  ASSERT_OK(run);
  EXPECT_TRUE(run->status.success());

  const std::string& out = run->stdout_bytes;
  // The answer is "ok " followed by the report, and its only line feed is the final one. Any stray
  // diagnostic on standard output would break one of these two checks.
  ASSERT_TRUE(out.starts_with("ok {")) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  // substr(3) drops the "ok " prefix before parsing.
  const core::Json report = core::Json::parse(out.substr(3));
  const core::Json* root = find_issue(report, "root_dependency_compatibility");
  ASSERT_NE(root, nullptr) << out;
  EXPECT_EQ((*root)["evidence"][0],
            "archive — Uses UnmodifiableUint8ListView, which is unavailable in the current Dart "
            "SDK.");

  // The dependency listing's echo and the graph walk went to the standard error, as text
  // with the system's line ends (the C runtime's text mode writes CR LF on Windows).
  const std::string& err = run->stderr_bytes;
  const std::string end = testing::per_system("\n", "\r\n");
  EXPECT_NE(err.find("STDOUT:" + end + "{" + end + "  \"root\": \"shop_app\""), std::string::npos)
      << err;
  EXPECT_NE(err.find("[Doctor] Affected package: archive" + end +
                     "[Doctor] Direct parents found: {\"excel\"}" + end),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace halbor::doctor
