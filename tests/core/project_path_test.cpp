#include "core/project_path.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace halbor::core {
namespace {

using testing::TempDir;

TEST(ResolveProjectPathTest, NonFoldersAreRefused) {
  TempDir dir;
  dir.write("file.txt", "x");
  for (std::string path :
       {std::string(), dir.str() + "/missing", dir.str() + "/file.txt", dir.str() + "/file.txt/"}) {
    auto result = resolve_project_path(path);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().message, "Project path is not a directory.") << path;
  }
}

TEST(ResolveProjectPathTest, SpellingsOfOneFolderGiveOneCanonicalPath) {
  TempDir dir;
  dir.mkdir("app/lib");
  std::filesystem::create_directory_symlink(dir.path() / "app", dir.path() / "link");
  const std::filesystem::path expected = dir.path() / "app";
  for (std::string path :
       {dir.str() + "/app", dir.str() + "/app/", dir.str() + "//app", dir.str() + "/app/./",
        dir.str() + "/app/lib/..", dir.str() + "/link", dir.str() + "/link/"}) {
    auto result = resolve_project_path(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(*result, expected) << path;
  }
}

}  // namespace
}  // namespace halbor::core
