/*
 * Responder hands exactly one answer per call to the transport callbacks kept in a shared block,
 * which also holds the answered flag. Every answer method first claims that flag through
 * first_answer, then uses the most specific callback set for the answer's form. It falls back to
 * `deliver` with JSON text when that callback is absent. A streamed answer with no stream callback
 * is delivered from a listener once the stream has ended or failed.
 */
#include "core/responder.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "core/answer_stream.h"
#include "core/json.h"
#include "core/text.h"

namespace halbor::core {

// Sums every length first so the text is reserved once; prefix "[" with pieces "1" and ",2"
// reserves 4 bytes and yields "[1,2".
std::string join_pieces(const std::vector<std::string_view>& pieces, std::string_view prefix) {
  std::size_t size = prefix.size();
  for (const std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  text.append(prefix);
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

// Held through a shared_ptr so a stream listener can keep the callbacks and the flag alive after
// the Responder itself is gone.
struct Responder::Shared {
  Deliver deliver;
  DeliverPieces deliver_pieces;
  DeliverText deliver_text;
  DeliverStream deliver_stream;
  // Atomic so that when two threads answer at once, exactly one exchange sees false.
  std::atomic<bool> answered{false};
};

Responder::Responder(Deliver deliver, DeliverPieces deliver_pieces, DeliverText deliver_text,
                     DeliverStream deliver_stream)
    : shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
  shared_->deliver_pieces = std::move(deliver_pieces);
  shared_->deliver_text = std::move(deliver_text);
  shared_->deliver_stream = std::move(deliver_stream);
}

namespace {

// exchange sets the flag and returns its previous value, so only the first caller gets true; with
// asserts disabled a later answer is logged and dropped.
bool first_answer(std::atomic<bool>& answered) {
  if (!answered.exchange(true)) return true;
  std::fputs("halbor: a call was answered twice\n", stderr);
  assert(false && "a call was answered twice");
  return false;
}

}  // namespace

void Responder::answer(Answer answer) {
  // A default-constructed Responder has no shared block, so every answer is ignored and answered()
  // stays false.
  if (!shared_ || !first_answer(shared_->answered)) return;
  if (shared_->deliver) shared_->deliver(std::move(answer));
}

void Responder::succeed_text(std::string text) {
  // The fallback goes through succeed_json, which claims the flag itself, so the flag is not yet
  // claimed on this path.
  if (!shared_ || !shared_->deliver_text) return succeed_json(to_json_text(Json(std::move(text))));
  if (!first_answer(shared_->answered)) return;
  // Validating first lets valid text move through unchanged; only invalid text is re-encoded with
  // replacements.
  if (!is_valid_utf8(text)) text = decode_utf8_lossy(text);
  shared_->deliver_text(std::move(text));
}

void Responder::succeed_json(std::string json_text) { answer(Answer{true, std::move(json_text)}); }

namespace {

void deliver_pieces(const Responder::Deliver& deliver, const Responder::DeliverPieces& to_pieces,
                    JsonPieces pieces) {
  if (to_pieces) return to_pieces(std::move(pieces));
  // Joining copies the viewed bytes into an owned string, so the pieces may be released next.
  std::string text = join_pieces(*pieces);
  pieces.reset();  // what they viewed goes before the transport copies the text
  if (deliver) deliver(Answer{true, std::move(text)});
}

}  // namespace

void Responder::succeed_json_pieces(JsonPieces pieces) {
  if (!shared_ || !first_answer(shared_->answered)) return;
  deliver_pieces(shared_->deliver, shared_->deliver_pieces, std::move(pieces));
}

void Responder::succeed_json_stream(std::shared_ptr<AnswerStream> stream) {
  if (!shared_ || !first_answer(shared_->answered)) return;
  if (shared_->deliver_stream) return shared_->deliver_stream(std::move(stream));
  // Delivered whole once the writer is done. The notice holds the stream only weakly: the
  // stream holds the notice.
  std::weak_ptr<AnswerStream> weak = stream;
  // The listener keeps its own copy of the shared block, so delivery still works after this
  // Responder is destroyed.
  stream->listen([shared = shared_, weak] {
    const std::shared_ptr<AnswerStream> done = weak.lock();
    if (!done) return;
    switch (done->state()) {
      // A notice while the stream is still open delivers nothing; only Ended or Failed produce the
      // answer.
      case AnswerStream::State::Open:
        return;
      case AnswerStream::State::Ended:
        return deliver_pieces(shared->deliver, shared->deliver_pieces, AnswerStream::written(done));
      case AnswerStream::State::Failed:
        // The flag was already claimed when the listener was registered, so no second claim
        // happens here.
        if (shared->deliver) shared->deliver(Answer{false, to_json_text(Json(done->failure()))});
        return;
    }
  });
}

void Responder::fail(std::string_view message) {
  answer(Answer{false, to_json_text(Json(std::string(message)))});
}

// True once any answer method has claimed the flag, even when no callback received the answer.
bool Responder::answered() const { return shared_ && shared_->answered.load(); }

}  // namespace halbor::core
