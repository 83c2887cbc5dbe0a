/*
 * Tests RegexScanner, which walks the matches of a compiled Regex: for_each and count go through
 * all of them, find looks for one from an offset, and group reads spans of the match found last.
 * The cases pin where an empty match may follow another, how anchors behave, that patterns which
 * backtrack exponentially still give the backtracking matches, and that one the automaton cannot
 * run fails with "match limit exceeded".
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/regex.h"
#include "support/expected_matchers.h"

namespace halbor::core {
namespace {

using Span = std::pair<std::size_t, std::size_t>;

// Collects group 0 of every match through for_each; it is read inside the callback because group
// reflects only the current match, and the count for_each returns must equal the callbacks made.
std::vector<Span> all_matches(std::string_view pattern, std::string_view text) {
  auto regex = Regex::compile(pattern);
  EXPECT_TRUE(regex) << pattern;
  if (!regex) return {};
  RegexScanner scanner(*regex);
  std::vector<Span> spans;
  auto count = scanner.for_each(text, [&] { spans.push_back(scanner.group(0)); });
  EXPECT_TRUE(count) << pattern;
  if (count) {
    EXPECT_EQ(*count, spans.size()) << pattern;
  }
  return spans;
}

TEST(RegexScannerTest, FindAllIterationPassesOverEmptyMatchesAtThePreviousEnd) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    std::vector<Span> spans;
  };
  // For a* on baaac: an empty match at 0, then 1 to 4; the empty match at 4 touches the previous
  // end and is passed over, so the next one is at 5.
  const Case cases[] = {
      {"x*", "abc", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"a*", "baaac", {{0, 0}, {1, 4}, {5, 5}}},
      {"", "", {{0, 0}}},
      {"a", "", {}},
      {"aa", "aaaaa", {{0, 2}, {2, 4}}},
      {R"(\b)", "ab cd", {{0, 0}, {2, 2}, {3, 3}, {5, 5}}},
      // The step after an empty match is one whole character, never half of one.
      {"x*", "\xC3\xA9\xE2\x82\xAC", {{0, 0}, {2, 2}, {5, 5}}},
      {"^", "one\ntwo", {{0, 0}}},
      {"$", "one\ntwo", {{7, 7}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(all_matches(c.pattern, c.text), c.spans) << c.pattern << " in " << c.text;
  }
}

TEST(RegexScannerTest, MultilineAnchorsAtLineFeeds) {
  // With multiline, a\nb\r\na gives three: the a before the first line feed, the b after it, and
  // the final a at the end.
  auto regex = Regex::compile("^b|a$", {.multiline = true});
  ASSERT_TRUE(regex);
  RegexScanner scanner(*regex);
  auto count = scanner.count("a\nb\r\na");
  ASSERT_OK(count);
  EXPECT_EQ(*count, 3u);
}

TEST(RegexScannerTest, GroupsOfTheCurrentMatch) {
  auto regex = Regex::compile(R"((\w+)=(\w+)?)");
  ASSERT_TRUE(regex);
  RegexScanner scanner(*regex);
  auto found = scanner.find("x key=", 0);
  ASSERT_OK(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ(scanner.group(0), Span(2, 6));
  EXPECT_EQ(scanner.group(1), Span(2, 5));
  // Group 2 took no part in the match and group 9 does not exist; both give a pair of npos.
  EXPECT_EQ(scanner.group(2), Span(RegexMatch::npos, RegexMatch::npos));
  EXPECT_EQ(scanner.group(9), Span(RegexMatch::npos, RegexMatch::npos));
  // Starting at 3 the match begins inside key, at 3, and ends at the same = as before.
  auto later = scanner.find("x key=", 3);
  ASSERT_OK(later);
  EXPECT_TRUE(*later);
  EXPECT_EQ(scanner.group(0), Span(3, 6));
}

TEST(RegexScannerTest, PatternsThatBacktrackExponentiallyGiveTheBacktrackingMatches) {
  // Each of these costs the backtracking matcher millions of steps at some start.
  const std::string as = std::string(24, 'a');
  struct Case {
    std::string_view pattern;
    std::string text;
    std::vector<Span> spans;
  };
  // 24 a's and a line feed take 25 bytes, so on the second line the match runs from 25 to 50
  // including its digit; in the last case 24 a's and a two-byte character put the match at 26.
  const Case cases[] = {
      {"(a+)+$", as + "!", {}},
      {"(a|a)+[0-9]", as + "\n" + as + "7\n", {{25, 50}}},
      {"(.*a){20}[0-9]", as + "\n" + as + "5", {{25, 50}}},
      // The automaton accepts "aa" here, the possessive repeat does not.
      {"(a|a)+[0-9]|a++a", std::string(20, 'a'), {}},
      // After the text checked and skipped by the automaton, a whole character is stepped over.
      {"(a|a)+[0-9]", as + "\xC3\xA9" + "aa1", {{26, 29}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(all_matches(c.pattern, c.text), c.spans) << c.pattern;
  }
}

TEST(RegexScannerTest, ACatastrophicPatternTheAutomatonCannotRunFailsInsteadOfRunningOn) {
  // A back reference keeps the automaton out.
  auto regex = Regex::compile(R"((a+)+\1$)");
  ASSERT_TRUE(regex);
  RegexScanner scanner(*regex);
  const std::string text = std::string(60, 'a') + "!";
  auto count = scanner.count(text);
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error(), "match limit exceeded");
}

TEST(RegexScannerTest, CheapOnlyGivesUpWhereTheSmallLimitIsPassed) {
  auto regex = Regex::compile("(a|a)+[0-9]");
  ASSERT_TRUE(regex);
  // With CheapOnly the limit is smaller: 24 a's with no digit pass it, while an ordinary match is
  // still found.
  RegexScanner scanner(*regex, RegexScanner::Effort::CheapOnly);
  auto found = scanner.find(std::string(24, 'a'), 0);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "match limit exceeded");
  auto plain = scanner.find("xx aa1", 0);
  ASSERT_OK(plain);
  EXPECT_TRUE(*plain);
}

TEST(RegexScannerTest, DeepNestingOnLongTextsStillMatches) {
  // Enough backtracking state to overflow the compiled matcher's stack.
  auto regex = Regex::compile(R"((?:(a)|b)*c)");
  ASSERT_TRUE(regex);
  RegexScanner scanner(*regex);
  const std::string text = std::string(200000, 'a') + "c";
  auto count = scanner.count(text);
  ASSERT_OK(count);
  EXPECT_EQ(*count, 1u);
}

}  // namespace
}  // namespace halbor::core
