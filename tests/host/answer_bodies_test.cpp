/*
 * Tests that answer bodies built from one text, from a list of pieces or from a stream written on
 * another thread read back byte for byte, report their size, and keep what they read from alive
 * until the stream is released. It also checks split_call_body's layouts and HeldAnswers: tickets
 * taken once and only by the window that holds them, long texts given in parts measured in UTF-16
 * units, and texts gathered from parts, all dropped with their window. Helpers read a body either
 * blocking or asynchronously on a private GMainContext.
 */
#include "host/answer_bodies.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace halbor::host {
namespace {

// All of a body, read the way the web view reads it: 8 KiB at a time.
std::string read_all(AnswerBody body) {
  std::string text;
  char buffer[8192];
  // Stops when g_input_stream_read returns 0 at the end or -1 on an error; no error is asked for,
  // so a failed read just ends the text.
  for (;;) {
    const gssize got = g_input_stream_read(body.stream, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  // Releases the stream the body hands over; in the lifetime test this unref is what lets the
  // pieces go.
  g_object_unref(body.stream);
  return text;
}

// Makes the JsonPieces from the shared Held, pointing at its views, so the strings the views look
// into live exactly as long as any copy of the pieces does.
core::JsonPieces pieces_of(std::vector<std::string> texts) {
  struct Held {
    std::vector<std::string> texts;
    std::vector<std::string_view> pieces;
  };
  auto held = std::make_shared<Held>();
  held->texts = std::move(texts);
  // Views are taken after the move into held, so they point into held->texts, which is not changed
  // afterwards.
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
  // The expected body is the pieces joined, and the size must be known before reading: for the
  // large case 1 + 3 MiB + 1 + (3 MiB + 1) + 1 bytes; "no pieces" must give size 0 and an empty
  // read.
  for (const auto& test : cases) {
    std::string whole;
    for (const std::string& piece : test.pieces) whole += piece;
    AnswerBody body = body_of_pieces(pieces_of(test.pieces));
    EXPECT_EQ(body.size, static_cast<gint64>(whole.size())) << test.name;
    // EXPECT_TRUE on the comparison keeps a failure from printing megabytes of text.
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
    // Once this scope ends, the body is the only holder of the pieces.
    body = body_of_pieces(pieces);
  }
  EXPECT_FALSE(watched.expired());
  // 2 MiB of 'a' plus the two brackets; after read_all's unref nothing holds the pieces any more.
  EXPECT_EQ(read_all(body).size(), (2u << 20) + 2);
  EXPECT_TRUE(watched.expired());
}

// Reads the way the web view does, asynchronously on its own context, until the end;
// `on_read` hears each read's bytes as they arrive.
struct AsyncReading {
  GMainContext* context = g_main_context_new();
  std::string text;
  bool done = false;
  GError* error = nullptr;
  std::function<void(std::string_view)> on_read;
  char buffer[8192];
  ~AsyncReading() {
    if (error != nullptr) g_error_free(error);
    g_main_context_unref(context);
  }
  void start(GInputStream* stream, GCancellable* cancellable = nullptr) {
    // Pushing the context as thread default makes the first read's callback come on this context,
    // so it runs only while finish() iterates it.
    g_main_context_push_thread_default(context);
    next(stream, cancellable);
    g_main_context_pop_thread_default(context);
  }
  void next(GInputStream* stream, GCancellable* cancellable) {
    g_input_stream_read_async(
        stream, buffer, sizeof buffer, G_PRIORITY_DEFAULT, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* reading = static_cast<AsyncReading*>(data);
          const gssize got =
              g_input_stream_read_finish(G_INPUT_STREAM(source), result, &reading->error);
          // 0 is the end and -1 an error with reading->error set; either one ends the reading.
          if (got <= 0) {
            reading->done = true;
            return;
          }
          reading->text.append(reading->buffer, static_cast<std::size_t>(got));
          if (reading->on_read) reading->on_read({reading->buffer, static_cast<std::size_t>(got)});
          reading->next(G_INPUT_STREAM(source), nullptr);
        },
        this);
  }
  // Runs the context until the reading is done; false when it is not within `limit`.
  bool finish(std::chrono::seconds limit = std::chrono::seconds(20)) {
    // Polls without blocking, with a 1 ms sleep, so a reading that never ends gives up at the
    // limit instead of hanging.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < until) {
      g_main_context_iteration(context, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done;
  }
};

// A search's answer is read while it is written: the writer here waits for the reader to
// have its first records before it writes the rest.
TEST(AnswerBodies, AStreamedAnswerIsReadAsItIsWritten) {
  auto answer = std::make_shared<core::AnswerStream>();
  AnswerBody body = body_of_stream(answer);
  // A stream's length is not known ahead, so its size is -1.
  EXPECT_EQ(body.size, -1);
  std::promise<void> first_read;
  bool told = false;
  AsyncReading reading;
  reading.on_read = [&](std::string_view) {
    // The exchange keeps set_value to the first read; a second call on the promise would throw.
    if (!std::exchange(told, true)) first_read.set_value();
  };
  reading.start(body.stream);
  const std::string large(100000, 'x');
  std::thread writer([&] {
    answer->add("[{\"a\":1}");
    // If the reader has had nothing within 20 s, the answer is failed so the test ends with a
    // wrong text instead of waiting forever.
    if (first_read.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      answer->fail("the reader waited for the end");
      return;
    }
    answer->add(",{\"b\":\"");
    answer->add(large);
    answer->add("\"}]");
    answer->end();
  });
  // Reading must be driven before the join: the writer waits on first_read, which only callbacks
  // run by finish() can set.
  ASSERT_TRUE(reading.finish());
  writer.join();
  EXPECT_EQ(reading.error, nullptr);
  EXPECT_TRUE(reading.text == "[{\"a\":1},{\"b\":\"" + large + "\"}]");
  g_object_unref(body.stream);
}

TEST(AnswerBodies, AStreamedAnswerThatFailsEndsWithAZeroByteAndTheFailure) {
  auto answer = std::make_shared<core::AnswerStream>();
  AnswerBody body = body_of_stream(answer);
  std::thread writer([&] {
    answer->add("[{\"a\":1}");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    answer->fail("Search expression failed on /p/\"b\".txt: match limit exceeded");
  });
  // A blocking read waits for the writer too.
  const std::string text = read_all(body);
  writer.join();
  // A failed answer ends with a zero byte followed by the failure message as a JSON string.
  const std::size_t zero = text.find('\0');
  ASSERT_NE(zero, std::string::npos) << text;
  EXPECT_EQ(text.substr(zero + 1),
            R"("Search expression failed on /p/\"b\".txt: match limit exceeded")");
  const std::string before = text.substr(0, zero);
  // Whether the record written before the failure reaches the reader depends on timing, so either
  // nothing or exactly that record may come first.
  EXPECT_TRUE(before.empty() || before == R"([{"a":1})") << "what was read before it: " << before;
}

// A page that stops reading cancels its waiting read, and a page that goes lets the stream
// go while the writer is still at work.
TEST(AnswerBodies, AStreamedAnswerOutlivesAReaderThatStops) {
  auto answer = std::make_shared<core::AnswerStream>();
  AnswerBody body = body_of_stream(answer);
  GCancellable* cancellable = g_cancellable_new();
  AsyncReading reading;
  reading.start(body.stream, cancellable);
  // Cancelled before any data exists, so the pending read must end with G_IO_ERROR_CANCELLED.
  g_cancellable_cancel(cancellable);
  answer->add("[1");
  ASSERT_TRUE(reading.finish());
  ASSERT_NE(reading.error, nullptr);
  EXPECT_TRUE(g_error_matches(reading.error, G_IO_ERROR, G_IO_ERROR_CANCELLED));
  g_object_unref(cancellable);
  // After the reader lets the stream go, the writer still adds and ends without harm, since the
  // test keeps its own share of the answer.
  g_object_unref(body.stream);
  answer->add(",2]");
  answer->end();
}

TEST(AnswerBodies, SplitACallsTextsFromItsJsonBySizesInBytes) {
  // "é" is two bytes and "🦋" four: sizes in characters would cut them in the wrong place.
  const std::string json = R"({"projectPath":"/home/dev/shöp_app","filePath":"lib/main.dart"})";
  const std::string header = "// é\n";
  const std::string content = "void main() {}\n// 🦋\n";
  // The layout is the JSON's byte size, then name:size for each text but the last, which carries
  // no size and takes the rest of the body.
  auto call = split_call_body(
      std::to_string(json.size()) + ",header:" + std::to_string(header.size()) + ",content",
      json + header + content);
  ASSERT_TRUE(call.has_value()) << call.error();
  EXPECT_EQ(call->json, json);
  ASSERT_EQ(call->texts.size(), 2u);
  EXPECT_EQ(call->texts[0], (std::pair<std::string, std::string>{"header", header}));
  EXPECT_EQ(call->texts[1], (std::pair<std::string, std::string>{"content", content}));

  // Names are percent-escaped, so "%2C" gives a comma in a name; the 2 bytes "{}" are the JSON and
  // "text" goes to the only name.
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

  // Taking with the wrong window fails and leaves the answer held, as the later take by "settings"
  // shows.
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
  // size() counts every held answer, so 0 means drop_window and the takes left nothing behind.
  EXPECT_EQ(held.size(), 0u);
}

std::string repeated(std::string_view letter, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += letter;
  return text;
}

// The length of a text in the page's strings: UTF-16 code units.
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// A long text goes to the page in parts of the length asked in the page's terms, each cut
// between characters: the page decodes each part alone, and slices the text it joined from
// them at that length without copying it.
TEST(AnswerBodies, GiveAHeldTextInPartsOfAFixedLengthCutBetweenCharacters) {
  const struct {
    const char* name;
    std::string text;
    std::size_t units;
  } cases[] = {
      {"ASCII", std::string(10000, 'a'), 4096},
      {"two-byte letters after one", "x" + repeated("é", 3000), 1000},
      {"four-byte letters, a pair at each end", repeated("🦋", 3000), 4096},
      {"four-byte letters, a pair across the end", "x" + repeated("🦋", 3000), 4096},
      {"ASCII runs between four-byte letters", repeated("abcdefghijk🦋", 1000), 4093},
      {"shorter than a part", "void main() {}\n", 4096},
  };
  for (const auto& test : cases) {
    HeldAnswers held;
    const std::string ticket = held.hold_in_parts("main", test.text);
    EXPECT_FALSE(held.take_part(ticket, "settings", test.units).has_value()) << test.name;
    std::string joined;
    for (int parts = 0;; ++parts) {
      // Guards against a part loop that never reaches the last part.
      ASSERT_LT(parts, 100) << test.name;
      auto part = held.take_part(ticket, "main", test.units);
      ASSERT_TRUE(part.has_value()) << test.name;
      const std::size_t units = utf16_units(part->text);
      EXPECT_LE(units, test.units) << test.name;
      if (!part->last) {
        // One short only where a pair would be cut.
        EXPECT_GE(units, test.units - 1) << test.name << ": " << parts;
      }
      // A first byte that is not a continuation byte shows the cut fell between characters.
      EXPECT_NE(static_cast<unsigned char>(part->text[0]) & 0xC0, 0x80) << test.name;
      joined += part->text;
      if (part->last) break;
    }
    EXPECT_TRUE(joined == test.text) << test.name;
    // After its last part the ticket is gone, and nothing is left held.
    EXPECT_FALSE(held.take_part(ticket, "main", test.units).has_value()) << test.name;
    EXPECT_EQ(held.size(), 0U) << test.name;
  }
}

TEST(AnswerBodies, DropAHeldTextWithItsWindow) {
  HeldAnswers held;
  const std::string ticket = held.hold_in_parts("main", std::string(10000, 'a'));
  // Taking one part leaves the rest held until the window is dropped.
  ASSERT_TRUE(held.take_part(ticket, "main", 4096).has_value());
  held.drop_window("main");
  EXPECT_FALSE(held.take_part(ticket, "main", 4096).has_value());
  EXPECT_EQ(held.size(), 0U);
}

// A long argument text the page sends ahead of its call, a part at a time.
TEST(AnswerBodies, GatherATextSentAheadInPartsForItsWindowOnly) {
  HeldAnswers held;
  // An empty id starts a new text and returns its id; later parts go to that id.
  const auto id = held.add_text_part("", "main", "first ");
  ASSERT_TRUE(id.has_value());
  EXPECT_FALSE(held.add_text_part(*id, "settings", "stray").has_value());
  // A part for the wrong window or an unknown id is refused, and "stray" never joins the text.
  EXPECT_FALSE(held.add_text_part("999", "main", "stray").has_value());
  EXPECT_EQ(held.add_text_part(*id, "main", "second "), id);
  EXPECT_EQ(held.add_text_part(*id, "main", "third"), id);
  EXPECT_FALSE(held.take_text(*id, "settings").has_value());
  EXPECT_EQ(held.take_text(*id, "main"), "first second third");
  EXPECT_FALSE(held.take_text(*id, "main").has_value()) << "taken once";

  const auto dropped = held.add_text_part("", "main", "never called");
  ASSERT_TRUE(dropped.has_value());
  held.drop_window("main");
  EXPECT_FALSE(held.take_text(*dropped, "main").has_value());
  EXPECT_EQ(held.size(), 0U);
}

}  // namespace
}  // namespace halbor::host
