#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/text.h"

namespace halbor::core {
namespace {

// Runs that need no escape are skipped eight bytes at a time, so escapes sit at each offset
// around that stride too.
const std::string kTexts[] = {
    "",
    "plain text that runs longer than one word",
    "quote \" and backslash \\ in the middle of a longer text",
    std::string("controls \x01\x02\b\f\n\r\t\x1f and \0 zero", 28),
    "\x7f del and non-ASCII \xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\xA5 stay as they are",
    "invalid \xFF bytes \xE2\x82 become replacement characters",
    // UTF-8 is checked as the text is escaped: faults after a word of ASCII, inside and at
    // the end of a run of valid sequences, overlong forms and surrogates.
    "12345678\xC3\xA9\xFF after a valid letter",
    "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82",
    "\xC0\xAF overlong slash, \xED\xA0\x80 a surrogate",
    "\"\\\"\\\"\\\"\\",
    "1234567\"",
    "12345678\"",
    "123456789\n",
    "1234567890123456\x1f",
    "\t1234567",
};

// The library's own compact writer, invalid UTF-8 replaced: the reference.
std::string library_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

TEST(AppendJsonStringTest, EscapesAsTheJsonWriterDoes) {
  for (const std::string& text : kTexts) {
    std::string out = "x";
    append_json_string(out, text);
    EXPECT_EQ(out, "x" + library_text(Json(text))) << text;
  }
}

TEST(ToJsonTextTest, WritesWhatTheLibraryWrites) {
  std::vector<Json> values;
  for (const std::string& text : kTexts) values.emplace_back(text);
  for (const std::string& text : kTexts) values.push_back(Json::object({{text, text}}));
  values.insert(
      values.end(),
      {Json(nullptr), Json(true), Json(false), Json(0), Json(-1), Json(INT64_MIN), Json(UINT64_MAX),
       Json(2.5), Json(3.0), Json(1e300), Json(-0.0), Json::array(), Json::object(),
       Json::binary({1, 2, 3}),
       Json::parse(R"({"z":[1,{"b":null,"a":[]}],"a":{"y":"\u00e9\n","x":{}},"m":[[],[[]]]})")});
  // Members keep the order they were written in.
  Json ordered = Json::object();
  ordered["zeta"] = 1;
  ordered["alpha"] = Json::array({"two", 3, Json::object({{"k", false}})});
  values.push_back(ordered);
  for (const Json& value : values) {
    EXPECT_EQ(to_json_text(value), library_text(value)) << library_text(value);
  }
}

// The in-place writer of valid UTF-8 writes what the appending one does, within its bound.
TEST(WriteJsonStringTest, WritesWhatAppendingWrites) {
  for (const std::string& text : kTexts) {
    if (!is_valid_utf8(text)) continue;
    std::string expected;
    append_json_string(expected, text);
    std::string out(json_string_bound(text.size()) + 1, '#');
    const char* end = write_json_string(out.data(), text);
    EXPECT_EQ(std::string_view(out.data(), end), expected) << text;
    EXPECT_LE(static_cast<std::size_t>(end - out.data()), json_string_bound(text.size())) << text;
  }
  // Every control character is the longest escape, six bytes for one.
  const std::string controls(10, '\x01');
  std::string out(json_string_bound(controls.size()), '#');
  EXPECT_EQ(write_json_string(out.data(), controls), out.data() + out.size());
}

// Written a block at a time, the text is what to_json_text writes for the whole value,
// wherever the blocks' edges fall: inside an escape, at a run's end, or past a run handed on
// from where it lies. A text that is not UTF-8 is given to it as a string answer gives it,
// its bad bytes replaced first.
TEST(JsonBlockWriterTest, WritesWhatTheWholeTextHolds) {
  std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
  std::string all;
  for (const std::string& text : kTexts) all += text;
  texts.push_back(all);
  texts.push_back(std::string(5000, 'a') + "\n\"" + std::string(3000, '\x01') + all);
  for (const std::string& text : texts) {
    const std::string expected = "ok " + to_json_text(Json(text)) + "\n";
    const std::string valid = is_valid_utf8(text) ? text : decode_utf8_lossy(text);
    for (const std::size_t block : {1, 2, 5, 6, 7, 8, 64, 4096}) {
      std::string out;
      JsonBlockWriter writer(block, [&](std::string_view part) {
        EXPECT_FALSE(part.empty());
        out += part;
        return true;
      });
      writer.raw("ok ");
      writer.string(valid);
      writer.raw("\n");
      EXPECT_TRUE(writer.finish());
      EXPECT_EQ(out, expected) << "block " << block << ": " << text;
    }
  }
}

// Once the sink refuses a block, nothing more reaches it and the writer says so.
TEST(JsonBlockWriterTest, StopsAtTheFirstRefusedBlock) {
  std::vector<std::string> parts;
  JsonBlockWriter writer(4, [&](std::string_view part) {
    parts.emplace_back(part);
    return parts.size() < 2;
  });
  writer.string("ab\"cd\"ef");
  writer.raw(std::string(10, 't'));
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(parts, (std::vector<std::string>{"\"ab\\", "\"cd\\"}));
}

}  // namespace
}  // namespace halbor::core
