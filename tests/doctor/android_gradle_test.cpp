/*
 * Tests the Android part of the project doctor at two levels. First, the text readers for Gradle
 * values, wrapper versions, AGP declarations, version triples, Flutter SDK checker floors and java
 * -version output are fed strings directly. Second, AndroidChecksTest runs whole analyses on a
 * project that has an android folder, checking the android_configuration evidence and the issues
 * agp_version_too_old, android_java_incompatible and agp_gradle_incompatible. In those analyses,
 * the AGP version read from settings or build scripts and the Gradle version read from the wrapper
 * are compared with floors taken from the installed SDK, or with a built-in minimum, and with the
 * installed Java. Each case rewrites the files and programs it needs before calling analyze.
 */
#include "doctor/android_gradle.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "doctor/version_triple.h"
#include "project_checks_fixture.h"

namespace halbor::doctor {
namespace {

using core::Json;
using testing::ProjectChecksTest;

// Each case pairs a script text and a key with the value expected, where nullopt means no value is
// found. The wrapper test leaves key empty.
struct ValueCase {
  const char* script;
  const char* key;
  std::optional<std::string> expected;
};

TEST(GradleValueTest, ReadsTheFirstLiteralValueOfAKey) {
  const ValueCase cases[] = {
      {"compileSdk = 34\n", "compileSdk", "34"},
      {"compileSdk=34\n", "compileSdk", "34"},
      {"compileSdk 34\n", "compileSdk", "34"},
      {"  compileSdk =   \"34\"  \n", "compileSdk", "34"},
      // Only the blank after the key is part of the third pattern; the rest stays.
      {"compileSdk   =   \"34\"\n", "compileSdk", "=   \"34"},
      {"minSdk = flutter.minSdkVersion\n", "minSdk", "flutter.minSdkVersion"},
      {"minSdkVersion 21\n", "minSdk", std::nullopt},
      {"minSdk 21 }\n", "minSdk", "21 }"},
      {"// compileSdk = 33\ncompileSdk = 34\n", "compileSdk", "34"},
      {"/* compileSdk = 33 */\n", "compileSdk", std::nullopt},
      {" * compileSdk 33\n", "compileSdk", std::nullopt},
      {"/*\ncompileSdk 33\n*/\n", "compileSdk", "33"},
      {"targetCompatibility JavaVersion.VERSION_17\n", "targetCompatibility",
       "JavaVersion.VERSION_17"},
      {"sourceCompatibility = 1.8,,;\n", "sourceCompatibility", "1.8"},
      {"sourceCompatibility = '1.8',\n", "sourceCompatibility", "1.8'"},
      {"compileSdk = \"34\";\n", "compileSdk", "34"},
      {"compileSdk = '34' ;;\n", "compileSdk", "34"},
      {"compileSdk=\"\"\ncompileSdk 35\n", "compileSdk", "35"},
      {"compileSdk=\n", "compileSdk", std::nullopt},
      {"compileSdk = \"34\r\n", "compileSdk", "34"},
      {"", "compileSdk", std::nullopt},
      // The first pattern that gives a value wins, wherever it stands in the line.
      {"x compileSdk 1 compileSdk = 2\n", "compileSdk", "2"},
  };
  for (const auto& c : cases) {
    // The script is printed on failure so the failing case can be told apart.
    EXPECT_EQ(read_gradle_value(c.script, c.key), c.expected) << c.script;
  }
}

// The version is read from the distributionUrl file name, after "gradle-" and up to the -all, -bin
// or -src .zip suffix at the end. For example, "gradle-8.1-bin.zip-8.2-all.zip" gives
// "8.1-bin.zip-8.2". An empty version, as in "gradle--all.zip", lets a later distributionUrl line
// answer, and a name without "gradle-" gives nothing.
TEST(GradleWrapperTest, ReadsTheVersionOfTheDistribution) {
  const ValueCase cases[] = {
      {"distributionUrl=https\\://services.gradle.org/distributions/gradle-8.3-all.zip\n", "",
       "8.3"},
      {"distributionUrl=https\\://services.gradle.org/distributions/gradle-8.9-bin.zip", "", "8.9"},
      {"distributionUrl=https\\://services.gradle.org/distributions/gradle-7.6.3-src.zip\n", "",
       "7.6.3"},
      {"distributionUrl=https\\://x/gradle-8.1-bin.zip-8.2-all.zip\n", "", "8.1-bin.zip-8.2"},
      {"distributionUrl=https\\://gradle.example.com/dist/gradle-8.4-all.zip\n", "", "8.4"},
      {"distributionUrl=https\\://gradle.example.com/dist/custom.zip\n", "", std::nullopt},
      {"distributionUrl=https\\://x/gradle--all.zip\n"
       "distributionUrl=https\\://x/gradle-8.5-bin.zip\n",
       "", "8.5"},
      {"#distributionUrl is below\ndistributionBase=GRADLE_USER_HOME\n", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_gradle_wrapper_version(c.script), c.expected) << c.script;
  }
}

// Each case holds the settings script, the root build script and the app build script, the same
// order in which find_agp_version takes them.
struct AgpCase {
  const char* settings;
  const char* root;
  const char* app;
  std::optional<std::string> expected;
};

// Two kinds of declaration give an AGP version: a classpath on com.android.tools.build:gradle, and
// a com.android.application plugin id followed by a version. The plugin form may use either quote
// style, parentheses, or .version(...). The token after an unquoted "version =" is kept as
// written, so "8.3.0;" keeps its semicolon. A classpath that uses a $ variable, and a plugin
// applied without a version, give nothing.
TEST(AgpVersionTest, FindsClasspathAndPluginDeclarations) {
  const AgpCase cases[] = {
      {"", "classpath 'com.android.tools.build:gradle:7.3.0'\n", "", "7.3.0"},
      {"", "classpath(\"com.android.tools.build:gradle:8.1.1\")\n", "", "8.1.1"},
      {"id \"com.android.application\" version \"8.1.0\" apply false\n", "", "", "8.1.0"},
      {"id(\"com.android.application\") version \"8.7.3\" apply false\n", "", "", "8.7.3"},
      {"id 'com.android.application' version '8.7.0' apply false\n", "", "", "8.7.0"},
      {"id(\"com.android.application\").version(\"8.2.0\")\n", "", "", "8.2.0"},
      {"id \"com.android.application\" version = 8.3.0;\n", "", "", "8.3.0;"},
      {"", "classpath \"com.android.tools.build:gradle:$agp_version\"\n", "", std::nullopt},
      {"", "", "apply plugin: 'com.android.application'\n", std::nullopt},
      {"// the plugin com.android.application has no version here\n", "", "", std::nullopt},
      // Settings are read first; a rejected classpath token lets the plugin form try.
      {"id \"com.android.application\" version \"8.6.0\"\n",
       "classpath 'com.android.tools.build:gradle:7.0.0'\n", "", "8.6.0"},
      {"classpath \"com.android.tools.build:gradle:${v}\" // com.android.application version 7.4.1",
       "", "", "7.4.1"},
      {"", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // The three scripts are printed together so a failing case can be found.
    EXPECT_EQ(find_agp_version(c.settings, c.root, c.app), c.expected)
        << c.settings << c.root << c.app;
  }
}

// A version is major.minor with an optional patch, after blanks and any lowercase v. The patch is
// made of the digits at the start of the third part and is 0 when there are none, so "1.8.0_292"
// gives 1.8.0 and "1.2.x" gives 1.2.0. A patch too large for 32 bits becomes 0, but a major of
// 4294967296 fails. A lone major, an uppercase V, a missing minor or a leading minus all fail.
TEST(VersionTripleTest, ParsesMajorMinorAndLeadingPatchDigits) {
  struct Case {
    const char* text;
    std::optional<VersionTriple> expected;
  };
  const Case cases[] = {
      {"8.11.1", VersionTriple{8, 11, 1}},
      {"7.4", VersionTriple{7, 4, 0}},
      {"1.8.0_292", VersionTriple{1, 8, 0}},
      {"8.11.1-rc1", VersionTriple{8, 11, 1}},
      {" v2.0.3 ", VersionTriple{2, 0, 3}},
      {"vv1.2", VersionTriple{1, 2, 0}},
      {"+1.+2.+3", VersionTriple{1, 2, 0}},
      {"1.2.x", VersionTriple{1, 2, 0}},
      {"1.2.99999999999", VersionTriple{1, 2, 0}},
      {"4294967295.4294967295.4294967295", VersionTriple{4294967295u, 4294967295u, 4294967295u}},
      {"3.0.0.1", VersionTriple{3, 0, 0}},
      {"V1.2.3", std::nullopt},
      {"4294967296.0", std::nullopt},
      {"17", std::nullopt},
      {"", std::nullopt},
      {"x.1", std::nullopt},
      {"1.", std::nullopt},
      {"-1.2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version_triple(c.text), c.expected) << c.text;
  // Versions compare by number, part by part: 8.10.9 is less than 8.11.0 even though "10" sorts
  // before "11" only by value, and 7.99.99 is less than 8.0.
  EXPECT_LT(*parse_version_triple("8.10.9"), *parse_version_triple("8.11.0"));
  EXPECT_LT(*parse_version_triple("7.99.99"), *parse_version_triple("8.0"));
}

// Every test in this fixture starts with an empty android folder in the project, which is enough
// for android_configuration to be reported.
class AndroidChecksTest : public ProjectChecksTest {
 protected:
  AndroidChecksTest() { project.mkdir("android"); }

  // Writes a wrapper properties file whose distributionUrl names the given Gradle version with the
  // -all.zip suffix.
  void write_wrapper(std::string_view gradle) {
    project.write("android/gradle/wrapper/gradle-wrapper.properties",
                  "distributionBase=GRADLE_USER_HOME\ndistributionPath=wrapper/dists\n"
                  "distributionUrl=https\\://services.gradle.org/distributions/gradle-" +
                      std::string(gradle) + "-all.zip\n");
  }
  // Writes Groovy settings with a plugins block that declares com.android.application at the given
  // AGP version, beside the Flutter plugin loader and an include of :app.
  void write_plugins_settings(std::string_view agp) {
    project.write("android/settings.gradle",
                  "plugins {\n    id \"dev.flutter.flutter-plugin-loader\" version \"1.0.0\"\n"
                  "    id \"com.android.application\" version \"" +
                      std::string(agp) + "\" apply false\n}\ninclude \":app\"\n");
  }
  // Keeps only the ids in the Android category, in report order, so issues from other categories
  // do not affect the comparisons.
  std::vector<std::string> android_ids(const Json& report) {
    std::vector<std::string> out;
    for (const auto& item : report["issues"]) {
      if (item["category"] == "Android") out.push_back(item["id"]);
    }
    return out;
  }
};

// With an empty android folder, the configuration issue still appears as info and each of its
// seven evidence lines reads Not detected. No compatibility issue is raised because no AGP version
// is known.
TEST_F(AndroidChecksTest, AnEmptyAndroidFolderDetectsNothing) {
  const Json report = analyze();
  EXPECT_EQ(android_ids(report), std::vector<std::string>{"android_configuration"});
  // The whole issue is compared as parsed JSON, so its field values and evidence order are fixed,
  // but the key order does not matter.
  EXPECT_EQ(issue(report, "android_configuration"), Json::parse(R"({
    "id": "android_configuration", "severity": "info", "category": "Android",
    "title": "Android build configuration detected",
    "message": "Project Doctor inspected the Android Gradle configuration and detected the project's build settings.",
    "evidence": ["Compile SDK: Not detected", "Target SDK: Not detected", "Min SDK: Not detected",
                 "AGP: Not detected", "Gradle: Not detected",
                 "Java source compatibility: Not detected", "Java target compatibility: Not detected"],
    "affected_packages": [],
    "recommendation": "Use these values when evaluating Android, Gradle, AGP and Java compatibility.",
    "fix_available": false, "fix_type": "none", "fix_package": null, "fix_version": null,
    "fix_command": null, "fix_description": null, "requires_confirmation": true})"));
}

// Values are shown exactly as they are written, including placeholders such as
// flutter.minSdkVersion and rootProject.ext names. The long Groovy keys are read as well as the
// short Kotlin ones, and the trailing semicolon in the Kotlin case is removed.
TEST_F(AndroidChecksTest, ConfigurationValuesComeFromTheAppScript) {
  struct Case {
    const char* name;
    const char* app_file;
    const char* app;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Groovy with template placeholders",
       "android/app/build.gradle",
       "android {\n    compileSdkVersion flutter.compileSdkVersion\n"
       "    compileOptions {\n        sourceCompatibility JavaVersion.VERSION_1_8\n"
       "        targetCompatibility JavaVersion.VERSION_1_8\n    }\n"
       "    defaultConfig {\n        minSdkVersion flutter.minSdkVersion\n"
       "        targetSdkVersion flutter.targetSdkVersion\n    }\n}\n",
       {"Compile SDK: flutter.compileSdkVersion", "Target SDK: flutter.targetSdkVersion",
        "Min SDK: flutter.minSdkVersion", "AGP: Not detected", "Gradle: 7.5",
        "Java source compatibility: JavaVersion.VERSION_1_8",
        "Java target compatibility: JavaVersion.VERSION_1_8"}},
      {"Groovy with literal levels under the long keys",
       "android/app/build.gradle",
       "android {\n    compileSdkVersion 33\n    defaultConfig {\n        minSdkVersion 21\n"
       "        targetSdkVersion 33\n    }\n}\n",
       {"Compile SDK: 33", "Target SDK: 33", "Min SDK: 21", "AGP: Not detected", "Gradle: 7.5",
        "Java source compatibility: Not detected", "Java target compatibility: Not detected"}},
      {"Groovy levels held in the root project's properties, shown as written",
       "android/app/build.gradle",
       "android {\n    compileSdkVersion rootProject.ext.compileSdkVersion\n"
       "    defaultConfig {\n        minSdkVersion rootProject.ext.minSdkVersion\n"
       "        targetSdkVersion rootProject.ext.targetSdkVersion\n    }\n}\n",
       {"Compile SDK: rootProject.ext.compileSdkVersion",
        "Target SDK: rootProject.ext.targetSdkVersion", "Min SDK: rootProject.ext.minSdkVersion",
        "AGP: Not detected", "Gradle: 7.5", "Java source compatibility: Not detected",
        "Java target compatibility: Not detected"}},
      {"Kotlin DSL with a statement semicolon",
       "android/app/build.gradle.kts",
       "android {\n    compileSdk = \"34\";\n    defaultConfig {\n"
       "        minSdk = flutter.minSdkVersion\n        targetSdk = 34\n    }\n"
       "    compileOptions {\n        sourceCompatibility = JavaVersion.VERSION_17\n"
       "        targetCompatibility = JavaVersion.VERSION_17\n    }\n}\n",
       {"Compile SDK: 34", "Target SDK: 34", "Min SDK: flutter.minSdkVersion", "AGP: Not detected",
        "Gradle: 7.5", "Java source compatibility: JavaVersion.VERSION_17",
        "Java target compatibility: JavaVersion.VERSION_17"}},
  };
  for (const auto& c : cases) {
    // The android folder is removed before each case so that one case's script cannot leak into
    // the next. The wrapper is then rewritten, which is why every expectation shows Gradle 7.5.
    std::filesystem::remove_all(project.path() / "android");
    write_wrapper("7.5");
    project.write(c.app_file, c.app);
    // Evidence always lists compile, target and min SDK, then AGP, Gradle, and Java source and
    // target compatibility, in that order.
    EXPECT_EQ(evidence(issue(analyze(), "android_configuration")), c.expected) << c.name;
  }
}

// Templates and upgrades leave old values behind in comments; they state nothing.
TEST_F(AndroidChecksTest, CommentedOutLinesAreNoValues) {
  // Commented-out values sit beside live ones in every file: a line comment, an inline block
  // comment before the value, a multi-line block comment, a trailing line comment, and # and !
  // comments in the wrapper properties.
  project.write("android/app/build.gradle.kts",
                "android {\n    namespace = \"com.example.app\"\n"
                "    // compileSdk = flutter.compileSdkVersion\n    compileSdk = 35\n"
                "    defaultConfig {\n        /* minSdk = 19 */ minSdk = 23\n"
                "        /*\n        targetSdk = 30\n        */\n"
                "        targetSdk = 35 // flutter.targetSdkVersion before\n    }\n"
                "    compileOptions {\n"
                "        // sourceCompatibility = JavaVersion.VERSION_1_8\n"
                "        sourceCompatibility = JavaVersion.VERSION_17\n    }\n}\n");
  project.write("android/settings.gradle.kts",
                "plugins {\n    // id(\"com.android.application\") version \"7.3.0\" apply false\n"
                "    id(\"com.android.application\") version \"8.11.1\" apply false\n}\n");
  project.write(
      "android/gradle/wrapper/gradle-wrapper.properties",
      "#distributionUrl=https\\://services.gradle.org/distributions/gradle-7.5-all.zip\n"
      "! distributionUrl=https\\://services.gradle.org/distributions/gradle-7.6-all.zip\n"
      "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.12-all.zip\n");
  const Json report = analyze();
  // Only the live values are reported. targetCompatibility is written nowhere, so it reads Not
  // detected.
  EXPECT_EQ(
      evidence(issue(report, "android_configuration")),
      (std::vector<std::string>{"Compile SDK: 35", "Target SDK: 35", "Min SDK: 23", "AGP: 8.11.1",
                                "Gradle: 8.12", "Java source compatibility: JavaVersion.VERSION_17",
                                "Java target compatibility: Not detected"}));
  // AGP 8.11.1 with Gradle 8.12 is not below any floor here, so only the configuration issue
  // appears.
  EXPECT_EQ(android_ids(report), std::vector<std::string>{"android_configuration"});
}

TEST_F(AndroidChecksTest, GroovyScriptsWinAndAnUnreadableOneIsNotReplaced) {
  project.write("android/app/build.gradle.kts", "android {\n    compileSdk = 35\n}\n");
  project.write("android/app/build.gradle", "android {\n    compileSdk 34\n}\n");
  // When both build.gradle and build.gradle.kts exist, values are taken from the Groovy file.
  EXPECT_EQ(evidence(issue(analyze(), "android_configuration"))[0], "Compile SDK: 34");

  // With a byte in the Groovy script that its reader rejects, the script yields nothing. The
  // Kotlin script is not used in its place, so Compile SDK reads Not detected.
  project.write("android/app/build.gradle", "android {\n    compileSdk 34 // caf\xE9\n}\n");
  EXPECT_EQ(evidence(issue(analyze(), "android_configuration"))[0], "Compile SDK: Not detected");
}

// AGP 8.11.0 is one patch below the minimum of 8.11.1 named in the message. The wrapper makes
// Gradle 8.9, and both appear in the evidence.
TEST_F(AndroidChecksTest, TooOldAgpHasItsExactTexts) {
  write_plugins_settings("8.11.0");
  write_wrapper("8.9");
  const Json report = analyze();
  EXPECT_EQ(android_ids(report),
            (std::vector<std::string>{"android_configuration", "agp_version_too_old"}));
  // The fix is of type guided: fix_version is 8.11.1, no command is given, and the description
  // names the settings file, the plugin and both versions.
  EXPECT_EQ(issue(report, "agp_version_too_old"), Json::parse(R"({
    "id": "agp_version_too_old", "severity": "error", "category": "Android",
    "title": "Android Gradle Plugin version is too old",
    "message": "This project uses Android Gradle Plugin 8.11.0, but Halbor Studio requires Android Gradle Plugin 8.11.1 or newer.",
    "evidence": ["Android Gradle Plugin: 8.11.0", "Gradle: 8.9", "Installed Java: 17.0.8",
                 "Project AGP version: 8.11.0", "Required minimum: 8.11.1",
                 "File: android/settings.gradle"],
    "affected_packages": [],
    "recommendation": "Upgrade the Android Gradle Plugin to a Flutter-compatible version before running the Android build again.",
    "fix_available": true, "fix_type": "guided_agp_upgrade", "fix_package": null,
    "fix_version": "8.11.1", "fix_command": null,
    "fix_description": "Update the com.android.application plugin in android/settings.gradle from 8.11.0 to 8.11.1 or newer. Halbor Studio will guide you through the change but will not modify the project automatically.",
    "requires_confirmation": true})"));
}

// With AGP 7.4.2 taken from a root buildscript classpath and Java 8 installed, the report gives
// agp_version_too_old first and then android_java_incompatible, which states that Java 11 or newer
// is required.
TEST_F(AndroidChecksTest, JavaAndGradleIncompatibilitiesHaveTheirExactTexts) {
  project.write("android/build.gradle",
                "buildscript {\n    dependencies {\n"
                "        classpath 'com.android.tools.build:gradle:7.4.2'\n    }\n}\n");
  install_java(testing::kJava8);
  Json report = analyze();
  EXPECT_EQ(android_ids(report),
            (std::vector<std::string>{"android_configuration", "agp_version_too_old",
                                      "android_java_incompatible"}));
  EXPECT_EQ(issue(report, "android_java_incompatible"), Json::parse(R"({
    "id": "android_java_incompatible", "severity": "error", "category": "Android",
    "title": "Java version is incompatible with Android Gradle Plugin",
    "message": "Android Gradle Plugin 7.4.2 requires Java 11 or newer, but Java 1.8.0_381 is installed.",
    "evidence": ["Android Gradle Plugin: 7.4.2", "Installed Java: 1.8.0_381"],
    "affected_packages": [],
    "recommendation": "Use Java 11 or newer for this Android Gradle Plugin version.",
    "fix_available": false, "fix_type": "none", "fix_package": null, "fix_version": null,
    "fix_command": null, "fix_description": null, "requires_confirmation": true})"));
  // The last evidence line of the too-old issue names the file that declared AGP, here the root
  // build.gradle.
  EXPECT_EQ(evidence(issue(report, "agp_version_too_old")).back(), "File: android/build.gradle");

  // Once the classpath script is removed, the settings plugins block supplies AGP 8.2.0, and
  // Gradle 7.6.3 from the wrapper is then reported as too old for it.
  std::filesystem::remove(project.path() / "android/build.gradle");
  write_plugins_settings("8.2.0");
  write_wrapper("7.6.3");
  report = analyze();
  EXPECT_EQ(android_ids(report),
            (std::vector<std::string>{"android_configuration", "agp_version_too_old",
                                      "agp_gradle_incompatible"}));
  EXPECT_EQ(issue(report, "agp_gradle_incompatible"), Json::parse(R"({
    "id": "agp_gradle_incompatible", "severity": "error", "category": "Android",
    "title": "Android Gradle Plugin and Gradle versions are incompatible",
    "message": "Android Gradle Plugin 8.2.0 requires a newer Gradle version, but Gradle 7.6.3 is configured.",
    "evidence": ["Android Gradle Plugin: 8.2.0", "Gradle: 7.6.3"],
    "affected_packages": [],
    "recommendation": "Use a Gradle version compatible with the configured Android Gradle Plugin.",
    "fix_available": false, "fix_type": "none", "fix_package": null, "fix_version": null,
    "fix_command": null, "fix_description": null, "requires_confirmation": true})"));
}

TEST_F(AndroidChecksTest, CompatibilityRulesCompareTheVersions) {
  struct Case {
    const char* agp;
    const char* gradle;
    std::string_view java;  // the text `java -version` prints on stderr
    std::vector<std::string> expected;
  };
  const std::vector<std::string> config = {"android_configuration"};
  // AGP 8.11.1 and 9.0 both meet the floor, since 9.0 parses as 9.0.0. Gradle 8.4 is enough for
  // AGP 8.2.0, but Gradle 7.6 is not enough for AGP 8.0.0. AGP values "8" and "x8.0" fail to
  // parse, so they raise nothing.
  const Case cases[] = {
      {"8.11.1", "8.13", testing::kJava17, {"android_configuration"}},
      {"9.0", "8.13", testing::kJava17, {"android_configuration"}},
      {"8.11.0", "8.13", testing::kJava17, {"android_configuration", "agp_version_too_old"}},
      {"8.2.0", "8.4", testing::kJava17, {"android_configuration", "agp_version_too_old"}},
      {"7.4.2", "7.5", testing::kJava17, {"android_configuration", "agp_version_too_old"}},
      {"7.4.2",
       "7.5",
       testing::kJava8,
       {"android_configuration", "agp_version_too_old", "android_java_incompatible"}},
      {"8.0.0",
       "7.6",
       testing::kJava8,
       {"android_configuration", "agp_version_too_old", "agp_gradle_incompatible"}},
      // A version without a dot does not parse, so it never counts as old.
      {"7.4.2",
       "7.5",
       "openjdk version \"21\" 2023-09-19\n",
       {"android_configuration", "agp_version_too_old"}},
      {"7.4.2", "7.5", "", {"android_configuration", "agp_version_too_old"}},
      {"7.4.2",
       "7.5",
       "\xFF\xFE garbage without quotes\n",
       {"android_configuration", "agp_version_too_old"}},
      {"8", "7.5", testing::kJava8, {"android_configuration"}},
      {"x8.0", "7.5", testing::kJava8, {"android_configuration"}},
  };
  // Each case overwrites the settings, the wrapper and java, so nothing carries over from the case
  // before.
  for (const auto& c : cases) {
    write_plugins_settings(c.agp);
    write_wrapper(c.gradle);
    install_java(c.java);
    EXPECT_EQ(android_ids(analyze()), c.expected) << c.agp << " " << c.gradle << " " << c.java;
  }
}

// No wrapper is written in this test. When java gives no usable version, the Installed Java line
// is also dropped, so the second evidence entry of the too-old issue must be the project AGP
// version.
TEST_F(AndroidChecksTest, JavaThatCannotRunOrSaysNothingGivesNoJavaLine) {
  write_plugins_settings("7.4.2");
  struct Case {
    const char* name;
    std::string_view script;
    // Each case gives both a shell script and a ProgramOutput for the Windows form of the same
    // program.
    testing::ProgramOutput windows;
  };
  const Case cases[] = {
      {"exits 1 silently", "exit 1\n", {.exit_code = 1}},
      {"reads its empty stdin",
       "read line\necho \"java version \\\"$line\\\"\"\n",
       {.text = "java version \"\"\n", .reads_input = true}},
      {"unterminated quote",
       "echo 'java version \"1.8.0' >&2\n",
       {.text = "java version \"1.8.0\n", .stream = 2}},
  };
  // Checks that the first two evidence lines are the AGP and project AGP lines, with no Gradle or
  // Java line between them.
  const auto expect_no_java_line = [&](std::string_view name) {
    const Json report = analyze();
    EXPECT_EQ(evidence(issue(report, "agp_version_too_old"))[0], "Android Gradle Plugin: 7.4.2")
        << name;
    EXPECT_EQ(evidence(issue(report, "agp_version_too_old"))[1], "Project AGP version: 7.4.2")
        << name;
  };
  for (const auto& c : cases) {
    // Each case replaces the program at bin/java before the analysis runs.
    testing::write_program(machine, "bin/java", c.script, c.windows);
    expect_no_java_line(c.name);
  }
  // A file that is no program.
  machine.write_executable(testing::tool_name("bin/java", testing::WindowsForm::Exe),
                           "not a script");
  // The executable file holds plain text instead of a program, so running it cannot succeed.
  expect_no_java_line("cannot execute");
  // No java anywhere on PATH.
  std::filesystem::remove(machine.path() /
                          testing::tool_name("bin/java", testing::WindowsForm::Exe));
  // PATH is narrowed to the fake machine's bin folder, which no longer holds java, so no other
  // java on the machine can be found.
  testing::ScopedEnv bare_path("PATH", machine.str() + "/bin");
  EXPECT_EQ(evidence(issue(analyze(), "agp_version_too_old"))[1], "Project AGP version: 7.4.2");
}

// The fix names the script and the declaration that set AGP: an app's settings plugins block,
// or a plugin's buildscript classpath (its settings.gradle holds only rootProject.name).
TEST_F(AndroidChecksTest, TheFixNamesTheFileAndThePluginThatDeclareAgp) {
  // Each case lists the files to write under android and the description text expected before the
  // closing sentence.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    const char* description;
  };
  // In this plugin build script, AGP comes from the buildscript classpath, while the module
  // applies com.android.library by name only.
  const char* kClasspathScript =
      "group 'com.example.my_plugin'\nversion '1.0'\n\nbuildscript {\n"
      "    repositories {\n        google()\n        mavenCentral()\n    }\n\n"
      "    dependencies {\n        classpath 'com.android.tools.build:gradle:8.1.0'\n    }\n}\n\n"
      "apply plugin: 'com.android.library'\n\nandroid {\n    namespace 'com.example.my_plugin'\n"
      "    compileSdk 34\n}\n";
  // A com.android.library plugin with a version in a module build script also counts as an AGP
  // declaration and is named as such in the fix.
  const Case cases[] = {
      {"plugin with a buildscript classpath",
       {{"settings.gradle", "rootProject.name = 'my_plugin'\n"},
        {"build.gradle", kClasspathScript}},
       "Update the com.android.tools.build:gradle classpath entry in android/build.gradle from "
       "8.1.0 to 8.11.1 or newer."},
      {"app with a Groovy plugins block",
       {{"settings.gradle",
         "plugins {\n    id \"dev.flutter.flutter-plugin-loader\" version \"1.0.0\"\n"
         "    id \"com.android.application\" version \"8.1.0\" apply false\n}\n"}},
       "Update the com.android.application plugin in android/settings.gradle from 8.1.0 to "
       "8.11.1 or newer."},
      {"app with a Kotlin plugins block",
       {{"settings.gradle.kts",
         "plugins {\n    id(\"dev.flutter.flutter-plugin-loader\") version \"1.0.0\"\n"
         "    id(\"com.android.application\") version \"8.1.0\" apply false\n}\n"},
        {"build.gradle.kts", "allprojects {\n    repositories {\n        google()\n    }\n}\n"}},
       "Update the com.android.application plugin in android/settings.gradle.kts from 8.1.0 to "
       "8.11.1 or newer."},
      {"Groovy and Kotlin settings side by side: the Groovy file is the one read",
       {{"settings.gradle", "plugins {\n    id \"com.android.application\" version \"8.1.0\"\n}\n"},
        {"settings.gradle.kts",
         "plugins {\n    id(\"com.android.application\") version \"8.2.0\"\n}\n"}},
       "Update the com.android.application plugin in android/settings.gradle from 8.1.0 to "
       "8.11.1 or newer."},
      {"library module applying AGP in its own plugins block",
       {{"settings.gradle.kts", "rootProject.name = \"my_plugin\"\n"},
        {"build.gradle.kts",
         "plugins {\n    id(\"com.android.library\") version \"8.1.0\"\n"
         "    id(\"kotlin-android\")\n}\n"}},
       "Update the com.android.library plugin in android/build.gradle.kts from 8.1.0 to 8.11.1 "
       "or newer."},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty android folder so that files from an earlier case cannot
    // supply the AGP version.
    std::filesystem::remove_all(project.path() / "android");
    for (const auto& [file, text] : c.files) project.write(std::string("android/") + file, text);
    const Json found = issue(analyze(), "agp_version_too_old");
    const std::string description = found["fix_description"];
    // The description is cut where its fixed closing sentence starts, so only the part that
    // depends on the file and plugin is compared.
    EXPECT_EQ(description.substr(0, description.find(" Halbor")), c.description) << c.name;
  }
}

// Megabyte-long lines, unterminated quotes and control bytes must still produce all seven evidence
// lines.
TEST_F(AndroidChecksTest, HostileScriptsStillGiveACompleteReport) {
  // The quote on this 1 MiB line of digits is never closed.
  const std::string megabyte_line = "compileSdk = \"" + std::string(1 << 20, '3');
  // The namespace value also opens a quote that is never closed, and it comes before the long
  // line.
  project.write("android/app/build.gradle", "android {\n    namespace \"unterminated\n" +
                                                megabyte_line + "\n    minSdk '21\n}\n");
  // A 1 MiB line of x comes before a plugin id whose version quote is left open, followed by raw
  // control bytes.
  project.write("android/settings.gradle", std::string(1 << 20, 'x') +
                                               "\nid \"com.android.application\" version \"\n" +
                                               std::string("\0\x01\x02", 3) + "\n");
  // The Gradle version here would be a 1 MiB run of digits.
  project.write("android/gradle/wrapper/gradle-wrapper.properties",
                "distributionUrl=gradle-" + std::string(1 << 20, '8') + "-bin.zip\n");
  const Json report = analyze();
  const std::vector<std::string> lines = evidence(issue(report, "android_configuration"));
  ASSERT_EQ(lines.size(), 7u);
  // A value longer than any version is none.
  EXPECT_EQ(lines[0], "Compile SDK: Not detected");
  // minSdk '21 loses its unbalanced leading quote and still reads as 21, even though it follows
  // the broken lines.
  EXPECT_EQ(lines[2], "Min SDK: 21");
  // Neither the AGP version nor the Gradle version survives the hostile input.
  EXPECT_EQ(lines[3], "AGP: Not detected");
  EXPECT_EQ(lines[4], "Gradle: Not detected");
}

// How the Flutter Gradle plugin's dependency version checker states its floors, in the file
// of each era: a Kotlin script with a companion object, a Kotlin object, and a JSON resource.
constexpr std::string_view kCheckerScript =
    "class DependencyVersionChecker {\n"
    "    companion object {\n"
    "        private const val AGP_NAME: String = \"Android Gradle Plugin\"\n"
    "        // Before updating any \"error\" version, ensure that you have updated the\n"
    "        // corresponding \"warn\" version for a full release.\n"
    "        val warnGradleVersion: Version = Version(7, 0, 2)\n"
    "        val errorGradleVersion: Version = Version(7, 0, 2)\n\n"
    "        val warnJavaVersion: JavaVersion = JavaVersion.VERSION_11\n"
    "        val errorJavaVersion: JavaVersion = JavaVersion.VERSION_1_1\n\n"
    "        val warnAGPVersion: Version = Version(7, 3, 1)\n"
    "        val errorAGPVersion: Version = Version(7, 0, 0)\n\n"
    "        val warnKGPVersion: Version = Version(1, 8, 10)\n"
    "        val errorKGPVersion: Version = Version(1, 7, 0)\n"
    "        fun checkAGPVersion(version: Version, project: Project) {\n"
    "            if (version < errorAGPVersion) {\n";
// The later form is a Kotlin object, with an annotation before each val and AndroidPluginVersion
// used for the AGP floors.
constexpr std::string_view kCheckerObject =
    "object DependencyVersionChecker {\n"
    "    @VisibleForTesting internal val warnGradleVersion: Version = Version(8, 7, 0)\n\n"
    "    @VisibleForTesting internal val errorGradleVersion: Version = Version(8, 3, 0)\n\n"
    "    @VisibleForTesting internal val warnJavaVersion: JavaVersion = JavaVersion.VERSION_17\n\n"
    "    @VisibleForTesting internal val errorJavaVersion: JavaVersion = JavaVersion.VERSION_17\n\n"
    "    @VisibleForTesting internal val warnAGPVersion: AndroidPluginVersion = "
    "AndroidPluginVersion(8, 6, 0)\n\n"
    "    @VisibleForTesting internal val errorAGPVersion: AndroidPluginVersion = "
    "AndroidPluginVersion(8, 1, 1)\n\n"
    "    @VisibleForTesting internal val warnKGPVersion: Version = Version(2, 1, 0)\n\n"
    "    @VisibleForTesting internal val errorKGPVersion: Version = Version(1, 8, 10)\n";
// The newest form is a JSON resource with warn and error entries for each tool. Its minSdkVersion
// entry is not one of the four floors read.
constexpr std::string_view kSupportVersions =
    "{\n  \"_comment\": \"Before updating any 'error' version, ensure you updated 'warn' version "
    "first.\",\n"
    "  \"gradle\": {\n    \"warn\": \"9.1.0\",\n    \"error\": \"8.14.0\"\n  },\n"
    "  \"java\": {\n    \"warn\": \"17\",\n    \"error\": \"17\"\n  },\n"
    "  \"agp\": {\n    \"warn\": \"9.0.1\",\n    \"error\": \"8.11.1\"\n  },\n"
    "  \"kgp\": {\n    \"warn\": \"2.3.20\",\n    \"error\": \"2.2.20\"\n  },\n"
    "  \"minSdkVersion\": {\n    \"warn\": 24,\n    \"error\": 23\n  }\n}\n";

TEST(SdkGradleFloorsTest, TheCheckersErrorVersionsInEachForm) {
  struct Case {
    const char* name;
    SdkGradleFloors floors;
    std::vector<std::string> expected;  // AGP, Gradle, Java, Kotlin
  };
  // Lists the text of each floor in the order AGP, Gradle, Java, Kotlin, writing "none" for a
  // floor that is absent.
  const auto texts = [](const SdkGradleFloors& floors) {
    std::vector<std::string> out;
    for (const auto* floor : {&floors.agp, &floors.gradle, &floors.java, &floors.kotlin}) {
      out.push_back(*floor ? (*floor)->text : "none");
    }
    return out;
  };
  const Case cases[] = {
      {"Kotlin script",
       parse_version_checker_source(kCheckerScript),
       {"7.0.0", "7.0.2", "1.1", "1.7.0"}},
      {"Kotlin object",
       parse_version_checker_source(kCheckerObject),
       {"8.1.1", "8.3.0", "17", "1.8.10"}},
      {"JSON resource",
       parse_support_versions_json(kSupportVersions),
       {"8.11.1", "8.14.0", "17", "2.2.20"}},
      {"no floors",
       parse_version_checker_source("class FlutterPlugin : Plugin<Project> {}\n"),
       {"none", "none", "none", "none"}},
      {"a floor computed at run time is none",
       parse_version_checker_source(
           "val errorAGPVersion: AndroidPluginVersion by lazy { parseAgpVersion(agp.error) }\n"),
       {"none", "none", "none", "none"}},
      {"not JSON", parse_support_versions_json("{\"agp\": "), {"none", "none", "none", "none"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(c.floors), c.expected) << c.name;
  // Each floor also keeps a parsed version next to its text, so 8.1.1 is stored as the triple 8,
  // 1, 1.
  EXPECT_EQ(parse_version_checker_source(kCheckerObject).agp->version, (VersionTriple{8, 1, 1}));
}

// The floor is what the installed SDK's own Gradle plugin fails a build below; only without
// one does the workbench's own minimum apply, and it is not stated in the SDK's name.
TEST_F(AndroidChecksTest, TheAgpFloorIsTheInstalledSdks) {
  // Checker files are written below this folder of the fake SDK installation, relative to the
  // machine root.
  constexpr std::string_view kPlugin = "sdk/packages/flutter_tools/gradle/src/main/";
  struct Case {
    const char* name;
    const char* file;  // under the Flutter Gradle plugin's folder; none: no checker
    std::string_view text;
    std::optional<std::string> message;
  };
  // AGP 8.3.1 passes the script floor 7.0.0 and the object floor 8.1.1. It fails the JSON floor
  // 8.11.1, and the message then names the installed Flutter SDK. With no checker file, the
  // built-in minimum 8.11.1 applies and the message names the workbench instead.
  const Case cases[] = {
      {"a 3.24-era SDK fails builds only below AGP 7.0.0",
       "kotlin/dependency_version_checker.gradle.kts", kCheckerScript, std::nullopt},
      {"a later SDK's floor 8.1.1", "kotlin/DependencyVersionChecker.kt", kCheckerObject,
       std::nullopt},
      {"the newest SDK's floor 8.11.1", "resources/android_support_versions.json", kSupportVersions,
       "This project uses Android Gradle Plugin 8.3.1, but the installed Flutter SDK requires "
       "Android Gradle Plugin 8.11.1 or newer."},
      {"an SDK whose checker cannot be read", nullptr, "",
       "This project uses Android Gradle Plugin 8.3.1, but Halbor Studio requires Android Gradle "
       "Plugin 8.11.1 or newer."},
  };
  // The project stays the same in every case, with AGP 8.3.1 and Gradle 8.4; only the SDK changes.
  write_plugins_settings("8.3.1");
  write_wrapper("8.4");
  for (const auto& c : cases) {
    // The SDK is removed and reinstalled each time so that a checker file left by an earlier case
    // is gone.
    std::filesystem::remove_all(machine.path() / "sdk");
    install_flutter(testing::kFlutter3_16);
    if (c.file) machine.write(std::string(kPlugin) + c.file, std::string(c.text));
    const Json report = analyze();
    if (!c.message) {
      // With a floor the project meets, no compatibility issue may appear.
      EXPECT_EQ(android_ids(report), std::vector<std::string>{"android_configuration"}) << c.name;
      continue;
    }
    EXPECT_EQ(issue(report, "agp_version_too_old")["message"], *c.message) << c.name;
  }
}

// The version is the text inside the first non-empty quotes that follow the word "version", on
// either stdout or stderr. Quoted text that comes before that word, as on the JAVA_TOOL_OPTIONS
// line, is passed over, and an empty "" moves the search to a later line. Quotes without the word,
// or no output at all, give nothing.
TEST(JavaVersionTest, ReadsTheQuotedVersionOfEitherStream) {
  testing::TempDir machine;
  // PATH holds only the temporary folder, so the fake java written there is the one that runs.
  testing::ScopedPath path({machine.path()});
  struct Case {
    std::string_view script;
    testing::ProgramOutput windows;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"echo 'openjdk version \"17.0.8\" 2023-07-18' >&2",
       {"openjdk version \"17.0.8\" 2023-07-18\n", 2},
       "17.0.8"},
      {"echo 'java version \"1.8.0_381\"'", {"java version \"1.8.0_381\"\n", 1}, "1.8.0_381"},
      {"echo 'Picked up JAVA_TOOL_OPTIONS: -Dx=\"y\"' >&2; echo 'openjdk version \"21.0.1\"' >&2",
       {"Picked up JAVA_TOOL_OPTIONS: -Dx=\"y\"\nopenjdk version \"21.0.1\"\n", 2},
       "21.0.1"},
      {"echo 'openjdk version \"\" x' >&2; echo 'version \"11\"' >&2",
       {"openjdk version \"\" x\nversion \"11\"\n", 2},
       "11"},
      {"echo 'OpenJDK Runtime \"17\"' >&2", {"OpenJDK Runtime \"17\"\n", 2}, std::nullopt},
      {"exit 0", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::write_program(machine, "java", c.script, c.windows);
    // The program is rewritten before each case and run again by read_java_version.
    EXPECT_EQ(read_java_version(), c.expected) << c.script;
  }
}

}  // namespace
}  // namespace halbor::doctor
