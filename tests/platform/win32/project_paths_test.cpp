// The Windows path forms the commands answer: canonical project folders in the verbatim form,
// names below them joined with backslashes, relative paths with forward slashes.

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/project_path.h"
#include "support/fake_tools.h"
#include "support/temp_project.h"

namespace halbor::testing {
namespace {

using core::Json;

std::string verbatim(const TempDir& dir) {
  auto canonical = core::resolve_project_path(dir.str());
  EXPECT_TRUE(canonical);
  return canonical ? core::path_text(*canonical) : std::string();
}

// Builds a plain-text, case-sensitive search request over the whole project, with no include or
// exclude filters.
Json search(const std::string& project, const std::string& query) {
  return Json{{"projectPath", project}, {"query", query}, {"caseSensitive", true},
              {"wholeWord", false},     {"regex", false}, {"filesToInclude", ""},
              {"filesToExclude", ""}};
}

TEST(WindowsProjectPaths, ProjectFoldersResolveToTheVerbatimForm) {
  TempDir dir;
  dir.mkdir("app/lib");
  const std::string app = verbatim(dir) + "\\app";
  // Backslashes, a trailing forward slash, a .. segment and the verbatim form itself must all
  // resolve to the same canonical text.
  for (const std::string& spelling :
       {dir.str() + "\\app", dir.str() + "/app/", dir.str() + "\\app\\lib\\..", app}) {
    auto resolved = core::resolve_project_path(spelling);
    ASSERT_TRUE(resolved) << spelling;
    EXPECT_EQ(core::path_text(*resolved), app) << spelling;
  }
  // Checked separately so a wrong canonical form fails even when every spelling agrees on it.
  EXPECT_TRUE(app.starts_with("\\\\?\\")) << app;
  auto missing = core::resolve_project_path(dir.str() + "\\missing");
  ASSERT_FALSE(missing);
  // A folder that does not exist fails with this message instead of resolving.
  EXPECT_EQ(missing.error().message, "Project path is not a directory.");
}

TEST(WindowsProjectPaths, DetectionAnswersTheVerbatimFolder) {
  TempDir dir;
  dir.write("pubspec.yaml", "name: fixture_app\nenvironment:\n  sdk: ^3.5.0\n");
  Dispatcher dispatcher;
  // Asked with the ordinary spelling, detection still answers the verbatim folder.
  const Json answer = dispatcher.ok("detect_project", Json{{"path", dir.str()}});
  EXPECT_EQ(answer.at("project_path"), verbatim(dir));
}

TEST(WindowsProjectPaths, SearchAndReplaceAnswerVerbatimFilesAndForwardSlashedRelatives) {
  TempDir dir;
  dir.write("lib/src/main.dart", "void main() => print('hello');\n");
  const std::string root = verbatim(dir);
  Dispatcher dispatcher;
  // The request uses the ordinary folder spelling. The answer gives the file as the verbatim root
  // joined with backslashes, and the relative path with forward slashes.
  const Json matches = dispatcher.ok("search_project", search(dir.str(), "hello"));
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].at("file_path"), root + "\\lib\\src\\main.dart");
  EXPECT_EQ(matches[0].at("relative_path"), "lib/src/main.dart");

  // The replace request is the search request plus a replacement field, and it answers the same
  // two path forms.
  Json replace = search(dir.str(), "hello");
  replace["replacement"] = "bye";
  const Json replaced = dispatcher.ok("replace_in_project", replace);
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0].at("file_path"), root + "\\lib\\src\\main.dart");
  EXPECT_EQ(replaced[0].at("relative_path"), "lib/src/main.dart");
  // The file on disk has really changed; the reads below expect the new text.
  EXPECT_EQ(dir.read("lib/src/main.dart"), "void main() => print('bye');\n");

  // A search hit's path, and a relative path below the verbatim folder, are read back.
  EXPECT_EQ(dispatcher.ok("read_project_file",
                          Json{{"projectPath", root}, {"filePath", "lib/./src/../src/main.dart"}}),
            "void main() => print('bye');\n");
  // With an empty project path, the absolute file path from the search hit is read directly.
  EXPECT_EQ(dispatcher.ok("read_project_file",
                          Json{{"projectPath", ""}, {"filePath", matches[0].at("file_path")}}),
            "void main() => print('bye');\n");
}

TEST(WindowsProjectPaths, ANonAsciiProjectAnswersItsNamesInUtf8) {
  // "prøve-app" and "grüße.dart": the page sends and gets the names as UTF-8 text.
  const std::string app = "pr\xC3\xB8ve-app";
  const std::string file =
      "gr\xC3\xBC\xC3\x9F"
      "e.dart";
  TempDir dir;
  dir.write(app + "/pubspec.yaml",
            "name: proeve_app\nenvironment:\n  sdk: ^3.5.0\ndependencies:\n  flutter:\n"
            "    sdk: flutter\n");
  dir.write(app + "/lib/main.dart",
            "import 'gr\xC3\xBC\xC3\x9F"
            "e.dart';\n");
  dir.write(app + "/lib/" + file, "String hello() => 'hall\xC3\xB8j';\n");
  // The expected root joins the canonical temp folder and the UTF-8 folder name, so both must
  // survive conversion byte for byte.
  const std::string root = verbatim(dir) + "\\" + app;
  Dispatcher dispatcher;

  // Detection is asked with the ordinary spelling, yet answers the verbatim UTF-8 root. It
  // recognises the framework from the sdk dependency in the manifest.
  const Json detected = dispatcher.ok("detect_project", Json{{"path", dir.str() + "\\" + app}});
  EXPECT_EQ(detected.at("project_path"), root);
  EXPECT_EQ(detected.at("framework"), "flutter");

  // Exactly two entries come back, the non-ASCII file first, each with its name in UTF-8 and a
  // verbatim backslashed path.
  const Json listed = dispatcher.ok("list_project_files", Json{{"path", root + "\\lib"}});
  ASSERT_EQ(listed.size(), 2u) << listed.dump();
  EXPECT_EQ(listed[0].at("name"), file);
  EXPECT_EQ(listed[0].at("path"), root + "\\lib\\" + file);
  EXPECT_EQ(listed[1].at("name"), "main.dart");

  EXPECT_EQ(
      dispatcher.ok("read_project_file", Json{{"projectPath", root}, {"filePath", "lib/" + file}}),
      "String hello() => 'hall\xC3\xB8j';\n");
  const std::string written = "lib/m\xC3\xA5l/n\xC3\xA6ste.dart";  // "mål/næste.dart"
  // The write names a folder that does not exist yet; reading it back from disk shows the folder
  // was created below the project.
  dispatcher.ok("write_project_file",
                Json{{"projectPath", root}, {"filePath", written}, {"content", "// ny\n"}});
  EXPECT_EQ(dir.read(app + "/" + written), "// ny\n");
  // An absolute verbatim path from the listing is accepted as the file path too.
  EXPECT_EQ(dispatcher.ok("read_project_file",
                          Json{{"projectPath", root}, {"filePath", listed[0].at("path")}}),
            "String hello() => 'hall\xC3\xB8j';\n");

  // A UTF-8 query is matched against the file's UTF-8 content and finds exactly the one file.
  const Json matches = dispatcher.ok("search_project", search(root, "hall\xC3\xB8j"));
  ASSERT_EQ(matches.size(), 1u) << matches.dump();
  EXPECT_EQ(matches[0].at("file_path"), root + "\\lib\\" + file);
  EXPECT_EQ(matches[0].at("relative_path"), "lib/" + file);
}

// A Flutter app, and the stand-in SDK's bin folder on PATH, where `where flutter` lists the
// extensionless POSIX script before flutter.bat beside it; flutter.bat is what runs.
class BatchLauncherTest : public ::testing::Test {
 protected:
  // Each test gets a fresh minimal app: only a manifest and an entry file.
  BatchLauncherTest() {
    dir.write("pubspec.yaml", "name: fixture_app\n");
    dir.write("lib/main.dart", "void main() {}\n");
  }
  TempDir dir;
  // The fake tools folder is on PATH and FLUTTER_ROOT is cleared for the fixture's lifetime, so
  // the launcher can only be found through PATH.
  ScopedPath path{{fake_tools_dir()}};
  ScopedEnv root{"FLUTTER_ROOT", std::nullopt};
  Dispatcher dispatcher;
};

TEST_F(BatchLauncherTest, ABuildRunsTheOneBesideTheScriptOnPath) {
  const Json answer = dispatcher.ok(
      "flutter_build", Json{{"projectPath", dir.str()}, {"target", "web"}, {"mode", "release"}});
  // The backslashed entry path in the output shows the batch launcher ran the build.
  EXPECT_NE(answer.at("output").get<std::string>().find("Compiling lib\\main.dart for the Web"),
            std::string::npos)
      << answer.dump();
  // The artifact path is answered below the verbatim project folder.
  EXPECT_EQ(answer.at("artifact_path"), verbatim(dir) + "\\build\\web");
}

TEST_F(BatchLauncherTest, TheDoctorsPubRunsTakeTheOneBesideTheScriptOnPath) {
  // The verification alone: pub get, then analyze, both through flutter.bat (the script,
  // started as a program, fails on Windows).
  const Json report =
      dispatcher.ok("apply_safe_fix", Json{{"projectPath", dir.str()}, {"fixType", "pub_get"}});
  // Success is read from the analyzer's clean-report text inside the fix's answer.
  EXPECT_NE(report.get<std::string>().find("No issues found!"), std::string::npos) << report.dump();
}

TEST(WindowsProjectPaths, TheDefaultTerminalFolderIsTheProfileElseTheHomeDrivesPath) {
  Dispatcher dispatcher;
  {
    ScopedEnv profile("USERPROFILE", "C:\\Users\\ann");
    // The terminal folder follows the same variables as the home directory.
    EXPECT_EQ(dispatcher.ok("get_default_terminal_directory", Json::object()), "C:\\Users\\ann");
  }
  ScopedEnv profile("USERPROFILE", std::nullopt);
  ScopedEnv drive("HOMEDRIVE", "D:");
  ScopedEnv folder("HOMEPATH", "\\Home");
  EXPECT_EQ(dispatcher.ok("get_default_terminal_directory", Json::object()), "D:\\Home");
  ScopedEnv no_folder("HOMEPATH", std::nullopt);
  // With no complete source left, the command answers an error instead of a folder.
  EXPECT_EQ(dispatcher.err("get_default_terminal_directory", Json::object()),
            "Unable to determine user home directory.");
}

}  // namespace
}  // namespace halbor::testing
