/*
 * Checks resolve_project_path: anything that is not an existing folder is refused with one
 * message, and every spelling of one folder, through a directory link too, resolves to the same
 * path.
 */
#include "core/project_path.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/system_forms.h"
#include "support/system_gaps.h"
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
  const std::filesystem::path expected = testing::verbatim(dir.path() / "app");
  const auto expect_canonical = [&](const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      auto result = resolve_project_path(path);
      ASSERT_TRUE(result) << path;
      // native() compares the exact stored form, so trailing slashes, doubled slashes, . and ..
      // must all be gone from the result.
      EXPECT_EQ(result->native(), expected.native()) << path;
    }
  };
  expect_canonical({dir.str() + "/app", dir.str() + "/app/", dir.str() + "//app",
                    dir.str() + "/app/./", dir.str() + "/app/lib/.."});
  // The spellings above are checked before any skip, so machines without symlinks still run them.
  HALBOR_SKIP_WITHOUT(symlink);
  std::filesystem::create_directory_symlink(dir.path() / "app", dir.path() / "link");
  expect_canonical({dir.str() + "/link", dir.str() + "/link/"});
}

}  // namespace
}  // namespace halbor::core
