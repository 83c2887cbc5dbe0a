/*
 * Checks the Windows path text helpers: joining a folder and a name, telling absolute from
 * relative text, and turning a filesystem path into UTF-8 text.
 */
#include "platform/path_text.h"

#include <gtest/gtest.h>

namespace halbor::platform {
namespace {

TEST(WindowsPathText, JoinsWithABackslashAndNormalisesBelowAVerbatimFolder) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\app", "lib", "C:\\app\\lib"},
      {"C:\\app\\", "lib", "C:\\app\\lib"},
      {"C:\\app/", "lib", "C:\\app/lib"},
      {"C:", "lib", "C:lib"},
      {"", "lib\\main.dart", "lib\\main.dart"},
      // Outside a verbatim folder forward slashes stay: the system reads both.
      {"C:\\app", "lib/main.js", "C:\\app\\lib/main.js"},
      {"\\\\?\\C:\\app", "lib/main.dart", "\\\\?\\C:\\app\\lib\\main.dart"},
      {"\\\\?\\C:\\app", "lib/./src/../main.dart", "\\\\?\\C:\\app\\lib\\main.dart"},
      {"\\\\?\\C:\\app", "../../../x", "\\\\?\\C:\\x"},
      {"\\\\?\\UNC\\server\\share\\app", "../../y", "\\\\?\\UNC\\server\\share\\y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(join_path_text(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
  }
}

// A drive without a separator, or one leading separator, still depends on a current drive or
// folder, so it counts as relative.
TEST(WindowsPathText, AbsoluteMeansADriveRootAShareOrAVerbatimPath) {
  for (const char* absolute :
       {"C:\\x", "c:/x", "\\\\server\\share", "//server/share", "\\\\?\\C:\\x"}) {
    EXPECT_TRUE(is_absolute_path_text(absolute)) << absolute;
  }
  for (const char* relative : {"lib\\main.dart", "C:main.dart", "\\lib", "/lib", ""}) {
    EXPECT_FALSE(is_absolute_path_text(relative)) << relative;
  }
}

// Characters outside the basic plane convert too, and a lone surrogate is replaced rather than
// failing.
TEST(WindowsPathText, PathTextIsUtf8) {
  EXPECT_EQ(path_string(std::filesystem::path(L"C:\\caf\u00e9\\\U0001F600")),
            "C:\\caf\xC3\xA9\\\xF0\x9F\x98\x80");
  // A lone surrogate cannot be UTF-8.
  EXPECT_EQ(path_string(std::filesystem::path(std::wstring(L"a\xD800"
                                                           L"b"))),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace halbor::platform
