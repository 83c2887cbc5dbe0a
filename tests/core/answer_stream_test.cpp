/*
 * Tests AnswerStream and its use by Responder. It covers reading pieces back through buffers of
 * several sizes, the Open, Ended and Failed states and the kept failure message, and listener
 * calls. It also checks that strings handed to keep outlive the stream through its written pieces.
 * The last two tests cover how a Responder serves a stream to a transport that takes whole answers
 * or pieces, and to one that takes the stream itself.
 */
#include "core/answer_stream.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/responder.h"

namespace halbor::core {
namespace {

// Everything readable now, in reads of `step` bytes.
std::string read_now(AnswerStream& stream, std::size_t step) {
  // Zero bytes ends the loop whatever the state, so Open, Ended and Failed all stop it here.
  std::string text;
  std::vector<char> buffer(step);
  for (;;) {
    const AnswerStream::Read read = stream.read(buffer);
    if (read.bytes == 0) return text;
    text.append(buffer.data(), read.bytes);
  }
}

TEST(AnswerStreamTest, AReaderTakesThePiecesInOrderWhateverItsBufferAndSeesTheEnd) {
  // Steps of 1, 3 and 7 split pieces in the middle of their text; 4096 takes each piece whole.
  for (const std::size_t step : {1U, 3U, 7U, 4096U}) {
    AnswerStream stream;
    stream.add("[{\"a\":1}");
    // An empty piece adds nothing readable and does not end the stream.
    stream.add("");
    EXPECT_EQ(read_now(stream, step), "[{\"a\":1}") << step;
    std::vector<char> buffer(step);
    // Drained but not ended, a read gives no bytes and the Open state.
    EXPECT_EQ(stream.read(buffer).state, AnswerStream::State::Open) << "more may come";
    stream.add(",{\"b\":2}");
    stream.add("]");
    stream.end();
    EXPECT_EQ(read_now(stream, step), ",{\"b\":2}]") << step;
    EXPECT_EQ(stream.read(buffer).state, AnswerStream::State::Ended);
  }
}

TEST(AnswerStreamTest, AFailureHidesWhatWasWrittenAndKeepsItsMessage) {
  AnswerStream stream;
  stream.add("[{\"a\":1}");
  stream.fail("Search expression failed on /p/a.txt: match limit");
  char buffer[64];
  // The eight bytes added before the failure are not returned; the read gives zero bytes and
  // Failed.
  const AnswerStream::Read read = stream.read(buffer);
  EXPECT_EQ(read.bytes, 0U);
  EXPECT_EQ(read.state, AnswerStream::State::Failed);
  EXPECT_EQ(stream.failure(), "Search expression failed on /p/a.txt: match limit");
}

TEST(AnswerStreamTest, AListenerHearsWhatCameBeforeItAndEachChangeAfter) {
  AnswerStream stream;
  stream.add("[");
  int heard = 0;
  stream.listen([&heard] { ++heard; });
  // The listener is called once at once because a piece is queued, then once for each of the two
  // adds and the end: 1 + 3 = 4.
  EXPECT_EQ(heard, 1) << "a piece was already there";
  stream.add("1");
  stream.add("]");
  stream.end();
  EXPECT_EQ(heard, 4);
}

TEST(AnswerStreamTest, TheWrittenPiecesOutliveEveryOtherHolder) {
  auto stream = std::make_shared<AnswerStream>();
  auto owner = std::make_shared<std::string>("[1,2]");
  std::weak_ptr<std::string> watch = owner;
  stream->add(*owner);
  // keep hands the owning pointer to the stream, so the bytes add pointed at stay valid after
  // owner is released.
  stream->keep(std::move(owner));
  stream->end();
  JsonPieces pieces = AnswerStream::written(stream);
  stream.reset();
  // With both the stream and owner released, the pieces still hold the kept string; it expires
  // only when they are reset.
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(join_pieces(*pieces), "[1,2]");
  pieces.reset();
  EXPECT_TRUE(watch.expired());
}

// A transport that cannot send an answer while it is written gets it whole once it has
// ended, from the writer's thread.
TEST(AnswerStreamTest, AResponderWithoutStreamsAnswersOnceTheWriterIsDone) {
  const struct {
    const char* name;
    bool fails;
    Answer expected;
  } cases[] = {
      {"ended", false, {true, "[{\"a\":1},{\"b\":2}]"}},
      {"failed", true, {false, "\"walk failed\""}},
  };
  for (const auto& c : cases) {
    std::optional<Answer> got;
    std::string pieces_text;
    Responder responder([&got](Answer answer) { got = std::move(answer); },
                        [&pieces_text](JsonPieces pieces) { pieces_text = join_pieces(*pieces); });
    auto stream = std::make_shared<AnswerStream>();
    // The responder counts as answered as soon as it has the stream, before any piece is written.
    responder.succeed_json_stream(stream);
    EXPECT_TRUE(responder.answered()) << c.name;
    std::thread writer([&stream, &c] {
      stream->add("[{\"a\":1}");
      stream->add(",{\"b\":2}]");
      if (c.fails) {
        stream->fail("walk failed");
      } else {
        stream->end();
      }
    });
    // Joining first means the writer thread has finished, so any answer it caused has already been
    // delivered.
    writer.join();
    if (c.fails) {
      // A failure goes to the whole-answer callback as ok false with the message as JSON text, and
      // the pieces callback is not called.
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(got->ok, c.expected.ok) << c.name;
      EXPECT_EQ(got->json_text, c.expected.json_text) << c.name;
      EXPECT_TRUE(pieces_text.empty()) << c.name;
    } else {
      // An ended stream goes only to the pieces callback, joined into the full text.
      EXPECT_FALSE(got.has_value()) << c.name << ": a pieces transport takes the pieces";
      EXPECT_EQ(pieces_text, c.expected.json_text) << c.name;
    }
  }
}

TEST(AnswerStreamTest, AStreamingTransportGetsTheStreamBeforeAnythingIsWritten) {
  std::shared_ptr<AnswerStream> given;
  // The fourth callback takes the stream itself; the whole-answer callback fails the test if it is
  // ever called.
  Responder responder(
      [](Answer) { FAIL() << "answered whole"; }, {}, {},
      [&given](std::shared_ptr<AnswerStream> stream) { given = std::move(stream); });
  auto stream = std::make_shared<AnswerStream>();
  responder.succeed_json_stream(stream);
  EXPECT_EQ(given, stream);
  stream->add("[]");
  stream->end();
}

}  // namespace
}  // namespace halbor::core
