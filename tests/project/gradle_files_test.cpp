/*
 * Tests the Gradle and properties text helpers. Comment stripping must keep string contents and
 * every line break, and version values have a length limit. The readers choose which Android build
 * scripts detection and the doctor read.
 */
#include "project/gradle_files.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace halbor::project {
namespace {

using testing::TempDir;

TEST(GradleCommentsTest, CommentsGoAndStringsStay) {
  struct Case {
    const char* script;
    const char* expected;
  };
  // Each line comment is removed and its newline kept. A block comment is reduced to its own
  // newlines, or to one space if it has none, and an unclosed one runs to the end. Quotes of each
  // kind, escaped quotes, triple quotes and ${} templates protect what they hold.
  const Case cases[] = {
      {"// compileSdk = flutter.compileSdkVersion\ncompileSdk = 35\n", "\ncompileSdk = 35\n"},
      {"compileSdk = 35 // was 34\n", "compileSdk = 35 \n"},
      {"/* minSdk = 19 */ minSdk = 21\n", "  minSdk = 21\n"},
      {"/*\n minSdk = 19\n * targetSdk = 30\n*/\nminSdk = 21\n", "\n\n\n\nminSdk = 21\n"},
      {"maven { url \"https://jitpack.io\" } // mirror\n",
       "maven { url \"https://jitpack.io\" } \n"},
      {"url 'https://example.com/*/repo' /* x */\n", "url 'https://example.com/*/repo'  \n"},
      {"val s = \"a \\\" // b\" // c\n", "val s = \"a \\\" // b\" \n"},
      {"val raw = \"\"\"\n// kept\n\"\"\"\n", "val raw = \"\"\"\n// kept\n\"\"\"\n"},
      {"def t = '''x // y'''\n", "def t = '''x // y'''\n"},
      // A template's own literals belong to the string around it.
      {"url = uri(\"${uri(\"https://x\")}/repo\") // mirror\n",
       "url = uri(\"${uri(\"https://x\")}/repo\") \n"},
      // A stray quote ends at its line, so the next line's comment still goes.
      {"it's\n// minSdk 1\nminSdk 2\n", "it's\n\nminSdk 2\n"},
      {"/* never closed\nminSdk = 19\n", "\n\n"},
      {"a = 1 /* open", "a = 1  "},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_gradle_comments(c.script), c.expected) << c.script;
  }
  // Templates nested without end are read, not recursed into without bound.
  std::string nested;
  // The templates are nested deep enough that recursing once per level would exhaust the stack.
  // The expected text keeps the unclosed templates and still drops the comment on the next line.
  for (int i = 0; i < 200000; ++i) nested += "\"${";
  EXPECT_EQ(strip_gradle_comments(nested + "\n// x\n"), nested + "\n\n");
}

TEST(GradleCommentsTest, PropertiesCommentLinesAreEmptied) {
  struct Case {
    const char* properties;
    const char* expected;
  };
  // A line whose first non-blank character is # or ! is emptied but keeps its line ending. A #
  // later in a value stays.
  const Case cases[] = {
      {"#distributionUrl=https\\://services.gradle.org/distributions/gradle-7.5-all.zip\n"
       "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.3-all.zip\n",
       "\ndistributionUrl=https\\://services.gradle.org/distributions/gradle-8.3-all.zip\n"},
      {"  ! old\r\nzipStorePath=wrapper/dists\r\n", "\r\nzipStorePath=wrapper/dists\r\n"},
      {"distributionSha256Sum=abc#def", "distributionSha256Sum=abc#def"},
      {"#only", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_properties_comments(c.properties), c.expected) << c.properties;
  }
}

TEST(GradleValuesTest, OnlyAValueAsLongAsAVersionCanBeOne) {
  // The longest accepted value has exactly kMaxGradleValueLength characters: seven for the prefix
  // plus the padding. One more character is rejected, and so are empty text and a 10 MiB value.
  const std::string longest = "8.11.1-" + std::string(kMaxGradleValueLength - 7, 'a');
  const struct {
    std::string value;
    std::optional<std::string> kept;
  } cases[] = {
      {"8.11.1", "8.11.1"},
      {"35", "35"},
      {"", std::nullopt},
      {longest, longest},
      {longest + "b", std::nullopt},
      {std::string(10 << 20, '3'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gradle_version_value(c.value), c.kept) << c.value.size();
}

TEST(GradleFilesTest, EachReaderPicksItsOwnScripts) {
  TempDir project;
  // Detection's expected text joins the stripped app Groovy script, the app .kts and the root
  // script with a newline between each; settings and wrapper text play no part.
  project.write("android/app/build.gradle", "// minSdk 16\nminSdk 21\n");
  project.write("android/app/build.gradle.kts", "minSdk = 23\n");
  project.write("android/build.gradle.kts", "/* root */\n");
  project.write("android/settings.gradle", "id 'com.android.application' version '8.7.0'\n");
  project.write("android/gradle/wrapper/gradle-wrapper.properties",
                "#distributionUrl=gradle-7.5-all.zip\ndistributionUrl=gradle-8.9-all.zip\n");

  // Detection joins every script it can read, app scripts first.
  EXPECT_EQ(read_detection_build_text(project.path() / "android"),
            "\nminSdk 21\n\nminSdk = 23\n\n \n");
  // The doctor takes the Groovy file of each pair.
  const AndroidGradleFiles files = read_android_gradle_files(project.path());
  // The doctor takes only the Groovy app script. The root falls back to its .kts because no Groovy
  // root exists.
  EXPECT_EQ(files.app_script, "\nminSdk 21\n");
  EXPECT_EQ(files.root_script, " \n");
  EXPECT_EQ(files.settings_script, "id 'com.android.application' version '8.7.0'\n");
  // The wrapper text is stripped by the properties rules, not the script rules.
  EXPECT_EQ(files.wrapper_properties, "\ndistributionUrl=gradle-8.9-all.zip\n");

  // An unreadable Groovy file leaves the doctor's text empty without trying the .kts one.
  std::filesystem::remove(project.path() / "android/app/build.gradle");
  // A directory in place of build.gradle makes it unreadable.
  project.mkdir("android/app/build.gradle");
  EXPECT_EQ(read_android_gradle_files(project.path()).app_script, "");
  // Detection skips the unreadable script and starts from the .kts.
  EXPECT_EQ(read_detection_build_text(project.path() / "android"), "minSdk = 23\n\n \n");
}

}  // namespace
}  // namespace halbor::project
