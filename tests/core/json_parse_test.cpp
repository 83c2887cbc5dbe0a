#include <string>

#include <gtest/gtest.h>

#include "core/json.h"

namespace halbor::core {
namespace {

// The library's own builder is the reference: values, member order, repeated keys and error
// texts must all come out as it gives them.
std::expected<Json, std::string> library_parse(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::string long_text() {
  std::string text = "\"";
  for (int i = 0; i < 20000; ++i) {
    text += std::string(static_cast<std::size_t>(i % 13), 'x');
    text += i % 3 == 0 ? "\\n" : i % 3 == 1 ? "\\\"" : "\xC3\xA9";
  }
  return text + "\"";
}

TEST(ParseJsonTest, GivesWhatTheLibraryParserGives) {
  const std::string texts[] = {
      "null",
      " true ",
      "-12",
      "18446744073709551615",
      "2.5e3",
      R"("text with \u00e9 and \n")",
      R"({"name":"demo","private":true,"version":"1.0.0"})",
      R"({"z":1,"a":2,"m":{"y":[1,{"b":null,"a":[]}],"x":{}}})",
      R"([[],[[]],{},[{}],[1,"two",3.0,false,null]])",
      // Repeated keys: the first place, the last value, also in a large object and when the
      // value's kind changes.
      R"({"a":1,"b":2,"a":3})",
      R"({"a":{"x":1},"b":0,"a":[2]})",
      R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,
          "k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k3":"again","k16":"again",
          "k0":{"nested":true},"k17":17})",
      R"({"":1,"":2})",
      // Strings: escapes at either end and in runs longer than a word, surrogate pairs,
      // slashes, a NUL, non-ASCII as it stands.
      R"(["\"quoted\"", "a/b\/c", "\\\\server\\share\\folder\\file.dart", "\u0000"])",
      R"("\ud83d\udd25 fire, \u20AC euro, \u00e9 and \b\f\n\r\t in a longer text")",
      "\"Gr\xC3\xB6\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x94\xA5 twelve bytes and more\"",
      // Numbers at the edges of the integer kinds, fractions, exponents, a tiny and a huge one.
      "[0, -0, 9223372036854775807, -9223372036854775808, -9223372036854775809]",
      "[18446744073709551616, 1.5, -0.25, 1e3, 1E-3, 2e+2, 1e-400, 123456789012345678901234]",
      // White space of every kind around every token; a byte order mark.
      " \t\r\n{ \"a\" :\n[ 1 ,\t2 ] ,\r\"b\" : { } }\n ",
      "\xEF\xBB\xBF{\"a\":1}",
      // Deep nesting, and a long text whose escapes fall at every offset of a word.
      std::string(10000, '[') + std::string(10000, ']'),
      long_text(),
      // Errors.
      "",
      "{",
      R"({"a":1,})",
      "[1,2",
      R"({"a" 1})",
      "nul",
      "1 2",
      "\"\xFF\"",
      R"({"a":1}} )",
      "1e400",
      "[01]",
      "[-]",
      "[1.]",
      "[.5]",
      "[+1]",
      "[1,]",
      "[,1]",
      "{\"a\":1,\"b\"}",
      "{1:2}",
      "\"unterminated",
      "\"tab\tinside\"",
      "\"bad \\x escape\"",
      "\"\\u12\"",
      "\"\\ud83d alone\"",
      "\"\\udd25 alone\"",
      "\"\\ud83d\\u0041\"",
      "\"truncated \xE2\x82\"",
      "[tru]",
      "[nulls]",
      "{\"a\":1]",
      "[1}",
      "  ",
  };
  for (const std::string& text : texts) {
    const auto ours = parse_json(text);
    const auto reference = library_parse(text);
    ASSERT_EQ(ours.has_value(), reference.has_value()) << text;
    if (ours) {
      EXPECT_EQ(ours->dump(), reference->dump()) << text;
    } else {
      EXPECT_EQ(ours.error(), reference.error()) << text;
    }
  }
}

TEST(ParseJsonTest, ObjectWithManyKeysKeepsOrderAndRepeatedKeys) {
  // As large as the dependency maps of a generated package.json; a parser that scans for each
  // key would spend minutes here.
  constexpr int kKeys = 200'000;
  std::string text = R"({"dependencies":{)";
  for (int i = kKeys - 1; i >= 0; --i) text += "\"package-" + std::to_string(i) + "\":\"^1.0.0\",";
  text += R"("package-7":"^2.0.0"},"name":"app"})";

  const auto parsed = parse_json(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  const Json& dependencies = parsed->at("dependencies");
  ASSERT_EQ(dependencies.size(), static_cast<std::size_t>(kKeys));
  EXPECT_EQ(dependencies.begin().key(), "package-199999");
  EXPECT_EQ(std::prev(dependencies.end()).key(), "package-0");
  EXPECT_EQ(dependencies.at("package-7"), "^2.0.0");
  EXPECT_EQ(std::prev(std::prev(dependencies.end()), 7).key(), "package-7");
  EXPECT_EQ(std::prev(parsed->end()).key(), "name");
}

// A string of a megabyte and more as a call's argument holds it: a log's lines with quotes,
// backslashes, tabs, controls, non-ASCII and surrogate pairs, escapes at both ends.
std::string large_string_text() {
  std::string text = "\"\\n";
  while (text.size() < (std::size_t{3} << 19)) {
    text += "I/flutter (13296): \\\"caf\xC3\xA9\\\" at C:\\\\src\\\\main.dart\\t\\u001b[31m";
    text += "\\ud83d\\udd25 \\u20ac\\/ done\\r\\n";
  }
  return text + "\\t\"";
}

// Read in place from where it lies, the text gives what parse_json gives, values and error
// texts alike; the storage is taken only when the large string's text became it, and is left
// as it was otherwise.
TEST(ParseJsonInPlaceTest, GivesWhatParsingACopyGives) {
  const std::string big = large_string_text();
  const std::string small_big = big.substr(0, 2000) + "\"";
  struct Case {
    std::string text;
    bool taken;
  };
  const Case cases[] = {
      {R"({"projectPath":"/home/ada/shop_app","filePath":"build.log","content":)" + big + "}",
       true},
      {R"({"output":)" + big + R"(,"projectPath":"/home/ada/shop_app","lines":[1,"two",null]})",
       true},
      {big, true},
      // The first large string is read in place, the second copied.
      {"[" + big + ",\"\\u00e9\"," + big + "]", true},
      {R"({"a":{"b":[)" + big + R"(]},"c":true})", true},
      {R"({"content":)" + small_big + "}", false},
      // What the quick reader leaves to the library: a fraction after the string.
      {R"({"output":)" + big + R"(,"ratio":2.5})", false},
      // A repeated key drops the string's first value.
      {R"({"content":)" + big + R"(,"content":"x"})", false},
      {R"({"content":"x","content":)" + big + "}", false},
      // Faults inside or after the large string.
      {R"({"content":)" + big.substr(0, big.size() - 1) + "\\x\"}", false},
      {R"({"content":)" + big.substr(0, big.size() - 1) + "\xFF\"}", false},
      {R"({"content":)" + big.substr(0, big.size() - 1) + "\\ud83d\"}", false},
      {R"({"content":)" + big.substr(0, big.size() - 1) + "\t\"}", false},
      {R"({"content":)" + big.substr(0, big.size() - 1), false},
      {R"({"content":)" + big + ",}", false},
  };
  const std::string before = "write_project_file ";
  const std::string after = "\nread_project_file {}\n";
  for (const Case& c : cases) {
    const std::string name = c.text.substr(0, 60) + "..." + c.text.substr(c.text.size() - 30);
    std::string storage = before + c.text + after;
    const auto ours = parse_json_in_place(storage, before.size(), c.text.size());
    const auto reference = parse_json(c.text);
    ASSERT_EQ(ours.has_value(), reference.has_value()) << name;
    if (ours) {
      EXPECT_TRUE(*ours == *reference) << name;
    } else {
      EXPECT_EQ(ours.error(), reference.error()) << name;
    }
    if (c.taken) {
      EXPECT_TRUE(storage.empty()) << name;
    } else {
      EXPECT_TRUE(storage == before + c.text + after) << name;
    }
  }
}

}  // namespace
}  // namespace halbor::core
