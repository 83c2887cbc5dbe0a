/*
 * Tables of pubspec texts fix how is_direct_dependency, read_direct_dependencies and
 * find_dependency_line recognise package keys from line shape alone, without a YAML parser.
 * Section headers, indentation, comments, quoting and line ends decide each outcome. The three
 * functions draw their section boundaries differently, so the same text can give different
 * answers.
 */
#include "project/pubspec_sections.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace halbor::project {
namespace {

TEST(DirectDependencyTest, OnlyKeysUnderTheDependenciesSection) {
  struct Case {
    const char* pubspec;
    const char* package;
    bool expected;
  };
  // A nested key such as hosted counts as well. Trailing spaces after the header are accepted but
  // a trailing comment is not, and an indented header does not open the section. A later
  // dependencies section reopens the search. CRLF and tab indentation are accepted, as are a bare
  // key and a space before the colon. A quoted key or a package argument with a leading space
  // never matches.
  const Case cases[] = {
      {"dependencies:\n  http: ^1.0.0\n", "http", true},
      {"dependencies:\n  http:\n    hosted: https://pub.dev\n", "hosted", true},
      {"dependencies:\n  # http: ^1.0.0\n\n  intl: any\n", "http", false},
      {"dependencies:\n\n  # comment\n  http: any\n", "http", true},
      {"dev_dependencies:\n  http: any\n", "http", false},
      {"dependency_overrides:\n  http: any\n", "http", false},
      {"dependencies:\n  intl: any\nflutter:\n  http: any\n", "http", false},
      {"dependencies:\n  intl: any\nflutter:\n  x: 1\ndependencies:\n  http: any\n", "http", true},
      {"dependencies:   \n  http: any\n", "http", true},
      {"dependencies: # main\n  http: any\n", "http", false},
      {"  dependencies:\n  http: any\n", "http", false},
      {"dependencies:\r\n  http: ^1.0.0\r\n", "http", true},
      {"dependencies:\n  http\n", "http", true},
      {"dependencies:\n  http : any\n", "http", true},
      {"dependencies:\n  http: any\n", " http", false},
      {"dependencies:\n  \"http\": any\n", "http", false},
      {"dependencies:\n\thttp: any\n", "http", true},
      {"", "http", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_direct_dependency(c.pubspec, c.package), c.expected)
        << c.pubspec << "/" << c.package;
  }
}

TEST(ReadDirectDependenciesTest, KeysBelowTheSectionHeaders) {
  // Nested keys such as sdk count, while comment, list and colon-first lines do not.
  // dependency_overrides is skipped, but dev_dependencies is read even when indented with no-break
  // spaces. An indented dependencies header under flutter still opens a section, and the section
  // ends at the shallower after key.
  const std::string pubspec =
      "name: app\n"
      "dependencies:\n"
      "  flutter:\n"
      "    sdk: flutter\n"
      "  # a comment: ignored\n"
      "\n"
      "  http: ^1.0.0\r\n"
      "  - listed\n"
      "  :empty\n"
      "  bare_word\n"
      "dependency_overrides:\n"
      "  intl: 0.18.0\n"
      "dev_dependencies:\n"
      "\u00a0\u00a0lints: ^2.0.0\n"
      "flutter:\n"
      "  uses-material-design: true\n"
      "  nested:\n"
      "    dependencies:\n"
      "      deep: any\n"
      "    after: x\n";
  const DependencyNames direct = read_direct_dependencies(pubspec);
  EXPECT_EQ(direct, (DependencyNames{"flutter", "sdk", "http", "bare_word", "lints", "deep"}));
  EXPECT_TRUE(read_direct_dependencies("").empty());
}

TEST(FindDependencyLineTest, TheEditedLineOfEachSection) {
  struct Case {
    const char* pubspec;
    const char* package;
    std::optional<std::string_view> line;
  };
  // The result is the key's whole line with its CR removed and any trailing comment kept. It is
  // searched in dependencies, dev_dependencies and dependency_overrides. Unlike
  // is_direct_dependency, it finds nothing under a header with trailing spaces or for a bare key
  // without a colon.
  const Case cases[] = {
      {"dependencies:\n  http: ^1.0.0 # net\n", "http", "  http: ^1.0.0 # net"},
      {"dev_dependencies:\n  lints: ^2.0.0\r\n", "lints", "  lints: ^2.0.0"},
      {"dependency_overrides:\n  intl: 0.18.0", "intl", "  intl: 0.18.0"},
      // The first declaration wins, whichever section holds it.
      {"dependency_overrides:\n  http: 1.1.0\ndependencies:\n  http: ^1.0.0\n", "http",
       "  http: 1.1.0"},
      {"dependencies:   \n  http: any\n", "http", std::nullopt},
      {"dependencies:\n  http\n", "http", std::nullopt},
      {"dependencies:\n  http :any\n", "http", "  http :any"},
      {"dependencies:\n  intl: any\nflutter:\n  http: any\n", "http", std::nullopt},
      {"", "http", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_dependency_line(c.pubspec, c.package), c.line) << c.pubspec;
  }
}

}  // namespace
}  // namespace halbor::project
