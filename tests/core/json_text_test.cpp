#include <string>

#include <gtest/gtest.h>

#include "core/json.h"

namespace halbor::core {
namespace {

TEST(AppendJsonStringTest, EscapesAsTheJsonWriterDoes) {
  const std::string texts[] = {
      "",
      "plain text that runs longer than one word",
      "quote \" and backslash \\ in the middle of a longer text",
      std::string("controls \x01\x02\b\f\n\r\t\x1f and \0 zero", 28),
      "\x7f del and non-ASCII \xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\xA5 stay as they are",
      "invalid \xFF bytes \xE2\x82 become replacement characters",
      "\"\\\"\\\"\\\"\\",
  };
  for (const std::string& text : texts) {
    std::string out = "x";
    append_json_string(out, text);
    EXPECT_EQ(out, "x" + to_json_text(Json(text))) << text;
  }
}

}  // namespace
}  // namespace halbor::core
