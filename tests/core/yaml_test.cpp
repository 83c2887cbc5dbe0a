/*
 * Exercises parse_yaml by parsing small documents and walking the resulting YamlValue with get,
 * kind, as_string, as_mapping and untagged. The tests cover how plain scalars are typed under the
 * core schema, how tags wrap values, that key order is kept, that invalid or hostile text is
 * refused, and that alias expansion and nesting depth are limited. The result of parse_yaml tests
 * true on success, gives the root value through ->, and carries a message in error() on failure.
 */
#include "core/yaml.h"

#include <gtest/gtest.h>

namespace halbor::core {
namespace {

using Kind = YamlValue::Kind;

// Each text is placed after "v: " so that every scalar is read as a mapping value. The table shows
// that "true" and "False" become Bool while "yes" stays a String. Hex and .inf count as Number,
// but quoted text, a version such as 1.0.0+1 and a caret range stay strings. A !! tag chooses the
// type instead of wrapping the value.
TEST(YamlTest, PlainScalarsAreTypedByTheCoreSchema) {
  struct Case {
    const char* text;
    Kind kind;
  } cases[] = {
      {"~", Kind::Null},          {"null", Kind::Null},       {"", Kind::Null},
      {"true", Kind::Bool},       {"False", Kind::Bool},      {"yes", Kind::String},
      {"1", Kind::Number},        {"-2.5e3", Kind::Number},   {"1.0", Kind::Number},
      {"0x1F", Kind::Number},     {".inf", Kind::Number},     {"1.0.0+1", Kind::String},
      {"'1.0'", Kind::String},    {"\"true\"", Kind::String}, {"^2.0.0", Kind::String},
      {"[a]", Kind::Sequence},    {"{a: 1}", Kind::Mapping},  {"!custom x", Kind::Tagged},
      {"!!str 12", Kind::String}, {"!!int 12", Kind::Number}, {"'>=3.0.0 <4.0.0'", Kind::String},
  };
  for (const auto& c : cases) {
    // An empty c.text leaves "v: " with no value, which the table expects to read as Null.
    auto value = parse_yaml(std::string("v: ") + c.text);
    ASSERT_TRUE(value) << c.text << ": " << value.error();
    const YamlValue* v = value->get("v");
    ASSERT_NE(v, nullptr) << c.text;
    EXPECT_EQ(v->kind(), c.kind) << c.text;
  }
}

// The local tag !app hides the scalar, so as_string returns null on the tagged node and untagged()
// is needed to reach "demo".
TEST(YamlTest, TagsWrapValuesAndCanBeLookedThrough) {
  auto value = parse_yaml("name: !app demo\n!k version: 1.0.0\n");
  ASSERT_TRUE(value);
  const YamlValue* name = value->get("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->as_string(), nullptr);
  ASSERT_TRUE(name->is_tagged());
  EXPECT_EQ(name->as_tagged()->tag, "!app");
  EXPECT_EQ(*name->untagged().as_string(), "demo");
  // Keys are looked at through their tags.
  ASSERT_NE(value->get("version"), nullptr);
  // The key is written "!k version", yet get("version") finds it.
  EXPECT_EQ(*value->get("version")->as_string(), "1.0.0");
}

TEST(YamlTest, MappingsKeepDocumentOrder) {
  auto value = parse_yaml("b: 1\na: 2\nc: 3\n");
  ASSERT_TRUE(value);
  std::string keys;
  // Keys are joined in iteration order, so the result "bac" proves the mapping keeps document
  // order instead of sorting its keys.
  for (const auto& [k, v] : *value->as_mapping()) keys += *k.as_string();
  EXPECT_EQ(keys, "bac");
}

TEST(YamlTest, InvalidTextsAreRefused) {
  // The stray commas once made the reader loop forever.
  for (const char* text : {"a: [1, 2", "a: 1\na: 2\n", "a: 1\n---\nb: 2\n", "key: \"open", ",",
                           "# c\n,x", "- a\n,", "---\n, {{{{"}) {
    // The list covers an unclosed flow sequence, a duplicate key, a second document, an
    // unterminated quoted scalar and stray commas in several positions, and every one must fail.
    EXPECT_FALSE(parse_yaml(text)) << text;
  }
  // A document that holds only a comment is not an error; it parses to a null value.
  auto empty = parse_yaml("# only a comment\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->is_null());
}

TEST(YamlTest, AliasExpansionIsBounded) {
  // Nine levels of nine aliases would expand to 9^9 scalars.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x]\n";
  // Each level from b to i anchors a list of nine aliases to the level before it, so level b reads
  // "b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a]".
  for (char level = 'b'; level <= 'i'; ++level) {
    const std::string previous = std::string("*") + static_cast<char>(level - 1);
    bomb += std::string(1, level) + ": &" + level + " [" + previous;
    for (int i = 0; i < 8; ++i) bomb += ", " + previous;
    bomb += "]\n";
  }
  auto expanded = parse_yaml(bomb);
  ASSERT_FALSE(expanded);
  EXPECT_EQ(expanded.error(), "repetition limit exceeded");

  // An alias inside its own anchor would never end.
  auto cycle = parse_yaml("a: &a [*a]\n");
  ASSERT_FALSE(cycle);
  EXPECT_EQ(cycle.error(), "recursion limit exceeded");
  // Appending 1<<20 comment characters checks that the cycle is still refused when the document is
  // large.
  std::string padded = "a: &a [*a]\n" + std::string(1 << 20, '#');
  EXPECT_FALSE(parse_yaml(padded));

  // Ordinary reuse of an anchor is kept.
  auto reused = parse_yaml("base: &b {x: 1, y: 2}\none: *b\ntwo: *b\n");
  ASSERT_TRUE(reused) << reused.error();
  ASSERT_NE(reused->get("two"), nullptr);
  EXPECT_NE(reused->get("two")->get("y"), nullptr);
}

TEST(YamlTest, DeepNestingIsRefusedNotACrash) {
  const std::size_t depth = 100000;
  // Nesting 100000 brackets deep must give an error, while 50 levels still parse.
  EXPECT_FALSE(parse_yaml("a: " + std::string(depth, '[') + std::string(depth, ']')));
  EXPECT_TRUE(parse_yaml("a: " + std::string(50, '[') + std::string(50, ']')));
}

}  // namespace
}  // namespace halbor::core
