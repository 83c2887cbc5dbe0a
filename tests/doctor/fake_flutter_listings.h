#pragma once

// The fake Flutter tool's dependency and outdated-package listings for the doctor's tests:
// discovery finds only the fake launcher, and each test picks listings through the
// HALBOR_FAKE_PUB_ variables of the scripts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/temp_project.h"

namespace halbor::testing {

inline std::filesystem::path doctor_fixture(const std::string& name) {
  return fixtures_dir() / "doctor-output" / name;
}

// The runs the fake tool recorded in `dir`'s file `name`: one "folder\n[arg][arg]...\n" block
// per run. A batch stand-in ends its lines with CR LF; the runs read the same either way.
inline std::string recorded_runs(const TempDir& dir, std::string_view name) {
  std::string text = dir.read(name).value_or("");
  std::erase(text, '\r');
  return text;
}

class FakeFlutterListings : public ::testing::Test {
 protected:
  TempDir project;
  ScopedEnv flutter_root{"FLUTTER_ROOT", std::nullopt};
  ScopedEnv deps{"HALBOR_FAKE_PUB_DEPS", std::nullopt};
  ScopedEnv deps_stderr{"HALBOR_FAKE_PUB_DEPS_STDERR", std::nullopt};
  ScopedEnv deps_exit{"HALBOR_FAKE_PUB_DEPS_EXIT", std::nullopt};
  ScopedEnv outdated{"HALBOR_FAKE_PUB_OUTDATED", std::nullopt};
  ScopedEnv outdated_stderr{"HALBOR_FAKE_PUB_OUTDATED_STDERR", std::nullopt};
  ScopedEnv outdated_exit{"HALBOR_FAKE_PUB_OUTDATED_EXIT", std::nullopt};
  ScopedEnv record{"HALBOR_FAKE_PUB_RECORD", project.str() + "/.record"};
  ScopedPath path{{fake_tools_dir()}};

  // What the fake tool was asked: one "folder\n[arg][arg]...\n" block per run.
  std::string recorded() const { return recorded_runs(project, ".record"); }
};

}  // namespace halbor::testing
