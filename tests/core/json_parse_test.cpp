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

}  // namespace
}  // namespace halbor::core
