#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/fake_tools.h"
#include "support/system_forms.h"
#include "support/temp_project.h"

namespace halbor::insight {

// A machine with no developer tools: every variable of tool discovery unset, the home folder
// (where the Android SDK's default folder is looked for) empty and PATH naming only `bin`
// below the machine folder (no git, no shell tools, none of the real tools of this computer).
// Tests add tools to bin, or set PATH themselves.
class InsightMachine {
 public:
  InsightMachine() { root.mkdir("bin"); }

  // Writes a tool into the machine's bin folder, in the system's script language, and gives
  // its path.
  std::filesystem::path tool(std::string_view name, const testing::ToolScript& script) const {
    return testing::write_tool(root, "bin/" + std::string(name), script);
  }
  std::filesystem::path bin() const { return root.path() / "bin"; }
  std::string str() const { return root.str(); }

  testing::TempDir root;

 private:
  testing::ScopedEnv flutter_root_{"FLUTTER_ROOT", std::nullopt};
  testing::ScopedEnv android_home_{"ANDROID_HOME", std::nullopt};
  testing::ScopedEnv android_sdk_root_{"ANDROID_SDK_ROOT", std::nullopt};
  testing::ScopedEnv java_home_{"JAVA_HOME", std::nullopt};
  testing::ScopedEnv home_{testing::per_system("HOME", "LOCALAPPDATA"), root.str() + "/home"};
  testing::ScopedEnv path_{"PATH", bin().string()};
};

// A PATH value for the fake Flutter tool: its folder, then the system folders that hold git
// and the shell tools its scripts use.
inline std::string fake_flutter_path() {
  return testing::path_with_system_folders({testing::fake_tools_dir()});
}

}  // namespace halbor::insight
