#include "project/pub_manifest.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/project_path.h"
#include "support/system_forms.h"
#include "support/system_gaps.h"
#include "support/temp_project.h"

namespace halbor::project {
namespace {

using testing::TempDir;

// A pub workspace as `dart create` and pub leave it: the root lists its packages, each
// package opts in with `resolution: workspace`, and `pub get` writes the one lock at the root.
class PubWorkspaceTest : public ::testing::Test {
 protected:
  TempDir repo;

  PubWorkspaceTest() {
    repo.write(
        "pubspec.yaml",
        "name: _\npublish_to: none\nenvironment:\n  sdk: ^3.6.0\n"
        "workspace:\n  - apps/shop\n  - ./packages/core/\n  - packages/tools\n  - examples/demo\n"
        "  - plugins/camera_*/\n  - widgets/**\n");
    repo.write("pubspec.lock",
               "packages:\n  http:\n    dependency: transitive\n    description:\n"
               "      name: http\n      url: \"https://pub.dev\"\n    source: hosted\n"
               "    version: \"1.2.2\"\nsdks:\n  dart: \">=3.6.0 <4.0.0\"\n");
    member("apps/shop",
           "name: shop\nresolution: workspace\ndependencies:\n  flutter:\n"
           "    sdk: flutter\n  core: ^1.0.0\n");
    member("packages/core", "name: core\nversion: 1.0.0\nresolution: workspace\n");
    // A package that is itself a workspace inside the outer one.
    member("packages/tools", "name: tools\nresolution: workspace\nworkspace:\n  - cli\n");
    member("packages/tools/cli", "name: cli\nresolution: workspace\n");
    // Opted in, but no workspace lists it: pub refuses it; its own folder is all we know.
    member("packages/stray", "name: stray\nresolution: workspace\n");
    // Listed by a glob, as newer pub versions allow; the glob matches one folder level.
    member("plugins/camera_android", "name: camera_android\nresolution: workspace\n");
    member("plugins/camera_android/example",
           "name: camera_android_example\nresolution: workspace\n");
    member("plugins/video", "name: video\nresolution: workspace\n");
    // "**" reaches members at any depth below it.
    member("widgets/button", "name: button\nresolution: workspace\n");
    member("widgets/button/example", "name: button_example\nresolution: workspace\n");
    member("widgets/build/generated", "name: generated\nresolution: workspace\n");
    // Listed, but not opted in: a standalone package with its own lock.
    member("examples/demo", "name: demo\n");
    repo.write("examples/demo/pubspec.lock", "packages: {}\n");
  }

  std::filesystem::path at(const std::string& relative) const {
    return relative.empty() ? repo.path() : repo.path() / relative;
  }

  void member(const std::string& folder, const std::string& pubspec) {
    repo.write(folder + "/pubspec.yaml", pubspec);
  }
};

// Each package of the fixture below `repo_root` (the fixture's folder in some spelling) and
// the folder whose lock it resolves with.
void expect_workspace_roots(const std::filesystem::path& repo_root) {
  struct Case {
    const char* folder;
    std::optional<std::string> root;  // relative to the repository
  };
  const Case cases[] = {
      {"apps/shop", ""},
      {"packages/core", ""},
      {"packages/tools", ""},
      {"packages/tools/cli", ""},
      {"packages/stray", std::nullopt},
      {"plugins/camera_android", ""},
      {"plugins/camera_android/example", std::nullopt},
      {"plugins/video", std::nullopt},
      {"widgets/button", ""},
      {"widgets/button/example", ""},
      {"examples/demo", std::nullopt},
      {"", std::nullopt},
  };
  const auto at = [&](const std::string& relative) {
    return relative.empty() ? repo_root : (repo_root / relative).make_preferred();
  };
  for (const Case& c : cases) {
    const std::filesystem::path folder = at(c.folder);
    const PubProject pub = read_pub_project(folder);
    // A root is found among the canonical parents of the folder.
    const std::filesystem::path owner = c.root ? testing::verbatim(at(*c.root)) : folder;
    EXPECT_EQ(pub.workspace_root, c.root ? std::optional(owner) : std::nullopt) << c.folder;
    EXPECT_EQ(pub.lock.path, owner / "pubspec.lock") << c.folder;
    EXPECT_EQ(pub.pubspec.state, YamlFileState::Parsed) << c.folder;
  }
}

TEST_F(PubWorkspaceTest, PackagesResolveWithTheirWorkspaceRootsLock) {
  expect_workspace_roots(repo.path());
  const PubProject shop = read_pub_project(repo.path() / "apps" / "shop");
  ASSERT_EQ(shop.lock.state, YamlFileState::Parsed);
  EXPECT_TRUE(shop.lock.content.has_packages);
  EXPECT_EQ(read_pub_project(repo.path() / "packages" / "stray").lock.state,
            YamlFileState::Missing);
}

// The workbench opens a project by its canonical path, which on Windows is verbatim
// ("\\?\C:\..."): the system reads such a path literally, so a member written
// "packages/core" must be joined in the system's form to be found.
TEST_F(PubWorkspaceTest, MembersAreFoundBelowTheCanonicalRoot) {
  const auto root = core::resolve_project_path(repo.str());
  ASSERT_TRUE(root) << root.error().message;
  expect_workspace_roots(*root);
  EXPECT_EQ(workspace_package_names(*root),
            (std::unordered_set<std::string>{"_", "shop", "core", "tools", "cli", "camera_android",
                                             "button", "button_example"}));
  const PubProject core = read_pub_project(*root / "packages" / "core");
  EXPECT_EQ(lock_file_name(core),
            core::path_text(*root) + testing::per_system("/pubspec.lock", "\\pubspec.lock"));
  EXPECT_TRUE(core.workspace_packages.contains("cli"));
}

// pub writes no lock entry for the workspace's own packages; these names stand in for them.
TEST_F(PubWorkspaceTest, TheWorkspacesOwnPackages) {
  const auto names = workspace_package_names(repo.path());
  EXPECT_EQ(names, (std::unordered_set<std::string>{"_", "shop", "core", "tools", "cli",
                                                    "camera_android", "button", "button_example"}));
  EXPECT_EQ(read_pub_project(repo.path() / "apps" / "shop").workspace_packages, names);
  EXPECT_TRUE(read_pub_project(repo.path() / "examples" / "demo").workspace_packages.empty());
}

TEST_F(PubWorkspaceTest, WorkspaceWithoutALockYetNamesTheRootsLock) {
  std::filesystem::remove(repo.path() / "pubspec.lock");
  const PubProject shop = read_pub_project(repo.path() / "apps" / "shop");
  EXPECT_EQ(shop.lock.state, YamlFileState::Missing);
  EXPECT_EQ(shop.lock.path, testing::verbatim(repo.path()) / "pubspec.lock");
}

TEST(YamlFileTest, StatesOfAFile) {
  TempDir folder;
  folder.write("good.yaml", "name: app\n");
  folder.write("bad.yaml", "name: [app\n");
  folder.mkdir("folder.yaml");
  struct Case {
    const char* name;
    YamlFileState state;
    bool text;
    std::string error;
  };
  const Case cases[] = {
      {"good.yaml", YamlFileState::Parsed, true, ""},
      {"bad.yaml", YamlFileState::Invalid, true, ""},
      {"none.yaml", YamlFileState::Missing, false, ""},
      {"folder.yaml", YamlFileState::Unreadable, false,
       testing::error_text("Is a directory (os error 21)", 5)},
      {"fifo.yaml", YamlFileState::Unreadable, false, "not a regular file"},
  };
  for (const Case& c : cases) {
    if (std::string_view(c.name) == "fifo.yaml") {
      HALBOR_SKIP_WITHOUT(fifo);
      ASSERT_TRUE(testing::make_fifo(folder.path() / c.name));
    }
    const YamlFile file = read_yaml_file(folder.path() / c.name);
    EXPECT_EQ(file.state, c.state) << c.name;
    EXPECT_EQ(!file.text.empty(), c.text) << c.name;
    EXPECT_EQ(file.document.has_value(), c.state == YamlFileState::Parsed) << c.name;
    EXPECT_EQ(file.error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace halbor::project
