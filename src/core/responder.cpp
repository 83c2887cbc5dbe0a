#include "core/responder.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "core/json.h"

namespace halbor::core {

struct Responder::Shared {
  Deliver deliver;
  std::atomic<bool> answered{false};
};

Responder::Responder(Deliver deliver) : shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
}

void Responder::answer(Answer answer) {
  const bool first = shared_ && !shared_->answered.exchange(true);
  if (!first) {
    std::fputs("halbor: a call was answered twice\n", stderr);
    assert(false && "a call was answered twice");
    return;
  }
  if (shared_->deliver) shared_->deliver(std::move(answer));
}

void Responder::succeed_json(std::string json_text) { answer(Answer{true, std::move(json_text)}); }

void Responder::fail(std::string_view message) {
  answer(Answer{false, to_json_text(Json(std::string(message)))});
}

bool Responder::answered() const { return shared_ && shared_->answered.load(); }

}  // namespace halbor::core
