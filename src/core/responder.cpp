#include "core/responder.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "core/json.h"
#include "core/text.h"

namespace halbor::core {

std::string join_pieces(const std::vector<std::string_view>& pieces, std::string_view prefix) {
  std::size_t size = prefix.size();
  for (const std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  text.append(prefix);
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

struct Responder::Shared {
  Deliver deliver;
  DeliverPieces deliver_pieces;
  DeliverText deliver_text;
  std::atomic<bool> answered{false};
};

Responder::Responder(Deliver deliver, DeliverPieces deliver_pieces, DeliverText deliver_text)
    : shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
  shared_->deliver_pieces = std::move(deliver_pieces);
  shared_->deliver_text = std::move(deliver_text);
}

namespace {

bool first_answer(std::atomic<bool>& answered) {
  if (!answered.exchange(true)) return true;
  std::fputs("halbor: a call was answered twice\n", stderr);
  assert(false && "a call was answered twice");
  return false;
}

}  // namespace

void Responder::answer(Answer answer) {
  if (!shared_ || !first_answer(shared_->answered)) return;
  if (shared_->deliver) shared_->deliver(std::move(answer));
}

void Responder::succeed_text(std::string text) {
  if (!shared_ || !shared_->deliver_text) return succeed_json(to_json_text(Json(std::move(text))));
  if (!first_answer(shared_->answered)) return;
  if (!is_valid_utf8(text)) text = decode_utf8_lossy(text);
  shared_->deliver_text(std::move(text));
}

void Responder::succeed_json(std::string json_text) { answer(Answer{true, std::move(json_text)}); }

void Responder::succeed_json_pieces(JsonPieces pieces) {
  if (!shared_ || !shared_->deliver_pieces) {
    std::string text = join_pieces(*pieces);
    pieces.reset();  // what they viewed goes before the transport copies the text
    return succeed_json(std::move(text));
  }
  if (!first_answer(shared_->answered)) return;
  shared_->deliver_pieces(std::move(pieces));
}

void Responder::fail(std::string_view message) {
  answer(Answer{false, to_json_text(Json(std::string(message)))});
}

bool Responder::answered() const { return shared_ && shared_->answered.load(); }

}  // namespace halbor::core
