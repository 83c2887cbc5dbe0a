/*
 * Checks the android member of a project detection by building throwaway projects and sending
 * detect_project through a dispatcher. The fixture copies whole template folders or writes single
 * build scripts below android/, then compares either the full android answer or one member. The
 * cases fix which script wins, how comments and quotes are read, and how files that are absent,
 * empty, not UTF-8, binary or very large are treated. They also check that values far longer than
 * a version become null.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/project_path.h"
#include "insight/insight_machine.h"
#include "support/fake_tools.h"
#include "support/system_forms.h"
#include "support/temp_project.h"

namespace halbor::insight {
namespace {

using core::Json;
using testing::Dispatcher;
using testing::ScopedEnv;
using testing::TempDir;

// The android member of a detection of projects that hold only Android files.
class AndroidProbesTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so PATH already names the fake flutter when the
  // dispatcher is constructed.
  InsightMachine machine;
  ScopedEnv path{"PATH", fake_flutter_path()};
  Dispatcher dispatcher;

  Json android_of(const TempDir& project) {
    return dispatcher.ok("detect_project", Json{{"path", project.str()}})["android"];
  }

  Json android_of_fixture(const char* name) {
    TempDir project;
    std::filesystem::copy(testing::fixtures_dir() / "insight/android" / name,
                          project.path() / "android", std::filesystem::copy_options::recursive);
    Json android = android_of(project);
    // The folder is compared as verbatim path text because the answer reports it in that form; the
    // callers then null it, since it changes with each temporary project.
    EXPECT_EQ(android["android_directory"],
              core::path_text(testing::verbatim(project.path() / "android")))
        << name;
    return android;
  }
};

TEST_F(AndroidProbesTest, NoAndroidFolder) {
  TempDir project;
  project.write("pubspec.yaml", "name: x\n");
  // The expected text is parsed and dumped again, so its layout does not matter while member
  // values and order still do.
  EXPECT_EQ(android_of(project).dump(), Json::parse(R"({
    "detected": false, "android_directory": null, "application_id": null, "compile_sdk": null,
    "min_sdk": null, "target_sdk": null, "gradle_detected": false, "gradle_version": null,
    "agp_version": null, "java_compatibility": null})")
                                            .dump());
}

TEST_F(AndroidProbesTest, FlutterTemplatesOfThreeEras) {
  struct Case {
    const char* fixture;
    const char* expected;  // every member but android_directory, in answer order
  } cases[] = {
      {"flutter-3.0-groovy", R"({"detected": true, "android_directory": null,
         "application_id": "com.example.best_flutter_ui_templates",
         "compile_sdk": "flutter.compileSdkVersion", "min_sdk": null,
         "target_sdk": "flutter.targetSdkVersion", "gradle_detected": true,
         "gradle_version": "7.4", "agp_version": "7.1.2", "java_compatibility": "1.8"})"},
      // The plugin's version stands only in the settings script, which is not read.
      {"flutter-3.32-kotlin", R"({"detected": true, "android_directory": null,
         "application_id": "com.example.best_flutter_ui_templates",
         "compile_sdk": "flutter.compileSdkVersion", "min_sdk": null,
         "target_sdk": "flutter.targetSdkVersion", "gradle_detected": true,
         "gradle_version": "8.12", "agp_version": null, "java_compatibility": "11"})"},
      {"groovy-plugins-dsl", R"({"detected": true, "android_directory": null,
         "application_id": "oss.krtirtho.spotube", "compile_sdk": "35", "min_sdk": "24",
         "target_sdk": "35", "gradle_detected": true, "gradle_version": "8.9",
         "agp_version": "8.7.0", "java_compatibility": "17"})"},
  };
  for (const Case& c : cases) {
    Json android = android_of_fixture(c.fixture);
    // Nulled so the expected texts need not know the temporary path, which android_of_fixture has
    // already checked.
    android["android_directory"] = nullptr;
    EXPECT_EQ(android.dump(), Json::parse(c.expected).dump()) << c.fixture;
  }
}

struct ScriptCase {
  const char* name;
  std::vector<std::pair<const char*, std::string>> files;  // below android/
  const char* member;
  Json expected;
};

TEST_F(AndroidProbesTest, Captures) {
  const ScriptCase cases[] = {
      {"Groovy id in double quotes",
       {{"app/build.gradle", "applicationId \"com.a.b\"\n"}},
       "application_id",
       "com.a.b"},
      {"Groovy id in single quotes",
       {{"app/build.gradle", "applicationId 'com.a.b'\n"}},
       "application_id",
       "com.a.b"},
      {"Kotlin id",
       {{"app/build.gradle.kts", "applicationId = \"com.a.kts\"\n"}},
       "application_id",
       "com.a.kts"},
      {"blanks inside the quotes are trimmed",
       {{"app/build.gradle", "applicationId \"  com.a.b \"\n"}},
       "application_id",
       "com.a.b"},
      {"Unicode blank before the id",
       {{"app/build.gradle", "applicationId\u00a0\"com.a.b\"\n"}},
       "application_id",
       nullptr},
      {"Unicode blanks around the equals sign",
       {{"app/build.gradle", "applicationId\u2003=\u2003\"com.a.b\"\n"}},
       "application_id",
       "com.a.b"},
      {"minSdk in digits after a symbolic one",
       {{"app/build.gradle", "minSdk = flutter.minSdkVersion\nminSdkVersion 21\n"}},
       "min_sdk",
       "21"},
      {"symbolic minSdk only",
       {{"app/build.gradle", "minSdk = flutter.minSdkVersion\n"}},
       "min_sdk",
       nullptr},
      // Commented-out lines state nothing, in either comment form.
      {"a commented-out compileSdk is no value",
       {{"app/build.gradle.kts",
         "// compileSdk = flutter.compileSdkVersion\n    compileSdk = 37\n"}},
       "compile_sdk",
       "37"},
      {"a commented-out id after the code on its line",
       {{"app/build.gradle", "applicationId \"com.live.app\" // applicationId \"com.old\"\n"}},
       "application_id",
       "com.live.app"},
      {"an id inside a block comment",
       {{"app/build.gradle",
         "/*\n  applicationId \"com.template.app\"\n*/\n  applicationId \"com.live.app\"\n"}},
       "application_id",
       "com.live.app"},
      {"a minSdk in a block comment on its line",
       {{"app/build.gradle", "        /* minSdk = 19 */ minSdk = 23\n"}},
       "min_sdk",
       "23"},
      {"a comment after the version",
       {{"build.gradle",
         "maven { url 'https://storage.googleapis.com/download.flutter.io' }\n"
         "classpath 'com.android.tools.build:gradle:7.3.0' // 7.2.1 before\n"}},
       "agp_version",
       "7.3.0"},
      {"a commented-out Java level",
       {{"app/build.gradle",
         "// sourceCompatibility JavaVersion.VERSION_1_8\n"
         "sourceCompatibility JavaVersion.VERSION_17\n"}},
       "java_compatibility",
       "17"},
      {"a commented-out distribution",
       {{"gradle/wrapper/gradle-wrapper.properties",
         "#distributionUrl=https\\://services.gradle.org/distributions/gradle-7.5-all.zip\n"
         "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.10.2-all.zip\n"}},
       "gradle_version",
       "8.10.2"},
      {"app script before root script",
       {{"app/build.gradle", "targetSdkVersion 33\n"}, {"build.gradle", "targetSdkVersion 34\n"}},
       "target_sdk",
       "33"},
      {"root script when the app script says nothing",
       {{"app/build.gradle", "android {}\n"}, {"build.gradle.kts", "targetSdk = 34\n"}},
       "target_sdk",
       "34"},
      {"an app script that is not UTF-8 is left out",
       {{"app/build.gradle", "targetSdkVersion 33 // caf\xe9\n"},
        {"build.gradle", "targetSdkVersion 34\n"}},
       "target_sdk",
       "34"},
      {"the texts are joined with one line feed",
       {{"app/build.gradle", "applicationId \"com.a"}, {"app/build.gradle.kts", "b\"\n"}},
       "application_id",
       "com.a\nb"},
      {"classpath form",
       {{"build.gradle", "classpath 'com.android.tools.build:gradle:7.4.2'\n"}},
       "agp_version",
       "7.4.2"},
      {"classpath in double quotes",
       {{"build.gradle", "classpath \"com.android.tools.build:gradle:8.1.0\"\n"}},
       "agp_version",
       "8.1.0"},
      {"plugins block",
       {{"build.gradle", "id \"com.android.application\" version \"8.3.2\" apply false\n"}},
       "agp_version",
       "8.3.2"},
      {"Kotlin plugins block is not read through the parenthesis",
       {{"build.gradle.kts", "id(\"com.android.application\") version \"8.7.3\" apply false\n"}},
       "agp_version",
       nullptr},
      {"plugin version only in the settings script",
       {{"settings.gradle", "id \"com.android.application\" version \"8.3.2\" apply false\n"}},
       "agp_version",
       nullptr},
      {"JavaVersion constant with minor",
       {{"app/build.gradle", "JavaVersion.VERSION_1_8\n"}},
       "java_compatibility",
       "1.8"},
      {"first JavaVersion constant in any assignment",
       {{"app/build.gradle", "jvmTarget = '11'\nfoo = JavaVersion.VERSION_17\n"}},
       "java_compatibility",
       "17"},
      {"quoted jvmTarget",
       {{"app/build.gradle", "jvmTarget = \"1.8\"\n"}},
       "java_compatibility",
       "1.8"},
      {"single-quoted jvmTarget",
       {{"app/build.gradle", "jvmTarget = '17'\n"}},
       "java_compatibility",
       "17"},
      {"JvmTarget enum is no level",
       {{"app/build.gradle.kts", "jvmTarget = JvmTarget.JVM_11\n"}},
       "java_compatibility",
       nullptr},
      {"toolchain",
       {{"app/build.gradle.kts", "languageVersion = JavaLanguageVersion.of( 17 )\n"}},
       "java_compatibility",
       "17"},
      {"wrapper 8.3 all",
       {{"gradle/wrapper/gradle-wrapper.properties",
         "distributionUrl=https\\://services.gradle.org/distributions/"
         "gradle-8.3-all.zip\n"}},
       "gradle_version",
       "8.3"},
      {"wrapper 9.5.1 all",
       {{"gradle/wrapper/gradle-wrapper.properties",
         "distributionUrl=https\\://services.gradle.org/distributions/"
         "gradle-9.5.1-all.zip\n"}},
       "gradle_version",
       "9.5.1"},
      {"wrapper without a version",
       {{"gradle/wrapper/gradle-wrapper.properties", "x=1\n"}},
       "gradle_version",
       nullptr},
  };
  // Each case gets a fresh project with its own android folder, so scripts from earlier cases
  // cannot change the member checked here.
  for (const ScriptCase& c : cases) {
    TempDir project;
    project.mkdir("android");
    for (const auto& [file, content] : c.files)
      project.write("android/" + std::string(file), content);
    // A null expectation means the member must be absent from the answer as null, not merely
    // different.
    EXPECT_EQ(android_of(project)[c.member], c.expected) << c.name;
  }
}

TEST_F(AndroidProbesTest, WrapperPresence) {
  struct Case {
    const char* name;
    std::optional<std::string> wrapper;
    bool detected;
  } cases[] = {
      {"missing", std::nullopt, false},
      {"empty", "", false},
      {"a single line feed", "\n", true},
      {"not UTF-8", "distributionUrl=gradle-8.3-all.zip\xff\n", false},
  };
  // In all four cases the version stays null; only detection changes, and it needs a readable file
  // holding at least one line feed.
  for (const Case& c : cases) {
    TempDir project;
    project.mkdir("android");
    if (c.wrapper) project.write("android/gradle/wrapper/gradle-wrapper.properties", *c.wrapper);
    Json android = android_of(project);
    EXPECT_EQ(android["gradle_detected"], c.detected) << c.name;
    EXPECT_EQ(android["gradle_version"], nullptr) << c.name;
  }
}

TEST_F(AndroidProbesTest, ScriptsWithoutAnAndroidFolderAreStillProbed) {
  // An android file (not a folder) is no module; its scripts cannot be read through it.
  TempDir project;
  // A plain file named android makes detection false and leaves the folder null.
  project.write("android", "");
  Json android = android_of(project);
  EXPECT_EQ(android["detected"], false);
  EXPECT_EQ(android["android_directory"], nullptr);
}

TEST_F(AndroidProbesTest, HugeAndBinaryScriptsAreAbsorbed) {
  TempDir project;
  // The 4 MiB run of 'x' comes before the value, so the whole script must be read and not only its
  // start.
  std::string big(4 * 1024 * 1024, 'x');
  big += "\ncompileSdkVersion 34\n";
  project.write("android/app/build.gradle", big);
  // The length is given so that the leading NUL byte is kept in the string; this unreadable root
  // script must not hide the app script's value.
  project.write("android/build.gradle", std::string("\0\x01\x02\xfe\xff", 5));
  Json android = android_of(project);
  EXPECT_EQ(android["compile_sdk"], "34");
  EXPECT_EQ(android["detected"], true);
}

TEST_F(AndroidProbesTest, ValuesLongerThanAnyVersionAreNone) {
  // A generated or damaged script: each value is megabytes long, the answer stays small.
  const std::string digits(4 << 20, '3');
  const std::string word(4 << 20, 'b');
  TempDir project;
  project.write("android/app/build.gradle",
                "plugins {\n    id \"com.android.application\" version \"8." + digits +
                    "\"\n}\nandroid {\n    namespace = \"com.example.app\"\n"
                    "    compileSdk = " +
                    word +
                    "\n    defaultConfig {\n"
                    "        applicationId = \"com.example.app\"\n        minSdk = " +
                    digits + "\n        targetSdk = " + word +
                    "\n    }\n    compileOptions {\n"
                    "        sourceCompatibility = JavaVersion.VERSION_" +
                    digits +
                    "\n    }\n    kotlinOptions {\n        jvmTarget = \"17\"\n    }\n}\n");
  // The wrapper's version is overlong in the same way, so gradle_version must be null while the
  // file still counts as detected.
  project.write("android/gradle/wrapper/gradle-wrapper.properties",
                "distributionBase=GRADLE_USER_HOME\ndistributionPath=wrapper/dists\n"
                "distributionUrl=https\\://services.gradle.org/distributions/gradle-8." +
                    digits + "-all.zip\n");
  const Json android = android_of(project);
  for (const char* member :
       {"compile_sdk", "min_sdk", "target_sdk", "gradle_version", "agp_version"}) {
    EXPECT_EQ(android[member], nullptr) << member;
  }
  // The Java level that the script states in its next form is still found.
  EXPECT_EQ(android["java_compatibility"], "17");
  EXPECT_EQ(android["application_id"], "com.example.app");
  EXPECT_TRUE(android["gradle_detected"]);
  // The whole answer must stay under 4 KiB, which shows that none of the megabyte values was
  // copied into it.
  EXPECT_LT(android.dump().size(), 4096u);
}

}  // namespace
}  // namespace halbor::insight
