#pragma once

#include <functional>
#include <memory>
#include <string>

namespace halbor::core {

// One answer of a call as it leaves: JSON text of the value or of the error string.
struct Answer {
  bool ok = false;
  std::string json_text;
};

// Takes exactly one answer for one call and hands it to the transport. A second answer is a
// programming error (asserted). Movable, callable from any thread.
class Responder {
 public:
  using Deliver = std::function<void(Answer)>;

  Responder() = default;
  explicit Responder(Deliver deliver);

  void succeed_json(std::string json_text);
  void fail(std::string_view message);
  void answer(Answer answer);

  bool answered() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace halbor::core
