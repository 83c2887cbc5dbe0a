#include "host/answer_bodies.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace halbor::host {
namespace {

// All of a body, read the way the web view reads it: 8 KiB at a time.
std::string read_all(AnswerBody body) {
  std::string text;
  char buffer[8192];
  for (;;) {
    const gssize got = g_input_stream_read(body.stream, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  g_object_unref(body.stream);
  return text;
}

core::JsonPieces pieces_of(std::vector<std::string> texts) {
  struct Held {
    std::vector<std::string> texts;
    std::vector<std::string_view> pieces;
  };
  auto held = std::make_shared<Held>();
  held->texts = std::move(texts);
  for (const std::string& text : held->texts) held->pieces.push_back(text);
  return core::JsonPieces(held, &held->pieces);
}

TEST(AnswerBodies, StreamTheTextAndEveryPieceInOrder) {
  const std::string large(3 << 20, 'x');
  const struct {
    const char* name;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a search answer", {"[", R"({"line":1,"text":"café"})", R"(,{"line":2,"text":"\n"})", "]"}},
      {"large pieces between small ones", {"[", large, ",", large + "y", "]"}},
      {"many small pieces", std::vector<std::string>(200000, ",{}")},
      {"a file's records a piece", std::vector<std::string>(40, std::string(300 << 10, 'r'))},
      {"pieces either side of the viewed size",
       {"[", std::string((64 << 10) - 1, 'a'), std::string(64 << 10, 'b'), "]"}},
      {"no pieces", {}},
  };
  for (const auto& test : cases) {
    std::string whole;
    for (const std::string& piece : test.pieces) whole += piece;
    AnswerBody body = body_of_pieces(pieces_of(test.pieces));
    EXPECT_EQ(body.size, static_cast<gint64>(whole.size())) << test.name;
    EXPECT_TRUE(read_all(body) == whole) << test.name;
  }
  std::string text = "line \"one\"\n" + large;
  AnswerBody body = body_of_text(text);
  EXPECT_EQ(body.size, static_cast<gint64>(text.size()));
  EXPECT_TRUE(read_all(body) == text);
}

TEST(AnswerBodies, KeepThePiecesAliveUntilTheStreamGoes) {
  std::weak_ptr<const std::vector<std::string_view>> watched;
  AnswerBody body;
  {
    core::JsonPieces pieces = pieces_of({"[", std::string(2 << 20, 'a'), "]"});
    watched = pieces;
    body = body_of_pieces(pieces);
  }
  EXPECT_FALSE(watched.expired());
  EXPECT_EQ(read_all(body).size(), (2u << 20) + 2);
  EXPECT_TRUE(watched.expired());
}

TEST(AnswerBodies, SplitACallsTextsFromItsJsonBySizesInBytes) {
  // "é" is two bytes and "🦋" four: sizes in characters would cut them in the wrong place.
  const std::string json = R"({"projectPath":"/home/dev/shöp_app","filePath":"lib/main.dart"})";
  const std::string header = "// é\n";
  const std::string content = "void main() {}\n// 🦋\n";
  auto call = split_call_body(
      std::to_string(json.size()) + ",header:" + std::to_string(header.size()) + ",content",
      json + header + content);
  ASSERT_TRUE(call.has_value()) << call.error();
  EXPECT_EQ(call->json, json);
  ASSERT_EQ(call->texts.size(), 2u);
  EXPECT_EQ(call->texts[0], (std::pair<std::string, std::string>{"header", header}));
  EXPECT_EQ(call->texts[1], (std::pair<std::string, std::string>{"content", content}));

  auto escaped = split_call_body("2,out%2Cput", "{}text");
  ASSERT_TRUE(escaped.has_value()) << escaped.error();
  EXPECT_EQ(escaped->texts[0].first, "out,put");
  EXPECT_EQ(escaped->texts[0].second, "text");
}

TEST(AnswerBodies, RefuseALayoutThatDoesNotFitTheBody) {
  const struct {
    const char* layout;
    const char* body;
  } cases[] = {
      {"", "{}"},          {"2", "{}"},          {"9,content", "{}"},
      {"x,content", "{}"}, {"-1,content", "{}"}, {"2,a:9,b", "{}abc"},
      {"2,a,b", "{}abc"},  {"2,", "{}abc"},      {"2,a:1x,b", "{}abc"},
  };
  for (const auto& test : cases) {
    auto call = split_call_body(test.layout, test.body);
    ASSERT_FALSE(call.has_value()) << test.layout;
    EXPECT_EQ(call.error(), "malformed call") << test.layout;
  }
}

TEST(AnswerBodies, GiveAHeldAnswerOnceAndOnlyToItsWindow) {
  HeldAnswers held;
  const std::string first = held.hold("main", 't', body_of_text("build log"));
  const std::string second = held.hold("main", 'o', body_of_text("[1,2]"));
  const std::string other = held.hold("settings", 'e', body_of_text("\"failed\""));
  EXPECT_NE(first, second);

  EXPECT_FALSE(held.take(other, "main").has_value());
  auto taken = held.take(first, "main");
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->kind, 't');
  EXPECT_EQ(read_all(taken->body), "build log");
  EXPECT_FALSE(held.take(first, "main").has_value());

  // A page that goes leaves nothing behind; another window's answer stays.
  held.drop_window("main");
  EXPECT_FALSE(held.take(second, "main").has_value());
  auto kept = held.take(other, "settings");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(read_all(kept->body), "\"failed\"");
  EXPECT_EQ(held.size(), 0u);
}

}  // namespace
}  // namespace halbor::host
