#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halbor::core {

class AnswerStream;

// One answer of a call as it leaves: JSON text of the value or of the error string.
struct Answer {
  bool ok = false;
  std::string json_text;
};

// JSON text in pieces, in order; the pointer keeps what they view alive.
using JsonPieces = std::shared_ptr<const std::vector<std::string_view>>;

// `prefix` and the pieces as one text, sized once.
std::string join_pieces(const std::vector<std::string_view>& pieces, std::string_view prefix = {});

// Takes exactly one answer for one call and hands it to the transport. A second answer is a
// programming error (asserted). Movable, callable from any thread.
class Responder {
 public:
  using Deliver = std::function<void(Answer)>;
  // A successful answer given in pieces, for a transport that writes them out as they lie.
  using DeliverPieces = std::function<void(JsonPieces)>;
  // A successful answer that is one string, as the string itself (valid UTF-8), for a
  // transport whose receiver would otherwise unescape a 100 MB file's text out of JSON.
  using DeliverText = std::function<void(std::string)>;
  // A successful answer that is still being written, for a transport that sends it on as it
  // comes; it may yet end in a failure.
  using DeliverStream = std::function<void(std::shared_ptr<AnswerStream>)>;

  Responder() = default;
  // Without `deliver_pieces`, an answer given in pieces reaches `deliver` joined; without
  // `deliver_text`, a string answer reaches `deliver` as its JSON text; without
  // `deliver_stream`, a streamed answer reaches the others once it has ended.
  explicit Responder(Deliver deliver, DeliverPieces deliver_pieces = {},
                     DeliverText deliver_text = {}, DeliverStream deliver_stream = {});

  void succeed_json(std::string json_text);
  void succeed_json_pieces(JsonPieces pieces);
  // The answer is the string `text`; invalid UTF-8 in it reaches the caller as U+FFFD.
  void succeed_text(std::string text);
  // The answer is what `stream` is written with from now on, or its failure.
  void succeed_json_stream(std::shared_ptr<AnswerStream> stream);
  void fail(std::string_view message);
  void answer(Answer answer);

  bool answered() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace halbor::core
