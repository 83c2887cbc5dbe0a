#include "core/regex.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace halbor::core {
namespace {

TEST(RegexTest, UnicodeClassesAndBoundaries) {
  auto space = Regex::compile(R"(a\sb)");
  ASSERT_TRUE(space);
  EXPECT_TRUE(
      space->is_match("a\xC2\xA0"
                      "b"));  // no-break space counts as \s
  auto word = Regex::compile("\\bgr\xC3\xBC\xC3\x9F\\b");
  ASSERT_TRUE(word);
  EXPECT_TRUE(word->is_match("ein gr\xC3\xBC\xC3\x9F hier"));
  EXPECT_FALSE(
      word->is_match("gr\xC3\xBC\xC3\x9F"
                     "e"));
  auto caseless = Regex::compile("\xC3\x84rger", {.case_insensitive = true});
  ASSERT_TRUE(caseless);
  EXPECT_TRUE(caseless->is_match("\xC3\xA4RGER"));
}

// \w, \W, \b and \B take Unicode's word characters (marks and joiners among them, other
// numbers not), in classes too, while escapes, quoted text and comments stay as written.
TEST(RegexTest, WordCharactersAreUnicodes) {
  struct Case {
    std::string pattern;
    std::string subject;
    std::optional<std::string> match;
  };
  const std::string accented = "abc\u0301";  // the accent as its own code point
  const Case cases[] = {
      {R"(\w+)", "सेटिंग्स", "सेटिंग्स"},
      {R"(\w+)", "x " + accented, "x"},
      {R"(\w+$)", accented, accented},
      {R"(\babc\b)", accented, std::nullopt},
      {R"(\babc\B)", accented, "abc"},
      {R"(c\W)", accented, std::nullopt},
      {R"(\w+)", "\u00B2", std::nullopt},                                  // superscript two
      {R"(\w+)", "\u0915\u094D\u200D\u0937", "\u0915\u094D\u200D\u0937"},  // with a joiner
      {R"([\w-]+)", "सेटिंग्स-2 x", "सेटिंग्स-2"},
      {R"([[:word:]]+)", accented, accented},
      {R"([^\W\d]+)", "12" + accented + "3", accented},
      {R"([\W\d]+)", "ab 12cd", " 12"},
      {R"([^\W]+)", "- " + accented, accented},
      {R"([]\W]+)", "a] b", "] "},
      {R"([^]\w]+)", "ab]-+c", "-+"},
      {R"(\Q\w\E)", "a\\wb", "\\w"},
      {R"(a(?#\b)b)", "ab", "ab"},
      {R"(c\x{301}\b)", accented + " ", "c\u0301"},
      {R"(\\w)", "\\w", "\\w"},
  };
  for (const Case& c : cases) {
    auto regex = Regex::compile(c.pattern);
    ASSERT_TRUE(regex) << c.pattern << ": " << regex.error();
    auto found = regex->find(c.subject);
    std::optional<std::string> text;
    if (found) text = std::string(*found->group(c.subject, 0));
    EXPECT_EQ(text, c.match) << "pattern " << c.pattern << " on " << c.subject;
  }
  // Errors are told at their place in the pattern as written.
  EXPECT_EQ(Regex::compile(R"(\w\w()").error(), Regex::compile(R"(\d\d()").error());
}

TEST(RegexTest, LeftmostFirstWithGroups) {
  auto alternation = Regex::compile(R"((a|ab)(c|bcd)?)");
  ASSERT_TRUE(alternation);
  auto match = alternation->find("xabcd");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->start(), 1u);
  EXPECT_EQ(*match->group("xabcd", 0), "abcd");
  EXPECT_EQ(*match->group("xabcd", 1), "a");

  auto optional_group = Regex::compile(R"((?<major>\d+)(\.(\d+))?)");
  ASSERT_TRUE(optional_group);
  auto version = optional_group->find("v7");
  ASSERT_TRUE(version);
  EXPECT_FALSE(version->group("v7", 3).has_value());
  EXPECT_EQ(optional_group->group_index("major"), 1u);
  EXPECT_EQ(optional_group->group_index("minor"), std::nullopt);
  EXPECT_EQ(optional_group->find("a1 b2", 2)->start(), 4u);
}

TEST(RegexTest, DollarMatchesOnlyAtTheEnd) {
  auto end = Regex::compile("x$");
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->is_match("x\n"));
  EXPECT_TRUE(end->is_match("ax"));
}

TEST(RegexTest, EscapedLiteralsMatchThemselves) {
  const std::string literal = R"(a.b*(c)|[d]{1}^$\e#&-~)";
  auto regex = Regex::compile(regex_escape(literal));
  ASSERT_TRUE(regex);
  auto match = regex->find("<<" + literal + ">>");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->start(), 2u);
  EXPECT_EQ(match->end(), 2 + literal.size());
}

TEST(RegexTest, BadPatternsAndSubjects) {
  EXPECT_FALSE(Regex::compile("(unclosed"));
  // Far beyond what any search needs: refused with a message, never a crash.
  auto huge = Regex::compile("(?:(?:(?:a{1000}){1000}){1000}){1000}");
  ASSERT_FALSE(huge);
  EXPECT_FALSE(huge.error().empty());
  auto any = Regex::compile("b");
  ASSERT_TRUE(any);
  EXPECT_TRUE(
      any->is_match("a\xFF"
                    "b"));  // invalid UTF-8 in the subject is no error
}

}  // namespace
}  // namespace halbor::core
