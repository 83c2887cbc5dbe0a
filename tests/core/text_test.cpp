/*
 * Tests the text helpers: lossy UTF-8 decoding and its validity check, trimming and splitting at
 * Unicode white space, splitting lines, full Unicode and ASCII-only lowercasing, comparison
 * ignoring ASCII case, and join.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace halbor::core {
namespace {

TEST(TextTest, LossyDecodingReplacesEachMaximalInvalidSequence) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated three-byte sequence
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // emoji stays
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three bytes
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
    // Valid input is exactly the input that lossy decoding leaves unchanged, so both helpers are
    // checked on one table.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(TextTest, TrimRemovesUnicodeWhiteSpace) {
  EXPECT_EQ(trim(" \t\r\n x y \xC2\xA0\xE3\x80\x80"), "x y");
  EXPECT_EQ(trim("\xE2\x80\x83"), "");
  EXPECT_TRUE(is_blank(" \n\xE2\x80\xA8"));
  EXPECT_FALSE(is_blank(" . "));
  // The replacement character is not white space, so it stays.
  EXPECT_EQ(trim("x\xEF\xBF\xBD"), "x\xEF\xBF\xBD");
}

TEST(TextTest, WordsSplitAtUnicodeWhiteSpace) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space(""), V{});
  EXPECT_EQ(split_white_space(" \t "), V{});
  EXPECT_EQ(split_white_space("Flutter 3.16.0\xC2\xA0\xE2\x80\xA2 channel\u3000x"),
            (V{"Flutter", "3.16.0", "\xE2\x80\xA2", "channel", "x"}));
  // A byte that is not valid UTF-8 stays part of its word rather than splitting it.
  EXPECT_EQ(split_white_space("a\xFF b"), (V{"a\xFF", "b"}));
  // The result is a byte offset: two ASCII letters put the first white space at 2.
  EXPECT_EQ(find_white_space("ab\xC2\xA0"
                             "c"),
            2u);
  // Searching from 2 passes over the space at 1 and finds the one at 3.
  EXPECT_EQ(find_white_space("a b c", 2), 3u);
  EXPECT_EQ(find_white_space("abc"), std::string_view::npos);
}

TEST(TextTest, LinesDropCarriageReturnsBeforeLineFeeds) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_lines(""), V{});
  EXPECT_EQ(split_lines("a"), V{"a"});
  EXPECT_EQ(split_lines("a\n"), V{"a"});
  // A lone line feed gives one empty line, while a final line feed adds no empty line after it.
  EXPECT_EQ(split_lines("\n"), V{""});
  EXPECT_EQ(split_lines("a\r\nb\r\n\r\nc"), (V{"a", "b", "", "c"}));
  // A carriage return is dropped only right before a line feed; on its own it stays inside the
  // line.
  EXPECT_EQ(split_lines("a\rb\n"), V{"a\rb"});
}

TEST(TextTest, LowerCasingIsFullUnicode) {
  EXPECT_EQ(to_lower_unicode("ABC xyz"), "abc xyz");
  EXPECT_EQ(to_lower_unicode("\xC3\x84RGER"), "\xC3\xA4rger");     // Ärger
  EXPECT_EQ(to_lower_unicode("\xC4\xB0"), "i\xCC\x87");            // İ
  EXPECT_EQ(to_lower_unicode("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"),  // ΟΔΟΣ
            "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");                   // οδος, final ς
  // With no letter before it, a capital sigma lowers to the ordinary small sigma, not the final
  // form.
  EXPECT_EQ(to_lower_unicode("\xCE\xA3"), "\xCF\x83");             // lone Σ
  // Letters beyond ASCII between long runs of it; a sigma ends a word after an ASCII letter.
  EXPECT_EQ(to_lower_unicode("E/FLUTTER (13296): GRADLE BUILD FAILED \xC3\x84 AND \xC3\x84 "
                             "TASK ':APP:COMPILEDEBUG'.\nWORD\xCE\xA3 \xCE\xA3WORD"),
            "e/flutter (13296): gradle build failed \xC3\xA4 and \xC3\xA4 "
            "task ':app:compiledebug'.\nword\xCF\x82 \xCF\x83word");
  EXPECT_EQ(to_lower_unicode("\xD0\x9E\xD0\xA8\xD0\x98\xD0\x91\xD0\x9A\xD0\x90"),  // ОШИБКА
            "\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0");
}

TEST(TextTest, AsciiCaseFoldingLeavesOtherBytesAlone) {
  // The pair [@ and {` differ only in the 0x20 bit, as an upper and lower case letter do, so
  // folding must change letters alone.
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Platform-Tools", "platform-tools", true},
      {"PY", "py", true},
      {"py", "pyc", false},
      {"", "", true},
      {"[@", "{`", false},              // the bytes just below 'A' and above 'Z' are no letters
      {"\xC3\x89", "\xC3\xA9", false},  // É is not é in ASCII folding
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
  }
  // Only ASCII capitals are lowered; the non-ASCII bytes and the brackets pass through as they
  // are.
  EXPECT_EQ(to_lower_ascii("Gradle-KTS \xC3\x89Z[]"), "gradle-kts \xC3\x89z[]");
}

TEST(TextTest, JoinPutsTheSeparatorBetweenEachTwo) {
  EXPECT_EQ(join({}, ", "), "");
  EXPECT_EQ(join({"http"}, ", "), "http");
  // An empty item still gets separators on both sides.
  EXPECT_EQ(join({"http", "", "path"}, ", "), "http, , path");
}

}  // namespace
}  // namespace halbor::core
